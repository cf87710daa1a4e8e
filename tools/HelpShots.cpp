// korvane-helpshots PROGRAM_DIR OUT_DIR: the screenshots of the user guide, made by the build. It
// creates a sample project from the built template PROGRAM_DIR/bin/plenk.vat, fills it with a small
// register, the organisation's details and a few traceability records, opens each window over it
// and writes what the window shows into OUT_DIR/images/<name>.png. Run it with
// QT_QPA_PLATFORM=offscreen: no display is needed and nothing shows on one.
//
// One function per screenshot, listed in Shots below; a window joins the guide by a function that
// opens it over the sample, and a line in that table (and its picture in the CMake list of images).

#include "ControlSelectionCheck.h"
#include "DocumentDetailsEditor.h"
#include "FileDialogs.h"
#include "GroupOptionWindow.h"
#include "HelpBrowser.h"
#include "HelpViewer.h"
#include "ImportWindow.h"
#include "LimitDialog.h"
#include "MainWindow.h"
#include "MasterDataWindow.h"
#include "MessageBoxes.h"
#include "OmissionJustification.h"
#include "OrganisationDetailsWindow.h"
#include "PassphraseDialog.h"
#include "PassphrasePrompts.h"
#include "ProcedureGenerator.h"
#include "ProjectSession.h"
#include "ProjectTree.h"
#include "ProjectTreeWindow.h"
#include "Recordset.h"
#include "ReportCommands.h"
#include "ReportEngine.h"
#include "ReportPageView.h"
#include "ReportPreview.h"
#include "RiskEditor.h"
#include "RiskGrid.h"
#include "RiskModel.h"
#include "RiskRegister.h"
#include "SoaWindow.h"
#include "SplashWindow.h"
#include "TraceRecord.h"
#include "TraceabilityRegister.h"
#include "Workbench.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>
#include <cstdio>
#include <functional>
#include <memory>

using namespace korvane;

namespace
{

// One register row of the sample, its values worked out by the risk model as the editor does.
struct SampleRisk {
    // The fields follow the order of the brace initialisers in SampleRegister, so adding or moving
    // one means rewriting every row of that table.
    const char* type;
    const char* id;
    const char* name;
    const char* owner;
    // These are the confidentiality, integrity and availability ratings. addRegister passes them
    // to risk::assetValue and stores them as the row's three ratings.
    int c, i, a;
    const char* threat;
    // threatLevel and vulnerabilityLevel go into risk::estimatedRisk with the asset value to give
    // the stored existing risk value.
    int threatLevel;
    const char* vulnerability;
    int vulnerabilityLevel;
    const char* existingControl; // empty: "None", as the editor stores it
    const char* practice;
    int recommendedControl; // the control's ID; 0 for none
    // These are the levels after treatment. addRegister turns them into the modified risk value
    // with risk::modifiedRisk and the same asset value.
    int modifiedThreatLevel, modifiedVulnerabilityLevel;
    const char* schedule;
    const char* responsibility;
    const char* remarks;
};

// The first row is the worked example of the guide's risk method page (risk-method.html).
const SampleRisk SampleRegister[] = {
    { "Physical", "PHY-01", "Laptops", "IT Manager", 3, 2, 4, "Theft of equipment", 3,
      "Unprotected storage of portable devices", 4, "", "Cable locks for laptops left in the office overnight.", 54, 2,
      2, "Q3: encryption rolled out to 40 of 55 laptops", "IT Manager", "Reviewed at the quarterly risk meeting." },
    { "Information", "INF-01", "Customer database", "Head of Sales", 5, 4, 3, "Malware infection", 3,
      "Outdated anti-malware signatures", 3, "A.8.7:Protection against malware",
      "Signatures updated daily; alerts sent to the service desk.", 66, 2, 1, "Done", "Service desk lead", "" },
    { "Physical", "PHY-02", "Server room", "Facilities Manager", 2, 2, 5, "Power failure", 2,
      "Absence of uninterruptible power supply", 2, "", "", 0, 2, 2, "Accepted", "Facilities Manager",
      "Risk accepted by the management review." },
    { "Software", "SW-01", "Backup software", "IT Manager", 4, 4, 4, "Storage media failure", 2, "No regular backup", 4,
      "", "Nightly backup to the second site, restored once a month as a test.", 72, 1, 2, "Q4", "System administrator",
      "" },
};

// Each field is copied into the trace::TraceRecord member of the same meaning. Only the third
// sample row has status false, and only it carries a reason.
struct SampleRecord {
    const char* clause;
    const char* control;
    const char* document;
    const char* documentId;
    const char* responsibility;
    const char* records;
    const char* mode;
    const char* storedWhere;
    bool status;
    const char* reason;
};

// addTraceRecords adds these rows in this order. The first row is then stored again as audited,
// and documentEditShot opens it by the ID it was given.
const SampleRecord SampleTrace[] = {
    { "5.2:Policy", "A.5.1:Policies for information security", "Information security policy", "ISMS-POL-01", "CISO",
      "Management review results", "Electronic", "/srv/isms/policies/information-security-policy-v3.pdf", true, "" },
    { "8.1:Operational planning and control", "A.8.13:Information backup", "Backup policy", "ISMS-POL-12", "IT Manager",
      "Monitoring and measurement results", "Electronic", "/srv/isms/policies/backup-policy.pdf", true, "" },
    { "9.2:Internal audit", "A.5.35:Independent review of information security", "Internal audit programme",
      "ISMS-MAN-09", "Quality Manager", "Internal audit results", "Paper", "Quality office, cabinet 2", false,
      "The programme for next year awaits the management review." },
};

// The reason a control is left out, shown by the omission window (soa.html).
const char* const OmittedControlReason = "Policies are issued by the parent company, Acme Holdings; this site adopts "
                                         "them as they stand.";

// Owns the sample project and everything the windows are opened with: a temporary folder, the
// project session, the scripted message boxes, file dialogs and passphrase prompts, and the
// Workbench built over them. createSample must have returned true before workbench() or owner() is
// called, because both dereference m_workbench, which is empty until then.
class Studio
{
public:
    explicit Studio(const QString& programDir) : m_programDir(programDir) { }

    // Builds the sample in stages: the project from the template, then the organisation, the
    // register, the traceability records and the omission reason, and the Workbench last. The ||
    // chain stops at the first stage that returns false, leaving that stage's message in *error.
    bool createSample(QString* error)
    {
        if (!m_dir.isValid()) {
            *error = QStringLiteral("no temporary folder: %1").arg(m_dir.errorString());
            return false;
        }
        // The cheapest key derivation: the sample lives only while the screenshots are taken.
        m_session.setKdfParams(store::KdfParams::fastest());
        store::StoreError storeError;
        // The template is bin/plenk.vat under PROGRAM_DIR, and the new project file goes into the
        // temporary folder. The store's own error message is passed on in *error.
        if (!m_session.createFromTemplate(QDir(m_programDir).filePath(QStringLiteral("bin/plenk.vat")),
                                          m_dir.filePath(QStringLiteral("Acme ISMS.qrm")), &storeError)) {
            *error = QStringLiteral("the sample project cannot be created: %1").arg(storeError.message);
            return false;
        }
        if (!addOrganisation(error) || !addRegister(error) || !addTraceRecords(error) || !addOmissionReason(error))
            return false;
        m_workbench
            = std::make_unique<shell::Workbench>(m_session, m_messages, m_dialogs, m_programDir, &m_passphrases);
        m_workbench->mainWindow().enableProjectCommands();
        return true;
    }

    store::ProjectSession& session() { return m_session; }
    widgets::ScriptedMessageBoxes& messages() { return m_messages; }
    widgets::ScriptedFileDialogs& dialogs() { return m_dialogs; }
    shell::Workbench& workbench() { return *m_workbench; }
    QWidget* owner() { return &m_workbench->mainWindow(); }
    const QString& programDir() const { return m_programDir; }

    // Shows the window at that size (its own size when empty), lets it lay itself out and paint,
    // and returns what it shows.
    static QImage grab(QWidget* window, const QSize& size = {})
    {
        // The window is shown first and resized after. A default, invalid size keeps whatever size
        // showing gave it.
        window->show();
        if (size.isValid())
            window->resize(size);
        // Settling first lets the queued layout and paint events run, so grab renders the window
        // as laid out at its final size.
        settle();
        return window->grab().toImage();
    }

    // Lets queued events and posted paints run.
    static void settle()
    {
        // Three rounds are used because events handled in one round can post further events. The
        // count is fixed: the loop does not run until the queue is empty.
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QApplication::sendPostedEvents();
        }
    }

private:
    // Always returns false, so callers can write ok || failed(...) and return the result. The
    // message pairs what failed with the recordset's last error.
    bool failed(const store::Recordset& rs, const QString& what, QString* error)
    {
        *error = QStringLiteral("%1: %2").arg(what, rs.lastError().message);
        return false;
    }

    bool addOrganisation(QString* error)
    {
        // Opens org_add for a new row. The six values go into fields 1 to 6 in list order, and
        // field 0 is left unset.
        store::Recordset rs(m_session.database(), QStringLiteral("select * from org_add"));
        const QStringList values = { QStringLiteral("Acme Logistics Ltd"), QStringLiteral("Unit 4, Harbour Park"),
                                     QStringLiteral("Dock Road"),          QStringLiteral("Portsmouth"),
                                     QStringLiteral("United Kingdom"),     QStringLiteral("PO1 3AX") };
        // ok carries every step. A failed open or AddNew skips the field loop, the first failing
        // setField stops it, and Update at the end runs only when every field was set.
        bool ok = rs.isOpen() && rs.AddNew();
        for (int i = 0; ok && i < values.size(); ++i)
            ok = rs.setField(i + 1, values.at(i));
        return (ok && rs.Update()) || failed(rs, QStringLiteral("the organisation cannot be stored"), error);
    }

    // Looks a control up by ID and returns its fields 1 and 2 joined by a colon, the same form
    // SampleRegister uses for existing controls, such as A.8.7:Protection against malware. An
    // unknown ID gives an empty string.
    QString joinedControl(int id)
    {
        store::Recordset rs(m_session.database(), QStringLiteral("select * from control where ID = ?"), { id });
        return rs.isOpen() && !rs.Eof() ? rs.text(1) + QLatin1Char(':') + rs.text(2) : QString();
    }

    bool addRegister(QString* error)
    {
        using risk::RegisterRow;
        // Each sample row becomes one RegisterRow, filled field by field.
        for (const SampleRisk& s : SampleRegister) {
            // The asset value is computed once and reused for the AssetValue field and for both
            // risk values, so the three stay consistent.
            const int assetValue = risk::assetValue(s.c, s.i, s.a);
            RegisterRow row;
            row.set(RegisterRow::AssetType, QString::fromUtf8(s.type));
            row.set(RegisterRow::AssetId, QString::fromUtf8(s.id));
            row.set(RegisterRow::AssetName, QString::fromUtf8(s.name));
            row.set(RegisterRow::Confidentiality, double(s.c));
            row.set(RegisterRow::Integrity, double(s.i));
            row.set(RegisterRow::Availability, double(s.a));
            row.set(RegisterRow::AssetValue, double(assetValue));
            row.set(RegisterRow::Threat, QString::fromUtf8(s.threat));
            row.set(RegisterRow::ThreatValue, double(s.threatLevel));
            row.set(RegisterRow::Vulnerability, QString::fromUtf8(s.vulnerability));
            row.set(RegisterRow::VulnerabilityValue, double(s.vulnerabilityLevel));
            const QString existing = QString::fromUtf8(s.existingControl);
            row.set(RegisterRow::ExistingControl, existing.isEmpty() ? QStringLiteral("None") : existing);
            row.set(RegisterRow::RecommendedPractice, QString::fromUtf8(s.practice));
            // A recommendedControl of 0 stores an empty control. Any other ID becomes its
            // reference:name text, which is empty if the control table has no such ID.
            row.set(RegisterRow::RecommendedControl,
                    s.recommendedControl ? joinedControl(s.recommendedControl) : QString());
            row.set(RegisterRow::ExistingRiskValue,
                    double(risk::estimatedRisk(assetValue, s.threatLevel, s.vulnerabilityLevel)));
            row.set(RegisterRow::ModifiedThreatValue, double(s.modifiedThreatLevel));
            row.set(RegisterRow::ModifiedVulnerabilityValue, double(s.modifiedVulnerabilityLevel));
            row.set(RegisterRow::ModifiedRiskValue,
                    double(risk::modifiedRisk(assetValue, s.modifiedThreatLevel, s.modifiedVulnerabilityLevel)));
            row.set(RegisterRow::ScheduleStatus, QString::fromUtf8(s.schedule));
            row.set(RegisterRow::Responsibility, QString::fromUtf8(s.responsibility));
            row.set(RegisterRow::Remarks, QString::fromUtf8(s.remarks));
            row.set(RegisterRow::Owner, QString::fromUtf8(s.owner));
            // The control ID and the remarks are passed again beside the row. Any outcome other
            // than Stored ends the register with the asset ID in the error, and rows already added
            // stay in the project.
            const auto result = risk::RiskRegister::add(m_session.database(), row, s.recommendedControl,
                                                        QString::fromUtf8(s.remarks));
            if (result.outcome != risk::RiskRegister::Outcome::Stored) {
                *error = QStringLiteral("the register row %1 cannot be stored: %2")
                             .arg(QString::fromUtf8(s.id), result.error.message);
                return false;
            }
        }
        return true;
    }

    bool addTraceRecords(QString* error)
    {
        // Every SampleTrace row is added and its new ID kept. The first record is then read back
        // and stored again as audited.
        for (const SampleRecord& s : SampleTrace) {
            trace::TraceRecord record;
            record.isoClause = QString::fromUtf8(s.clause);
            record.controlReference = QString::fromUtf8(s.control);
            record.description = QString::fromUtf8(s.document);
            record.documentId = QString::fromUtf8(s.documentId);
            record.responsibility = QString::fromUtf8(s.responsibility);
            record.recordsGenerated = QString::fromUtf8(s.records);
            record.modeOfStore = QString::fromUtf8(s.mode);
            record.storedWhere = QString::fromUtf8(s.storedWhere);
            record.status = s.status;
            record.reason = QString::fromUtf8(s.reason);
            const auto added = trace::TraceRegister::add(m_session.database(), record);
            if (added.outcome != trace::TraceRegister::Outcome::Stored) {
                *error = QStringLiteral("the traceability record %1 cannot be stored: %2")
                             .arg(record.documentId, added.error.message);
                return false;
            }
            // IDs are appended in SampleTrace order, and traceIds and documentEditShot rely on
            // that order to find the first record.
            m_traceIds << added.id;
        }
        // The first record has been audited: compliant, with a remark.
        const auto first = trace::TraceRegister::stored(m_session.database(), m_traceIds.first());
        if (!first) {
            *error = QStringLiteral("the first traceability record cannot be read back");
            return false;
        }
        // The audited copy repeats every field of SampleTrace[0] except reason, which keeps its
        // default, and adds compliance and an auditor remark. The description is passed again as
        // update's last argument.
        trace::TraceRecord audited;
        const SampleRecord& s = SampleTrace[0];
        audited.isoClause = QString::fromUtf8(s.clause);
        audited.controlReference = QString::fromUtf8(s.control);
        audited.description = QString::fromUtf8(s.document);
        audited.documentId = QString::fromUtf8(s.documentId);
        audited.responsibility = QString::fromUtf8(s.responsibility);
        audited.recordsGenerated = QString::fromUtf8(s.records);
        audited.modeOfStore = QString::fromUtf8(s.mode);
        audited.storedWhere = QString::fromUtf8(s.storedWhere);
        audited.status = s.status;
        audited.compliance = true;
        audited.auditorRemark
            = QStringLiteral("Version 3 approved by the board on 12 March; published on the intranet.");
        const auto updated
            = trace::TraceRegister::update(m_session.database(), m_traceIds.first(), audited, audited.description);
        if (updated.outcome != trace::TraceRegister::Outcome::Stored) {
            *error = QStringLiteral("the audit of the first record cannot be stored: %1").arg(updated.error.message);
            return false;
        }
        return true;
    }

    bool addOmissionReason(QString* error)
    {
        // The first control the register does not call for: the omission window shows it first.
        store::Recordset rs(m_session.database(), QStringLiteral("select * from control where ID = 1"));
        // Edit and Update run only on an open recordset that is positioned on a row. If control 1
        // is absent, ok is false and failed reports the recordset's last error.
        const bool ok = rs.isOpen() && !rs.Eof() && rs.Edit() && rs.setField(6, QString::fromUtf8(OmittedControlReason))
            && rs.Update();
        return ok || failed(rs, QStringLiteral("the reason for an omitted control cannot be stored"), error);
    }

public:
    // The traceability records of the sample, in the order they were added.
    QList<qint64> traceIds() const { return m_traceIds; }

private:
    QString m_programDir;
    // The project file lives in this folder, which is removed with the Studio. m_session is
    // declared after it, so the session is destroyed before the folder.
    QTemporaryDir m_dir;
    store::ProjectSession m_session;
    widgets::ScriptedMessageBoxes m_messages;
    widgets::ScriptedFileDialogs m_dialogs;
    shell::ScriptedPassphrasePrompts m_passphrases;
    // Stays empty until createSample reaches its last stage. It is destroyed before the session
    // and the scripted dialogs it was given, because members are destroyed in reverse order.
    std::unique_ptr<shell::Workbench> m_workbench;
    QList<qint64> m_traceIds;
};

// Finds a descendant of window by object name, or returns null when none matches. The shots call
// through the result directly, so every name they pass must exist in that window.
template <typename T> T* child(QWidget* window, const char* name)
{
    return window->findChild<T*>(QLatin1String(name));
}

// The shots. Each opens its window over the sample, grabs it and closes it again.

QImage splashShot(Studio& s)
{
    // The splash reads its logo from bin/logo.gif under the program folder. It is a local, so it
    // is destroyed when the shot returns.
    shell::SplashWindow splash(QDir(s.programDir()).filePath(QStringLiteral("bin/logo.gif")));
    return Studio::grab(&splash);
}

QImage mainWindowShot(Studio& s)
{
    // The main window belongs to the Workbench and outlives the shot, so it is hidden again after
    // the grab. helpViewerShot shows it once more.
    shell::MainWindow& main = s.workbench().mainWindow();
    const QImage image = Studio::grab(&main, QSize(900, 200));
    main.hide();
    return image;
}

QImage projectTreeShot(Studio& s)
{
    // The tree window also belongs to the Workbench, so it is closed rather than destroyed.
    tree::ProjectTreeWindow* window = s.workbench().projectTree().window();
    QTreeWidget* tree = window->treeView();
    // Collapsing first makes the expanded nodes exactly the listed ones, whatever state an earlier
    // shot left the tree in.
    tree->collapseAll();
    // The catalogue down to the physical controls, every asset, and the policies.
    for (const char* text :
         { "ISMS ISO/IEC27001", "Assets", "Information", "Physical", "Software", "Security domains",
           "A:Annex A information security controls", "A.7:Physical controls", "ISMS Documents", "Policies" }) {
        // MatchRecursive searches below the top level too. Every item with the exact text is
        // expanded, so a text that appears at two places opens both.
        const QList<QTreeWidgetItem*> items
            = tree->findItems(QLatin1String(text), Qt::MatchExactly | Qt::MatchRecursive);
        for (QTreeWidgetItem* item : items)
            item->setExpanded(true);
    }
    // Laptops is the asset of the first register row. MatchRecursive alone still matches exactly,
    // since Qt::MatchExactly is 0. If the asset is missing, nothing is selected.
    const QList<QTreeWidgetItem*> laptops = tree->findItems(QStringLiteral("Laptops"), Qt::MatchRecursive);
    if (!laptops.isEmpty())
        tree->setCurrentItem(laptops.first());
    // Scrolling back to the top after selecting keeps the picture starting at the root, even if
    // selecting scrolled the view down.
    tree->scrollToTop();
    const QImage image = Studio::grab(window, QSize(640, 720));
    window->close();
    return image;
}

// The risk editor with the first register row picked in the grid, on the tab given, at a size that
// shows the tab's fields without much room to spare.
QImage riskEditorShot(Studio& s, int tab, const QSize& size)
{
    // The editor is made on the heap with WA_DeleteOnClose turned off and held by a unique_ptr.
    // close then only hides it, and the unique_ptr deletes it when the shot returns, rather than
    // Qt deleting it later.
    auto* editor = new risk::RiskEditor(s.session(), s.messages(), s.owner());
    editor->setAttribute(Qt::WA_DeleteOnClose, false);
    std::unique_ptr<risk::RiskEditor> owned(editor);
    editor->grid()->enterCell(2, 3);
    // The editor's tab widget is found by its object name and switched to the tab asked for.
    child<QTabWidget>(editor, "SSTab1")->setCurrentIndex(tab);
    const QImage image = Studio::grab(editor, size);
    editor->close();
    return image;
}

QImage riskAssessmentShot(Studio& s)
{
    // Tabs 0, 1 and 2 of the same editor give the three risk pictures, each at its own size.
    return riskEditorShot(s, 0, QSize(900, 500));
}

QImage riskTreatmentShot(Studio& s)
{
    return riskEditorShot(s, 1, QSize(1000, 640));
}

QImage riskRegisterShot(Studio& s)
{
    return riskEditorShot(s, 2, QSize(1000, 340));
}

QImage organisationShot(Studio& s)
{
    // Opened in Edit kind over the project whose organisation addOrganisation filled in, with the
    // same logo file as the splash.
    refdata::OrganisationDetailsWindow window(refdata::OrganisationDetailsWindow::Kind::Edit, s.session(), s.messages(),
                                              s.dialogs(),
                                              QDir(s.programDir()).filePath(QStringLiteral("bin/logo.gif")), s.owner());
    return Studio::grab(&window);
}

QImage omissionShot(Studio& s)
{
    // Opened over the project in which addOmissionReason gave control 1 its reason.
    soa::OmissionJustification window(s.session(), s.messages(), s.owner());
    return Studio::grab(&window, QSize(600, 380));
}

QImage traceabilityShot(Studio& s)
{
    trace::TraceabilityRegister window(s.session(), s.messages(), s.dialogs(), s.owner());
    return Studio::grab(&window, QSize(1000, 420));
}

QImage documentAddShot(Studio& s)
{
    // Kind::Add is given ID 0 and an empty description, so no stored record is named. The fields
    // are then filled by object name, as a user would fill them, so the picture shows a completed
    // form that nothing in this shot saves.
    trace::DocumentDetailsEditor window(trace::DocumentDetailsEditor::Kind::Add, s.session(), s.messages(), s.dialogs(),
                                        0, QString(), s.owner());
    child<QComboBox>(&window, "Combo1")->setCurrentText(QStringLiteral("7.5.3:Control of documented information"));
    child<QComboBox>(&window, "Combo2")->setCurrentText(QStringLiteral("A.5.15:Access control"));
    child<QComboBox>(&window, "Combo4")->setCurrentText(QStringLiteral("Policies"));
    child<QComboBox>(&window, "Combo5")->setCurrentText(QStringLiteral("Access control policy"));
    child<QLineEdit>(&window, "Text2")->setText(QStringLiteral("ISMS-POL-02"));
    child<QComboBox>(&window, "Combo6")->setCurrentText(QStringLiteral("Access review records"));
    child<QLineEdit>(&window, "Text1")->setText(QStringLiteral("IT Manager"));
    return Studio::grab(&window);
}

QImage documentEditShot(Studio& s)
{
    // The first stored ID and the first row's description name the record that addTraceRecords
    // audited.
    const qint64 id = s.traceIds().first();
    trace::DocumentDetailsEditor window(trace::DocumentDetailsEditor::Kind::Edit, s.session(), s.messages(),
                                        s.dialogs(), id, QString::fromUtf8(SampleTrace[0].document), s.owner());
    return Studio::grab(&window);
}

QImage masterDataShot(Studio& s)
{
    refdata::MasterDataWindow window(s.session(), s.messages(), s.owner());
    // The option and the tab are chosen before the texts are typed. setEditText only sets the text
    // an editable combo box shows and adds no entry to it.
    child<QRadioButton>(&window, "Option2")->setChecked(true);
    child<QTabWidget>(&window, "SSTab1")->setCurrentIndex(1);
    child<QComboBox>(&window, "Combo2")->setEditText(QStringLiteral("Social engineering"));
    child<QComboBox>(&window, "Combo3")->setEditText(QStringLiteral("Staff not trained to recognise phishing"));
    return Studio::grab(&window);
}

QImage groupingShot(Studio& s)
{
    reports::GroupOptionWindow window(s.session(), s.messages(), s.owner());
    // Option1 is checked so the picture shows a grouping already chosen.
    child<QRadioButton>(&window, "Option1")->setChecked(true);
    return Studio::grab(&window);
}

// The Statement of Applicability in its preview, its first page painted.
QImage reportPreviewShot(Studio& s)
{
    // soaReport starts the report through the engine. The wait is bounded at 60 seconds and must
    // end with exactly one preview; otherwise the shot returns a null image, which main counts as
    // a failure.
    reports::ReportEngine& engine = s.workbench().reportEngine();
    s.workbench().reports().soaReport();
    if (!engine.waitForIdle(60000) || engine.previews().size() != 1)
        return {};
    reports::ReportPreview* preview = engine.previews().first();
    // showNormal and resize give the preview a known size, however it first opened.
    preview->showNormal();
    preview->resize(1000, 640);
    auto* view = preview->findChild<reports::ReportPageView*>();
    QElapsedTimer waited;
    waited.start();
    // The first page may be painted later than the preview opens, so the loop settles events every
    // 10 ms until page 0 reports painted or 30 seconds pass. A missing view or an unpainted page
    // gives a null image.
    while (view && !view->isPainted(0) && waited.elapsed() < 30000) {
        Studio::settle();
        QThread::msleep(10);
    }
    const QImage image = view && view->isPainted(0) ? Studio::grab(preview) : QImage();
    preview->close();
    // The engine is given up to 10 seconds to finish after the preview closes. The result is not
    // checked here, because main checks for report threads still running at exit.
    engine.waitForIdle(10000);
    return image;
}

// The window that limits a report to one asset or one owner, offering the sample's values.
QImage reportLimitShot(Studio& s)
{
    reports::LimitChoices choices;
    // Assets keep register order. Owners are deduplicated and sorted, so IT Manager, who owns two
    // sample rows, appears once, and the list reads Facilities Manager, Head of Sales, IT Manager.
    for (const SampleRisk& risk : SampleRegister) {
        choices.assets << QString::fromUtf8(risk.id);
        if (!choices.owners.contains(QString::fromUtf8(risk.owner)))
            choices.owners << QString::fromUtf8(risk.owner);
    }
    choices.owners.sort();
    reports::LimitDialog window(choices, s.owner());
    // limitToOwner is checked so the picture shows the owner choice selected.
    child<QRadioButton>(&window, "limitToOwner")->setChecked(true);
    return Studio::grab(&window);
}

// The passphrase window of a new project, with a passphrase typed twice (shown as dots).
QImage passphraseShot(Studio& s)
{
    // Purpose::NewProject is opened with the sample's file name. The same text goes into both
    // fields, so they match.
    shell::PassphraseDialog window(shell::PassphraseDialog::Purpose::NewProject, QStringLiteral("Acme ISMS.qrm"), false,
                                   s.owner());
    child<QLineEdit>(&window, "passphrase")->setText(QStringLiteral("correct horse battery"));
    child<QLineEdit>(&window, "passphraseAgain")->setText(QStringLiteral("correct horse battery"));
    return Studio::grab(&window);
}

QImage procedureShot(Studio& s)
{
    procedures::ProcedureGenerator window(s.session(), s.messages(), s.owner());
    // Combo2 is set to a document category first, and Combo1 is then put on its first entry.
    child<QComboBox>(&window, "Combo2")->setCurrentText(QStringLiteral("Procedures"));
    child<QComboBox>(&window, "Combo1")->setCurrentIndex(0);
    return Studio::grab(&window, QSize(820, 640));
}

// The help viewer inside the main window, on the page of the risk method.
QImage helpViewerShot(Studio& s)
{
    // The main window hidden after mainWindowShot is shown again at 1000 by 700, so the help
    // viewer has a workspace of known size.
    shell::MainWindow& main = s.workbench().mainWindow();
    main.showNormal();
    main.resize(1000, 700);
    help::HelpViewer* viewer = s.workbench().showHelp();
    // When the viewer sits in an MDI subwindow, that subwindow is stretched over the whole
    // workspace so the page fills the picture. Otherwise its geometry is left as it is.
    if (auto* child = qobject_cast<QMdiSubWindow*>(viewer->parentWidget()))
        child->setGeometry(QRect(QPoint(0, 0), main.workspace()->size()));
    Studio::settle();
    viewer->openPage(QStringLiteral("risk-method.html"));
    QElapsedTimer waited;
    waited.start();
    // The loop waits while the browser is busy or the viewer's timer is active, settling every 5
    // ms for at most 10 seconds. On timeout the picture is taken anyway.
    while ((viewer->browser()->isBusy() || viewer->timer()->isActive()) && waited.elapsed() < 10000) {
        Studio::settle();
        QThread::msleep(5);
    }
    const QImage image = Studio::grab(&main);
    // The viewer's subwindow is closed and the main window hidden again, as after mainWindowShot.
    viewer->parentWidget()->close();
    main.hide();
    return image;
}

QImage soaDetailsShot(Studio& s)
{
    // ControlSelectionCheck is run over the project database before SoaWindow is built on the same
    // session.
    soa::ControlSelectionCheck::run(s.session().database());
    soa::SoaWindow window(s.session(), s.messages(), s.owner());
    window.showControl(QStringLiteral("A.5.15"));
    return Studio::grab(&window, QSize(1180, 680));
}

// The import window over a small spreadsheet: one column matched by hand, one problem left.
QImage importShot(Studio& s)
{
    // The spreadsheet goes into the system temporary folder, not the Studio's. It is removed right
    // after loading, whether or not loading succeeded.
    const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("korvane-helpshots-register.csv"));
    QFile file(path);
    // Holds a header and three data rows, comma separated with CRLF line ends. Ref is the column
    // the shot matches by hand.
    const QByteArray sheet = "Asset type,Ref,Asset name,C,I,A,Threat,Threat value,Vulnerability,Vulnerability value,"
                             "Recommended control,Owner\r\n"
                             "Information,INF-07,Payroll data,5,4,3,Fraud,3,Insufficient segregation of duties,3,A.5.3,"
                             "Head of Finance\r\n"
                             "Physical,PHY-09,Archive room,2,2,4,Fire,2,Combustible materials stored near equipment,"
                             "4,A.7.5,Facilities Manager\r\n"
                             "Software,SW-04,Payroll software,4,4,6,Malware infection,3,Outdated anti-malware "
                             "signatures,3,A.8.7,IT Manager\r\n";
    // A failed open or a short write gives a null image.
    if (!file.open(QIODevice::WriteOnly) || file.write(sheet) != sheet.size())
        return {};
    file.close();
    import::ImportWindow window(s.session(), s.messages(), s.dialogs(), s.owner());
    const bool loaded = window.loadFile(path);
    QFile::remove(path);
    if (!loaded)
        return {};
    QComboBox* ref = window.fieldBox(1);
    // The chooser is set to the entry whose data is RegisterRow::AssetId. If no entry carries it,
    // findData gives -1 and setCurrentIndex(-1) leaves nothing chosen.
    ref->setCurrentIndex(ref->findData(int(risk::RegisterRow::AssetId)));
    return Studio::grab(&window);
}

// Pairs a picture's name with the function that takes it. main reports and counts a null image
// from take as a failure.
struct Shot {
    const char* name; // the picture: images/<name>.png
    QImage (*take)(Studio&);
};

// In the order of the CMake list of images (tools/CMakeLists.txt).
const Shot Shots[] = {
    { "splash", splashShot },
    { "main-window", mainWindowShot },
    { "project-tree", projectTreeShot },
    { "risk-assessment", riskAssessmentShot },
    { "risk-treatment", riskTreatmentShot },
    { "risk-register", riskRegisterShot },
    { "organisation", organisationShot },
    { "omission", omissionShot },
    { "traceability", traceabilityShot },
    { "document-add", documentAddShot },
    { "document-edit", documentEditShot },
    { "master-data", masterDataShot },
    { "grouping", groupingShot },
    { "report-preview", reportPreviewShot },
    { "report-limit", reportLimitShot },
    { "procedures", procedureShot },
    { "help-viewer", helpViewerShot },
    { "soa-details", soaDetailsShot },
    { "import", importShot },
    { "passphrase", passphraseShot },
};

// The offscreen platform notes each window feature it lacks (raising, size hints); a picture needs
// none of them, and the notes would only bury the build's own output.
void quietPlatform(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Only warnings that begin with that phrase are dropped. Every other message goes to stderr in
    // Qt's configured log format.
    if (type == QtWarningMsg && message.startsWith(QLatin1String("This plugin does not support")))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

int main(int argc, char** argv)
{
    // Installed before QApplication is built, so messages from creating the application and
    // loading the platform plugin pass through it too.
    qInstallMessageHandler(quietPlatform);
    QApplication app(argc, argv);
    // Settings apart from the program's: the sample is sealed with the built-in database password.
    QApplication::setOrganizationName(QStringLiteral("Korvane"));
    QApplication::setApplicationName(QStringLiteral("korvane-helpshots"));
    const QStringList args = QApplication::arguments();
    // Exactly two arguments must follow the program name. Anything else prints the usage and exits
    // with 2, a code kept apart from the failure code 1.
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: korvane-helpshots PROGRAM_DIR OUT_DIR\n");
        return 2;
    }
    // mkpath(".") creates OUT_DIR/images and any missing parent, and a folder that already exists
    // counts as success.
    const QDir images(QDir(args.at(2)).filePath(QStringLiteral("images")));
    if (!images.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "korvane-helpshots: cannot create %s\n", qPrintable(images.path()));
        return 1;
    }

    // The inner block ends the Studio, with its windows, session and temporary project, before the
    // check on report threads below.
    int failures = 0;
    {
        Studio studio(args.at(1));
        QString error;
        if (!studio.createSample(&error)) {
            std::fprintf(stderr, "korvane-helpshots: %s\n", qPrintable(error));
            return 1;
        }
        for (const Shot& shot : Shots) {
            // Shots run in table order over the same Studio, so state one leaves behind, such as a
            // hidden main window or an audited record, is what the next one sees. A failure is
            // counted and the loop goes on.
            const QImage image = shot.take(studio);
            const QString path = images.filePath(QLatin1String(shot.name) + QLatin1String(".png"));
            if (image.isNull()) {
                std::fprintf(stderr, "korvane-helpshots: %s: the window could not be grabbed\n", shot.name);
                ++failures;
            } else if (!image.save(path, "PNG")) {
                std::fprintf(stderr, "korvane-helpshots: cannot write %s\n", qPrintable(path));
                ++failures;
            }
        }
    }
    // A report thread still at work may not lose the application from under it.
    if (reports::ReportEngine::threadsLetGo() > 0) {
        // _Exit runs no destructors and need not flush stdio, so output is flushed first. The exit
        // code matches the normal return: 1 if any shot failed, otherwise 0.
        std::fflush(nullptr);
        std::_Exit(failures ? 1 : 0);
    }
    return failures ? 1 : 0;
}
