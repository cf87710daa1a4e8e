/*
 * Drives the report commands of the workbench end to end. init builds a fresh project fixture, a
 * temporary program folder whose bin holds one small template per report name, scripted message
 * boxes, file dialogs and passphrase prompts, and a shown Workbench over them, with a QSignalSpy
 * recording every ReportRequest the engine is asked for. Tests ask for reports through menus,
 * toolbar buttons, the grouping window, the risk editor or the reports object, then check the
 * request sent and, through onlyPreview, the one preview once the engine is idle. Others cover the
 * preview's saving, printing, limiting and cancelling, and that report threads end when a preview
 * closes or the workbench goes.
 */
#include "DatabasePassword.h"
#include "FileDialogs.h"
#include "GroupOptionWindow.h"
#include "LimitDialog.h"
#include "MainWindow.h"
#include "MessageBoxes.h"
#include "PassphrasePrompts.h"
#include "ProjectTree.h"
#include "ReportCommands.h"
#include "ReportEngine.h"
#include "ReportPageView.h"
#include "ReportPreview.h"
#include "ReportRunner.h"
#include "RiskEditor.h"
#include "SealedImage.h"
#include "SoaCommands.h"
#include "TestProjectData.h"
#include "TestSupport.h"
#include "Workbench.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <algorithm>
#include <sqlite3.h>
#include <sys/stat.h>

using namespace korvane;
using namespace korvane::reports;
using namespace korvane::widgets;

namespace
{

// A small report: its title, an organisation line, and one heading per page.
QByteArray smallTemplate(const QString& title, int pages = 1)
{
    // The body opens with the title as a heading and, when the org query has a row, a paragraph
    // with its org_name.
    QByteArray body = "<h1>" + title.toUtf8() + "</h1>{{#org}}<p>{{org_name}}</p>{{/org}}";
    // Pages from 2 on each begin with a heading forced onto a new page: pages = 3 gives the
    // headings title, "Section 2" and "Section 3", one per page, as the outline test expects.
    for (int page = 2; page <= pages; ++page)
        body += "<h1 style=\"page-break-before: always\">Section " + QByteArray::number(page) + "</h1><p>text</p>";
    // The [report] title becomes the preview's window title, so smallTemplate("soa report") gives
    // a preview titled "soa report"; the org query takes only the first organisation by org_id.
    return "# a report of the tests\n[report]\ntitle = " + title.toUtf8()
        + "\n\n[query org]\nSELECT org_name FROM org_add ORDER BY org_id LIMIT 1\n\n[body]\n" + body + "\n";
}

// A printer that holds the printing before its second page: while it holds, whilePrinting runs in
// the GUI thread, inside the preview's wait for the print, and lets the printing go on by calling
// the function it is given.
class HeldPrinter : public QPrinter
{
public:
    using Check = std::function<void(const std::function<void()>& goOn)>;
    // High-resolution PDF output, so printing needs no real printer; each test sets the output
    // file name.
    explicit HeldPrinter(Check whilePrinting) : QPrinter(QPrinter::HighResolution), m_check(std::move(whilePrinting))
    {
        setOutputFormat(QPrinter::PdfFormat);
    }
    bool newPage() override
    {
        // Only the first newPage holds, and m_held is set before the wait, so every later page
        // passes straight on to QPrinter.
        if (!m_held) {
            m_held = true;
            // Queued on the application object, so the check runs in the GUI thread's event loop
            // rather than in the thread that is printing.
            QMetaObject::invokeMethod(
                qApp, [this] { m_check([this] { m_goOn.release(); }); }, Qt::QueuedConnection);
            // Blocks the printing thread until the check calls goOn, which releases the semaphore;
            // a check that never calls it leaves the print waiting for ever.
            m_goOn.acquire();
        }
        return QPrinter::newPage();
    }
    // Read by the test after printTo has returned, to prove the hold was reached at all.
    bool held() const { return m_held; }

private:
    Check m_check;
    QSemaphore m_goOn;
    bool m_held = false;
};

// A report whose one query would never end.
const QByteArray EndlessTemplate = "[report]\ntitle = Endless\n\n[query n]\n"
                                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                                   "SELECT count(*) AS c FROM n\n\n[body]\n{{#n}}{{c}}{{/n}}\n";

// QPointer turns null once its QThread is deleted, so a test can wait for threads to go without
// keeping pointers that dangle.
QList<QPointer<QThread>> watched(const QList<QThread*>& threads)
{
    return QList<QPointer<QThread>>(threads.begin(), threads.end());
}

bool allGone(const QList<QPointer<QThread>>& threads)
{
    // True as well for an empty list.
    return std::all_of(threads.begin(), threads.end(), [](const QPointer<QThread>& t) { return t.isNull(); });
}

// init writes bin/<name>.cat for every name here, so each command that asks for a report finds its
// template; tests that need another body overwrite one of them.
const QStringList TemplateNames
    = { QStringLiteral("soa"),  QStringLiteral("nea"),    QStringLiteral("neatype"), QStringLiteral("check"),
        QStringLiteral("docu"), QStringLiteral("policy"), QStringLiteral("scope"),   QStringLiteral("procedur") };

} // namespace

// Every member below is rebuilt by init for each test function and dropped by cleanup, so no
// window, project or recorded request crosses from one test to the next.
class TestReportCommands : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::ProjectFixture> fx;
    // The folder the Workbench takes as the program's own; the templates live in its bin folder.
    std::unique_ptr<QTemporaryDir> program;
    std::unique_ptr<ScriptedMessageBoxes> messages;
    std::unique_ptr<ScriptedFileDialogs> dialogs;
    std::unique_ptr<shell::ScriptedPassphrasePrompts> passphrases;
    std::unique_ptr<shell::Workbench> workbench;
    // Records ReportEngine::requested; the first argument of each recorded signal is the
    // ReportRequest.
    std::unique_ptr<QSignalSpy> sent;

    shell::MainWindow& main() const { return workbench->mainWindow(); }
    ReportEngine& engine() const { return workbench->reportEngine(); }
    QString templatePath(const QString& name) const
    {
        return program->filePath(QStringLiteral("bin/%1.cat").arg(name));
    }
    void writeTemplate(const QString& name, const QByteArray& text)
    {
        QFile file(templatePath(name));
        // Truncate, so a shorter template replaces a longer one whole instead of leaving its tail.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(text), text.size());
    }
    // One asset in the register, and the check list's template replaced by a register of its one
    // column, with a sheet.
    bool oneAssetAndARegisterTemplate()
    {
        // The row is added before the template is written: a false return here means the register
        // row could not be added.
        if (!test::addRegisterRow(fx->db(), QStringLiteral("Information"), QStringLiteral("A1"),
                                  QStringLiteral("Customer database")))
            return false;
        writeTemplate(QStringLiteral("check"),
                      "[report]\ntitle = Register\nsheet = rows\n\n[query rows]\n"
                      "SELECT asset_id AS \"Asset ID\" FROM master ORDER BY ID\n\n"
                      "[body]\n<table>{{#rows}}<tr><td>{{Asset ID}}</td></tr>{{/rows}}</table>\n");
        // A failing QVERIFY inside writeTemplate only returns from writeTemplate, so its failure
        // is carried back through currentTestFailed.
        return !QTest::currentTestFailed();
    }
    QList<ReportRequest> requestsSent() const
    {
        QList<ReportRequest> all;
        // Each recorded argument list holds the request first; the list is in the order the
        // requests were sent.
        for (const QList<QVariant>& args : *sent)
            all.append(args.at(0).value<ReportRequest>());
        return all;
    }
    // The one request sent: the named template below the program's folder, the project and the
    // database password, the preview maximised, and its two options off, or none (kept from before).
    void verifyRequestSent(const QString& name, bool previewOptions) const
    {
        const QList<ReportRequest> requests = requestsSent();
        // Exactly one: a command that sends twice, or not at all, fails here.
        QCOMPARE(requests.size(), 1);
        const ReportRequest& request = requests.first();
        QCOMPARE(request.templatePath, templatePath(name));
        QCOMPARE(request.projectPath, fx->session().projectPath());
        QVERIFY(!request.projectPath.isEmpty());
        // Compared without QCOMPARE, which would print the password when they differ.
        QVERIFY2(request.password == store::DatabasePassword::current(), "the request holds the database password");
        // The grouping reports send no options, which the engine then keeps from before; every
        // other command sends both options off.
        QCOMPARE(request.previewOptions.has_value(), previewOptions);
        if (previewOptions) {
            QVERIFY(!request.previewOptions->outline);
            QVERIFY(!request.previewOptions->wholePage);
        }
        QVERIFY(request.windowState == ReportRequest::WindowState::Maximised);
    }
    void trigger(QAction* action)
    {
        QVERIFY(action);
        // The action's object name goes into the failure, so a disabled command is named.
        QVERIFY2(action->isEnabled(), qPrintable(action->objectName()));
        action->trigger();
    }
    GroupOptionWindow* openGroupOption(bool fromButton = false)
    {
        // Both the RTP command and toolbar button 5 open the same grouping window; qWaitFor gives
        // it Qt's default five seconds to show, and null is returned if it never does.
        trigger(fromButton ? main().toolbarButton(5) : main().command(QStringLiteral("RTP")));
        GroupOptionWindow* window = workbench->groupOption();
        return window && QTest::qWaitFor([window] { return window->isVisible(); }) ? window : nullptr;
    }
    // Opens the grouping window, chooses the option ("" for none) and presses "View".
    void viewGrouped(const QString& option, bool fromButton = false)
    {
        GroupOptionWindow* window = openGroupOption(fromButton);
        QVERIFY(window);
        // An empty option leaves both radio buttons unchecked, so View is pressed with nothing
        // chosen.
        if (!option.isEmpty())
            window->findChild<QRadioButton*>(option)->click();
        // Command1 is the window's "View" button, as the grouping window test checks from its
        // text.
        window->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    }
    void riskEditorReport()
    {
        // Emitting the project tree's signal opens the risk editor as the tree would; Command8 is
        // the editor's report button.
        Q_EMIT workbench->projectTree().riskEditorRequested();
        QVERIFY(workbench->riskEditor());
        workbench->riskEditor()->findChild<QPushButton*>(QStringLiteral("Command8"))->click();
    }
    // Asks for a report the way the named command does.
    void ask(const QString& how)
    {
        // "menu X" triggers the main window's command named X, so "menu soa" triggers "soa".
        if (how.startsWith(QLatin1String("menu ")))
            trigger(main().command(how.mid(5)));
        else if (how == QLatin1String("button 4"))
            trigger(main().toolbarButton(4));
        else if (how == QLatin1String("risk editor"))
            riskEditorReport();
        else if (how.startsWith(QLatin1String("grouping")))
            viewGrouped(how.section(QLatin1Char(' '), 1, 1));
        else if (how == QLatin1String("button 5"))
            viewGrouped(QString(), true);
        else if (how == QLatin1String("traceability print"))
            workbench->reports().traceabilityReport();
        else if (how == QLatin1String("audit check list"))
            workbench->reports().auditCheckList();
        else if (how == QLatin1String("procedure print"))
            workbench->reports().procedureReport();
        else
            QFAIL(qPrintable(how));
    }
    // The one preview open once every run has finished.
    ReportPreview* onlyPreview()
    {
        // Waits up to twenty seconds for every run to finish; null when the engine is still busy
        // or the number of previews is not exactly one, so callers check it with QVERIFY.
        if (!engine().waitForIdle(20000) || engine().previews().size() != 1)
            return nullptr;
        return engine().previews().first();
    }
    void closePreviews()
    {
        // The engine may drop a closed preview only later, hence the retrying check.
        for (ReportPreview* preview : engine().previews())
            preview->close();
        QTRY_VERIFY(engine().previews().isEmpty());
    }
    // Triggers the preview's "Limit to…" and, in the window it opens, chooses the kind and value.
    void chooseLimit(ReportPreview* preview, const QString& kind, const QString& value)
    {
        bool answered = false;
        // Set up before the trigger, it runs inside the event loop of the modal dialog the trigger
        // opens, so it finds that dialog as the active modal widget; a failed check in it returns
        // only from the lambda and leaves answered false.
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<LimitDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Limit the report"));
            // kind is the object name of the radio button to choose, such as limitToOwner or
            // limitToAsset.
            dialog->findChild<QRadioButton*>(kind)->click();
            auto* values = dialog->findChild<QComboBox*>(QStringLiteral("limitValue"));
            // The value must be one of the dialog's choices; findText gives -1 for one that is
            // not.
            const int index = values->findText(value);
            QVERIFY2(index >= 0, qPrintable(value));
            values->setCurrentIndex(index);
            dialog->accept();
            answered = true;
        });
        trigger(preview->command(QStringLiteral("limitReport")));
        // False when the dialog never opened or a check inside the lambda failed.
        QVERIFY(answered);
    }
    bool outlineShown(ReportPreview* preview) const
    {
        // isHidden tells whether the outline itself was hidden, apart from whether its window is
        // shown.
        return !preview->findChild<QTreeWidget*>(QStringLiteral("outline"))->isHidden();
    }

private Q_SLOTS:
    void initTestCase() { test::initTestEnvironment(); }
    void init()
    {
        fx = std::make_unique<test::ProjectFixture>();
        // A new project for every test, so register rows, passphrases and logos never carry over.
        fx->newProject();
        program = std::make_unique<QTemporaryDir>();
        // The templates are written below program/bin, where templatePath looks for them.
        QVERIFY(QDir(program->path()).mkdir(QStringLiteral("bin")));
        for (const QString& name : TemplateNames)
            writeTemplate(name, smallTemplate(name + QStringLiteral(" report")));
        messages = std::make_unique<ScriptedMessageBoxes>();
        dialogs = std::make_unique<ScriptedFileDialogs>();
        passphrases = std::make_unique<shell::ScriptedPassphrasePrompts>();
        workbench = std::make_unique<shell::Workbench>(fx->session(), *messages, *dialogs, program->path(),
                                                       passphrases.get());
        main().show();
        // Project commands start disabled; trigger fails on any command that is still off.
        main().enableProjectCommands();
        // Created last, so the spy records only the requests the test itself causes.
        sent = std::make_unique<QSignalSpy>(&engine(), &ReportEngine::requested);
    }
    void cleanup()
    {
        // The spy goes first, as it watches the engine reached through the workbench; the database
        // password is reset so one changed by a test does not reach the next.
        sent.reset();
        workbench.reset();
        store::DatabasePassword::reset();
        program.reset();
        fx.reset();
    }

    void everyCommandSendsItsRequest_data()
    {
        // how names the way of asking, as ask reads it; report is the template's name;
        // previewOptions tells whether the request carries preview options.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("report");
        QTest::addColumn<bool>("previewOptions");
        QTest::newRow("SOA") << "menu soa"
                             << "soa" << true;
        QTest::newRow("SOA button") << "button 4"
                                    << "soa" << true;
        QTest::newRow("check list") << "menu CL"
                                    << "check" << true;
        QTest::newRow("ISMS documents") << "menu Docu"
                                        << "docu" << true;
        QTest::newRow("sample policy") << "menu sp"
                                       << "policy" << true;
        QTest::newRow("sample scope") << "menu SS"
                                      << "scope" << true;
        QTest::newRow("ISMS procedures") << "menu IP"
                                         << "procedur" << true;
        QTest::newRow("risk register") << "risk editor"
                                       << "nea" << true;
        // The grouping window picks its template by the option: Option1 gives nea, Option2 gives
        // neatype, and so does View with nothing chosen or the window opened from button 5.
        QTest::newRow("by asset description") << "grouping Option1"
                                              << "nea" << false;
        QTest::newRow("by asset type") << "grouping Option2"
                                       << "neatype" << false;
        QTest::newRow("grouping, nothing chosen") << "grouping"
                                                  << "neatype" << false;
        QTest::newRow("grouping from button 5") << "button 5"
                                                << "neatype" << false;
        QTest::newRow("traceability print") << "traceability print"
                                            << "docu" << true;
        QTest::newRow("audit check list") << "audit check list"
                                          << "check" << true;
        QTest::newRow("procedure print") << "procedure print"
                                         << "procedur" << true;
    }
    void everyCommandSendsItsRequest()
    {
        QFETCH(QString, how);
        QFETCH(QString, report);
        QFETCH(bool, previewOptions);
        // One register row, since the grouping reports refuse an empty register.
        QVERIFY(test::addRegisterRow(fx->db(), QStringLiteral("Information"), QStringLiteral("A1"),
                                     QStringLiteral("Customer database")));
        ask(how);
        verifyRequestSent(report, previewOptions);
        // A wrong request stops the test here rather than waiting on a preview that may not come.
        if (QTest::currentTestFailed())
            return;
        ReportPreview* preview = onlyPreview();
        QVERIFY(preview);
        // smallTemplate titled every template "<name> report".
        QCOMPARE(preview->windowTitle(), report + QStringLiteral(" report"));
        // No message of any kind: the command went straight to its report.
        QVERIFY(messages->shown().isEmpty());
    }

    // A project sealed with a passphrase is reported with the key of the open project, the one of
    // its latest passphrase: the run never needs the passphrase itself.
    void aProjectWithAPassphraseIsReportedWithItsKey()
    {
        store::StoreError error;
        // The passphrase is changed twice in turn; each round then asks for a report, which must
        // use the key of the latest one.
        for (const char* passphrase : { "first passphrase", "second passphrase" }) {
            QVERIFY2(fx->session().changePassphrase(store::Secret::fromText(QString::fromLatin1(passphrase)), &error),
                     qPrintable(error.message));
            // The passphrase text doubles as the new row's asset ID, so the two rounds add
            // different rows.
            QVERIFY(test::addRegisterRow(fx->db(), QStringLiteral("Information"), QString::fromLatin1(passphrase),
                                         QStringLiteral("Customer database")));
            // Cleared so each round counts only its own request.
            sent->clear();
            ask(QStringLiteral("menu soa"));
            QCOMPARE(requestsSent().size(), 1);
            // The request carries a key, and the key is marked as holding a passphrase.
            QVERIFY(requestsSent().first().key && requestsSent().first().key->hasPassphrase());
            ReportPreview* preview = onlyPreview();
            QVERIFY(preview);
            QCOMPARE(preview->windowTitle(), QStringLiteral("soa report"));
            QVERIFY(messages->shown().isEmpty());
            // Closed so the next round's onlyPreview finds exactly one preview.
            closePreviews();
        }
    }

    void theGroupingWindowOpensWithNeitherOptionChosen()
    {
        GroupOptionWindow* window = openGroupOption();
        QVERIFY(window);
        QCOMPARE(window->objectName(), QStringLiteral("Form10"));
        QCOMPARE(window->windowTitle(), QStringLiteral("Group Option"));
        // Application-modal, yet a preview opened from it still takes keys, as a later test shows.
        QCOMPARE(window->windowModality(), Qt::ApplicationModal);
        QCOMPARE(window->parentWidget(), &main());
        auto* frame = window->findChild<QGroupBox*>();
        QCOMPARE(frame->title(), QStringLiteral("RA/RTP  report based on "));
        QVERIFY(frame->font().bold());
        const std::pair<const char*, const char*> options[]
            = { { "Option1", "Asset Description" }, { "Option2", "Asset Type" } };
        for (const auto& [name, text] : options) {
            auto* option = window->findChild<QRadioButton*>(QLatin1String(name));
            QCOMPARE(option->text(), QLatin1String(text));
            // Neither option is checked when the window opens, nor shown in bold like its frame's
            // title.
            QVERIFY(!option->isChecked());
            QVERIFY(!option->font().bold());
        }
        QCOMPARE(window->findChild<QPushButton*>(QStringLiteral("Command1"))->text(), QStringLiteral("View"));
        auto* cancel = window->findChild<QPushButton*>(QStringLiteral("Command2"));
        QCOMPARE(cancel->text(), QStringLiteral("&Cancel"));
        // The window opens centred over the main window.
        QCOMPARE(window->geometry().center(), main().geometry().center());
        cancel->click();
        // Cancel closes the window and the workbench forgets it, perhaps only after the event loop
        // runs, and no request is sent.
        QTRY_VERIFY(!workbench->groupOption());
        QVERIFY(requestsSent().isEmpty());
    }

    void anEmptyRegisterHasNoReport_data()
    {
        QTest::addColumn<QString>("option");
        QTest::newRow("nothing chosen") << QString();
        QTest::newRow("Option1") << "Option1";
        QTest::newRow("Option2") << "Option2";
    }
    void anEmptyRegisterHasNoReport()
    {
        QFETCH(QString, option);
        // With no register rows, every choice, and none, gives the same critical message.
        viewGrouped(option);
        QCOMPARE(messages->shown().size(), 1);
        test::verifyMessage(*messages, 0, QStringLiteral(" Please do RA/RTP before viewing report"),
                            QMessageBox::Critical, QMessageBox::Ok);
        QVERIFY(requestsSent().isEmpty());
        QVERIFY(engine().previews().isEmpty());
        // The grouping window stays open after the message, for another try.
        QVERIFY(workbench->groupOption() && workbench->groupOption()->isVisible());
    }

    void theRegisterIsCountedWhenTheGroupingWindowOpens()
    {
        GroupOptionWindow* window = openGroupOption();
        QVERIFY(window);
        // The row is added after the window opened, so the count taken on opening still says empty
        // and View gives the empty-register message.
        QVERIFY(test::addRegisterRow(fx->db(), QStringLiteral("Information"), QStringLiteral("A1"),
                                     QStringLiteral("Customer database")));
        window->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        test::verifyMessage(*messages, 0, GroupOptionWindow::emptyRegisterMessage(), QMessageBox::Critical,
                            QMessageBox::Ok);
        QVERIFY(requestsSent().isEmpty());
    }

    // The grouping reports leave the preview's options as they are: the engine's own at first, then
    // what the last report sent.
    void groupedReportsKeepThePreviewOptions()
    {
        QVERIFY(test::addRegisterRow(fx->db(), QStringLiteral("Information"), QStringLiteral("A1"),
                                     QStringLiteral("Customer database")));
        // The first grouping report gets the engine's own options: the outline shown and the whole
        // page fitted.
        viewGrouped(QStringLiteral("Option1"));
        ReportPreview* preview = onlyPreview();
        QVERIFY(preview);
        QVERIFY(outlineShown(preview));
        QCOMPARE(preview->pageView()->fit(), ReportPageView::Fit::WholePage);
        QVERIFY(preview->command(QStringLiteral("fitWholePage"))->isChecked());
        // The grouping window stays open after View, so it is closed by hand before the next
        // command.
        workbench->groupOption()->close();
        closePreviews();

        // The check list sends both options off, which the engine then keeps.
        trigger(main().command(QStringLiteral("CL")));
        preview = onlyPreview();
        QVERIFY(preview);
        QVERIFY(!outlineShown(preview));
        QCOMPARE(preview->pageView()->fit(), ReportPageView::Fit::Width);
        closePreviews();

        // A later grouping report sends no options, so it shows what the check list sent: no
        // outline, fitted to width.
        viewGrouped(QStringLiteral("Option2"));
        preview = onlyPreview();
        QVERIFY(preview);
        QVERIFY(!outlineShown(preview));
        QCOMPARE(preview->pageView()->fit(), ReportPageView::Fit::Width);
    }

    // The engine opens no window of its own: it asks for the preview of each run, with the request's
    // window state and the preview options it keeps, and a run that gets no preview fails.
    void theEngineAsksForThePreviewItRunsInto()
    {
        QList<ReportEngine::PreviewWindow> asked;
        // An engine of the test's own, whose preview factory only records what it is asked for and
        // returns no window.
        ReportEngine standalone(
            [&asked](const ReportEngine::PreviewWindow& window) -> ReportPreview* {
                asked.append(window);
                return nullptr;
            },
            nullptr);
        QStringList failures;
        const auto failed = [&failures](const ReportError& error) { failures << error.message(); };
        ReportRequest request;
        request.templatePath = templatePath(QStringLiteral("soa"));
        request.projectPath = fx->session().projectPath();
        request.password = store::DatabasePassword::current();
        request.windowState = ReportRequest::WindowState::Normal;
        // run asks for the preview and reports the failure before it returns, as the checks
        // straight after show.
        standalone.run(request, failed);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().title, QStringLiteral("soa report"));
        QVERIFY(asked.first().windowState == ReportRequest::WindowState::Normal);
        // With no options ever given, the engine's own are both on, and the preview's folder is
        // the project's folder.
        QVERIFY(asked.first().options.outline);
        QVERIFY(asked.first().options.wholePage);
        QCOMPARE(asked.first().options.folder, QFileInfo(request.projectPath).absolutePath());
        // The failure is named by the template's file name.
        QCOMPARE(failures, QStringList{ QStringLiteral("soa.cat: the preview window could not be opened") });
        // A run that got no preview leaves the engine idle and holding no previews.
        QVERIFY(!standalone.isBusy());
        QVERIFY(standalone.previews().isEmpty());

        // Options given stay for the next request that gives none.
        request.previewOptions = PreviewOptions{ .outline = false, .wholePage = true };
        standalone.run(request, failed);
        request.previewOptions.reset();
        request.windowState = ReportRequest::WindowState::Maximised;
        standalone.run(request, failed);
        QCOMPARE(asked.size(), 3);
        // Both the run that gave the options and the one after it show outline off and whole page
        // on.
        for (int i : { 1, 2 }) {
            QVERIFY(!asked.at(i).options.outline);
            QVERIFY(asked.at(i).options.wholePage);
        }
        QVERIFY(asked.at(2).windowState == ReportRequest::WindowState::Maximised);
        // Every run failed, one failure each, since the factory never returns a window.
        QCOMPARE(failures.size(), 3);
    }

    // Opened from the modal grouping window, the preview takes keys while that window stays open.
    void aPreviewOfTheGroupingWindowIsNotBlockedByIt()
    {
        // Three pages, so End goes to the last page, index 2.
        writeTemplate(QStringLiteral("nea"), smallTemplate(QStringLiteral("nea report"), 3));
        QVERIFY(test::addRegisterRow(fx->db(), QStringLiteral("Information"), QStringLiteral("A1"),
                                     QStringLiteral("Customer database")));
        viewGrouped(QStringLiteral("Option1"));
        ReportPreview* preview = onlyPreview();
        QVERIFY(preview);
        // The modal grouping window is still shown while the preview is used.
        QVERIFY(workbench->groupOption()->isVisible());
        QCOMPARE(preview->currentPage(), 0);
        // The key goes to the preview's window, which must take it despite the modal window.
        QTest::keyClick(preview->windowHandle(), Qt::Key_End);
        QCOMPARE(preview->currentPage(), 2);
    }

    void theSoaReportFollowsTheCheckMessage()
    {
        // The extra argument gives the row a control that the SOA check does not match, so the
        // command shows its information message before the report.
        QVERIFY(test::addRegisterRow(fx->db(), QStringLiteral("Information"), QStringLiteral("A1"),
                                     QStringLiteral("Customer database"), QStringLiteral("A.9.9:Invented control")));
        int messagesBeforeTheRun = -1;
        // Counts the messages shown at the moment of the first request.
        connect(&engine(), &ReportEngine::requested, this, [&] {
            if (messagesBeforeTheRun < 0)
                messagesBeforeTheRun = int(messages->shown().size());
        });
        trigger(main().command(QStringLiteral("soa")));
        // The message was already shown when the request went out: it comes first, and no second
        // one follows.
        QCOMPARE(messagesBeforeTheRun, 1);
        QCOMPARE(messages->shown().size(), 1);
        test::verifyMessage(*messages, 0, soa::ControlSelectionCheck::unmatchedMessage(), QMessageBox::Information,
                            QMessageBox::Ok);
        verifyRequestSent(QStringLiteral("soa"), true);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(onlyPreview());
    }

    void aFailedReportSaysWhyWhenItWasAskedForByName_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("report");
        // missing removes the template file, malformed writes one the runner refuses, damaged cuts
        // the project file short.
        QTest::addColumn<QString>("fault"); // missing, malformed, password
        // Whether a message box tells the failure: the SOA and check list commands do, the
        // grouping and risk editor reports show none.
        QTest::addColumn<bool>("reported");
        QTest::newRow("check list, missing") << "menu CL"
                                             << "check"
                                             << "missing" << true;
        QTest::newRow("check list, malformed") << "menu CL"
                                               << "check"
                                               << "malformed" << true;
        QTest::newRow("SOA, project unreadable") << "menu soa"
                                                 << "soa"
                                                 << "damaged" << true;
        QTest::newRow("grouping, missing") << "grouping Option1"
                                           << "nea"
                                           << "missing" << false;
        QTest::newRow("grouping, malformed") << "grouping Option2"
                                             << "neatype"
                                             << "malformed" << false;
        QTest::newRow("grouping, project unreadable") << "grouping Option1"
                                                      << "nea"
                                                      << "damaged" << false;
        QTest::newRow("risk editor, missing") << "risk editor"
                                              << "nea"
                                              << "missing" << false;
        QTest::newRow("risk editor, malformed") << "risk editor"
                                                << "nea"
                                                << "malformed" << false;
    }
    void aFailedReportSaysWhyWhenItWasAskedForByName()
    {
        QFETCH(QString, how);
        QFETCH(QString, report);
        QFETCH(QString, fault);
        QFETCH(bool, reported);
        QVERIFY(test::addRegisterRow(fx->db(), QStringLiteral("Information"), QStringLiteral("A1"),
                                     QStringLiteral("Customer database")));
        const QString path = templatePath(report);
        // A missing template is the file removed from bin.
        if (fault == QLatin1String("missing"))
            QVERIFY(QFile::remove(path));
        else if (fault == QLatin1String("malformed"))
            writeTemplate(report, "[report]\ntitle = broken\ncolour = red\n[body]\n<p>x</p>\n");
        // The file on disk is cut short behind the program's back; the program has the project open
        // and reads it with its key, so a wrong password alone would not stop the report.
        const QByteArray saved = test::fileBytes(fx->session().projectPath());
        if (fault == QLatin1String("damaged")) {
            QFile file(fx->session().projectPath());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Only the first 120 bytes stay: a file cut short that cannot be read as a project.
            QVERIFY(file.write(saved.left(120)) == 120);
        }

        ReportError error;
        // The runner itself fails on the same fault; its message, starting with the template's
        // file name, is the text the command must show after "The report could not be made: ".
        QVERIFY(
            !ReportRunner::runFile(path, fx->session().projectPath(), store::DatabasePassword::current(), {}, &error));
        QVERIFY(error.message().startsWith(report + QStringLiteral(".cat")));

        ask(how);
        // The failed run may end later than the command returns, hence the retrying wait.
        QTRY_VERIFY(!engine().isBusy());
        if (reported) {
            QCOMPARE(messages->shown().size(), 1);
            test::verifyMessage(*messages, 0, QStringLiteral("The report could not be made: ") + error.message(),
                                QMessageBox::Critical, QMessageBox::Ok);
        } else {
            QVERIFY(messages->shown().isEmpty());
        }
        // A failed run leaves no preview open.
        QVERIFY(engine().previews().isEmpty());

        // The program goes on: the report runs once its template and file are right again.
        if (fault == QLatin1String("damaged")) {
            QFile file(fx->session().projectPath());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QVERIFY(file.write(saved) == saved.size());
        }
        // A good template titled "again", so the preview that follows can be told from any earlier
        // one.
        writeTemplate(report, smallTemplate(QStringLiteral("again")));
        // A grouping window left open by the failed attempt is closed first, so ask opens a new
        // one.
        if (GroupOptionWindow* window = workbench->groupOption())
            window->close();
        QTRY_VERIFY(!workbench->groupOption());
        ask(how);
        ReportPreview* preview = onlyPreview();
        QVERIFY(preview);
        QCOMPARE(preview->windowTitle(), QStringLiteral("again"));
        // The main window is still shown: the failure did not take the program down.
        QVERIFY(main().isVisible());
    }

    void thePreviewShowsTheReportMaximised()
    {
        // Three pages, for the page box, the outline and the keys.
        writeTemplate(QStringLiteral("soa"), smallTemplate(QStringLiteral("Statement of Applicability"), 3));
        trigger(main().command(QStringLiteral("soa")));
        ReportPreview* preview = onlyPreview();
        QVERIFY(preview);
        QCOMPARE(preview->objectName(), QStringLiteral("reportPreview"));
        QCOMPARE(preview->windowTitle(), QStringLiteral("Statement of Applicability"));
        QVERIFY(preview->isWindow());
        QCOMPARE(preview->parentWidget(), &main());
        QCOMPARE(preview->windowModality(), Qt::NonModal);
        // Maximised, as every command's request asks.
        QVERIFY(preview->windowState() & Qt::WindowMaximized);
        QVERIFY(preview->isComplete());
        QVERIFY(!preview->isWorking());
        QCOMPARE(preview->pageCount(), 3);
        auto* pageBox = preview->findChild<QSpinBox*>(QStringLiteral("pageBox"));
        // The page box shows the current page counted from 1 and the total.
        QCOMPARE(pageBox->text(), QStringLiteral("page 1 of 3"));

        // The outline, asked for: each heading with its page.
        QAction* showOutline = preview->command(QStringLiteral("showOutline"));
        QVERIFY(!showOutline->isChecked());
        trigger(showOutline);
        auto* outline = preview->findChild<QTreeWidget*>(QStringLiteral("outline"));
        QCOMPARE(outline->topLevelItemCount(), 3);
        const QStringList headings = { QStringLiteral("Statement of Applicability"), QStringLiteral("Section 2"),
                                       QStringLiteral("Section 3") };
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(outline->topLevelItem(i)->text(0), headings.at(i));
            // Column 1 holds each heading's page, counted from 1.
            QCOMPARE(outline->topLevelItem(i)->text(1), QString::number(i + 1));
        }
        // Clicking the third heading's row goes to its page, index 2.
        QTest::mouseClick(outline->viewport(), Qt::LeftButton, {},
                          outline->visualItemRect(outline->topLevelItem(2)).center());
        QCOMPARE(preview->currentPage(), 2);

        // Keys move from page to page; Escape closes.
        QWidget* view = preview->pageView();
        // Home goes to the first page, PageDown one on, End to the last, PageUp one back;
        // currentPage counts from 0 and the page box from 1.
        const std::pair<Qt::Key, int> keys[]
            = { { Qt::Key_Home, 0 }, { Qt::Key_PageDown, 1 }, { Qt::Key_End, 2 }, { Qt::Key_PageUp, 1 } };
        for (const auto& [key, page] : keys) {
            QTest::keyClick(view, key);
            QCOMPARE(preview->currentPage(), page);
            QCOMPARE(pageBox->value(), page + 1);
        }
        // Escape closes the preview, which the engine then drops.
        QTest::keyClick(view, Qt::Key_Escape);
        QTRY_VERIFY(engine().previews().isEmpty());
    }

    // A file saved from the preview never replaces the project, however its name is spelt, nor the
    // lock that keeps the project open.
    void theReportIsNeverSavedOverTheProject_data()
    {
        QTest::addColumn<QString>("command");
        // A target below the project's folder; "@lock" stands for the project's lock file, whose
        // path is known only once the project is.
        QTest::addColumn<QString>("target"); // below the project's folder; "" for the project itself
        QTest::addColumn<QString>("refusal");
        // The refusal a message must show after "The file could not be saved: ".
        const QString itself = QStringLiteral("the report must not replace the project file itself");
        QTest::newRow("PDF, the project") << "savePdf" << QString() << itself;
        QTest::newRow("PDF, through a link") << "savePdf"
                                             << "link.qrm" << itself;
        QTest::newRow("PDF, the lock") << "savePdf"
                                       << "@lock" << QString();
    }
    void theReportIsNeverSavedOverTheProject()
    {
        QFETCH(QString, command);
        QFETCH(QString, target);
        QFETCH(QString, refusal);
        QVERIFY(oneAssetAndARegisterTemplate());
        const QString project = fx->session().projectPath();
        // link.qrm is a symbolic link to the project; saving through it must be refused as the
        // project itself.
        QVERIFY(QFile::link(project, fx->path(QStringLiteral("link.qrm"))));
        QString chosen = target.isEmpty() ? project : fx->path(target);
        if (target == QLatin1String("@lock")) {
            chosen = store::ProjectDatabase::lockPathFor(project);
            // The lock's refusal names the lock path, so it is built here rather than in the data.
            refusal = chosen + QStringLiteral(" is the lock file of a project; the report must not replace it");
        }
        // An unreadable or missing file gives empty bytes, so a lock that is absent compares equal
        // before and after.
        const auto fileBytes = [](const QString& path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const QByteArray projectBefore = fileBytes(project);
        const QByteArray lockBefore = fileBytes(store::ProjectDatabase::lockPathFor(project));
        trigger(main().command(QStringLiteral("CL")));
        ReportPreview* preview = onlyPreview();
        QVERIFY(preview);
        // The scripted save dialog answers with chosen when the preview asks for a file name.
        dialogs->setNextFileName(chosen);
        trigger(preview->command(command));
        QCOMPARE(messages->shown().size(), 1);
        test::verifyMessage(*messages, 0, QStringLiteral("The file could not be saved: ") + refusal,
                            QMessageBox::Critical, QMessageBox::Ok);
        QCOMPARE(fileBytes(project), projectBefore);
        QCOMPARE(fileBytes(store::ProjectDatabase::lockPathFor(project)), lockBefore);
        // The project still opens after the refusal.
        QVERIFY(test::readBack(project));
        // The refused save leaves the preview open.
        QVERIFY(preview->isVisible());
    }

    void thePagesGoToAPdfFileOrAPrinter()
    {
        trigger(main().command(QStringLiteral("CL")));
        ReportPreview* preview = onlyPreview();
        QVERIFY(preview);
        const QString pdf = fx->path(QStringLiteral("check list.pdf"));
        dialogs->setNextFileName(pdf);
        trigger(preview->command(QStringLiteral("savePdf")));
        // One save dialog, offering PDF files, opening in the project's folder.
        QCOMPARE(dialogs->calls().size(), 1);
        QVERIFY(dialogs->calls().first().save);
        QCOMPARE(dialogs->calls().first().filter, QStringLiteral("PDF file (*.pdf)"));
        QCOMPARE(dialogs->calls().first().folder, fx->dir.path());
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.read(5).startsWith("%PDF"));
        QVERIFY(messages->shown().isEmpty());

        // A file that cannot be written is reported and the preview stays.
        dialogs->setNextFileName(fx->path(QStringLiteral("no folder/out.pdf")));
        trigger(preview->command(QStringLiteral("savePdf")));
        QCOMPARE(messages->shown().size(), 1);
        QVERIFY(messages->shown().first().text.startsWith(QStringLiteral("The file could not be saved: ")));
        QCOMPARE(messages->shown().first().icon, QMessageBox::Critical);
        QCOMPARE(messages->shown().first().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(preview->isVisible());

        // The printer gets the pages as the PDF file does.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(fx->path(QStringLiteral("printed.pdf")));
        QVERIFY(preview->printTo(&printer));
        QFile printed(printer.outputFileName());
        QVERIFY(printed.open(QIODevice::ReadOnly));
        QVERIFY(printed.read(5).startsWith("%PDF"));
        // Printing added no message: still only the one about the unwritable file.
        QCOMPARE(messages->shown().size(), 1);
    }

    // While the preview prints, nothing else is written from it: its commands that write are off,
    // and a PDF file asked for directly is refused. The print ends on its own end alone, whole.
    void oneWriteAtATime()
    {
        // Two pages, so the held printer has a second page to hold before; sheet = rows makes
        // saveSheet a writing command too.
        writeTemplate(QStringLiteral("check"),
                      "[report]\ntitle = Register\nsheet = rows\n\n[query rows]\nSELECT 1 AS \"n\"\n\n[body]\n"
                      "<h1>One</h1><h1 style=\"page-break-before: always\">Two</h1>\n");
        trigger(main().command(QStringLiteral("CL")));
        ReportPreview* preview = onlyPreview();
        QVERIFY(preview);
        QCOMPARE(preview->pageCount(), 2);
        // The commands that write from the preview, all enabled before the print.
        const QStringList writers = { QStringLiteral("print"), QStringLiteral("savePdf"), QStringLiteral("saveSheet") };
        for (const QString& name : writers)
            QVERIFY(preview->command(name)->isEnabled());

        const QString pdf = fx->path(QStringLiteral("during.pdf"));
        QStringList enabledWhilePrinting;
        bool writingWhilePrinting = false;
        // Starts true, so only a refusal from writePdf makes it false.
        bool pdfWritten = true;
        QString refusal;
        // Run while the print is held before its second page: it records the writing state and the
        // enabled commands, lets the print go on, and while the print finishes tries the disabled
        // savePdf command and then writePdf directly.
        HeldPrinter printer([&](const std::function<void()>& goOn) {
            writingWhilePrinting = preview->isWriting();
            for (const QString& name : writers)
                if (preview->command(name)->isEnabled())
                    enabledWhilePrinting << name;
            goOn();
            dialogs->setNextFileName(pdf);
            // Triggering a disabled QAction does nothing, so no save dialog may be called.
            preview->command(QStringLiteral("savePdf"))->trigger();
            pdfWritten = preview->writePdf(pdf, &refusal);
        });
        printer.setOutputFileName(fx->path(QStringLiteral("printed.pdf")));
        // printTo returns once the whole print is done, after the check has run.
        QVERIFY(preview->printTo(&printer));
        QVERIFY(printer.held());
        QVERIFY(writingWhilePrinting);
        QCOMPARE(enabledWhilePrinting, QStringList());
        // The disabled command asked for no file name.
        QVERIFY(dialogs->calls().isEmpty());
        QVERIFY(!pdfWritten);
        QCOMPARE(refusal, QStringLiteral("a print or a PDF file of this report is being written"));
        QVERIFY(!QFile::exists(pdf));
        QVERIFY(messages->shown().isEmpty());
        const QString printed = test::pdfText(printer.outputFileName());
        // Both headings in the printed file: the attempts to write during the print did not cut it
        // short.
        QVERIFY2(printed.contains(QLatin1String("One")) && printed.contains(QLatin1String("Two")), qPrintable(printed));

        // Once the print is done the commands are back, and a PDF file is written.
        QVERIFY(!preview->isWriting());
        // Every writing command is enabled again once printTo has returned.
        for (const QString& name : writers)
            QVERIFY(preview->command(name)->isEnabled());
        dialogs->setNextFileName(pdf);
        trigger(preview->command(QStringLiteral("savePdf")));
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.read(5).startsWith("%PDF"));
        QVERIFY(messages->shown().isEmpty());
    }

    // Closing the preview while it prints cancels the print; the window goes once the print has
    // stopped, not from under it.
    void closingThePreviewWhileItPrintsCancelsThePrint()
    {
        // Three pages, so the printing reaches a second page to hold before.
        writeTemplate(QStringLiteral("check"), smallTemplate(QStringLiteral("check report"), 3));
        trigger(main().command(QStringLiteral("CL")));
        // A QPointer, so the test can tell when the preview has been deleted.
        QPointer<ReportPreview> preview = onlyPreview();
        QVERIFY(preview);
        bool closedAtOnce = true;
        HeldPrinter printer([&](const std::function<void()>& goOn) {
            // Closing while the print is held is refused at once, but it cancels the print; the
            // flag starts true so only a refused close makes it false.
            closedAtOnce = preview->close();
            goOn();
        });
        printer.setOutputFileName(fx->path(QStringLiteral("printed.pdf")));
        // The cancelled print makes printTo return false.
        QVERIFY(!preview->printTo(&printer));
        QVERIFY(printer.held());
        QVERIFY(!closedAtOnce);
        QVERIFY(messages->shown().isEmpty());
        // The preview goes once the print has stopped, some time after printTo returned.
        QTRY_VERIFY(!preview);
        QVERIFY(engine().previews().isEmpty());
    }

    void aSpreadsheetOnlyForATabularReport_data()
    {
        QTest::addColumn<bool>("tabular");
        QTest::addColumn<QString>("file"); // the name given in the save dialog
        QTest::addColumn<QByteArray>("starts");
        // Without a sheet line, the default check template has no table to save, so the command is
        // hidden.
        QTest::newRow("not tabular") << false << QString() << QByteArray();
        // The CSV file starts with these bytes, then the header row and the one asset row, each
        // ended by CRLF.
        QTest::newRow("CSV") << true << "register.csv"
                             << QByteArray("\xEF\xBB\xBF"
                                           "Asset ID,Asset\r\nA1,Customer database\r\n");
        // A name with no extension is saved as a workbook with .xlsx added; a workbook file starts
        // "PK".
        QTest::newRow("workbook") << true << "register" << QByteArray("PK");
    }
    void aSpreadsheetOnlyForATabularReport()
    {
        QFETCH(bool, tabular);
        QFETCH(QString, file);
        QFETCH(QByteArray, starts);
        QVERIFY(test::addRegisterRow(fx->db(), QStringLiteral("Information"), QStringLiteral("A1"),
                                     QStringLiteral("Customer database")));
        if (tabular) {
            // sheet = rows names the query whose rows, Asset ID and Asset, are saved as the sheet.
            writeTemplate(QStringLiteral("check"),
                          "[report]\ntitle = Register\nsheet = rows\n\n[query rows]\n"
                          "SELECT asset_id AS \"Asset ID\", asset_name AS \"Asset\" FROM master ORDER BY ID\n\n"
                          "[body]\n<table>{{#rows}}<tr><td>{{Asset ID}}</td></tr>{{/rows}}</table>\n");
        }
        trigger(main().command(QStringLiteral("CL")));
        ReportPreview* preview = onlyPreview();
        QVERIFY(preview);
        QAction* save = preview->command(QStringLiteral("saveSheet"));
        // saveSheet is shown only for a template that names a sheet.
        QCOMPARE(save->isVisible(), tabular);
        if (!tabular)
            return;
        dialogs->setNextFileName(fx->path(file));
        trigger(save);
        // The workbook is offered first, then CSV.
        QCOMPARE(dialogs->calls().first().filter, QStringLiteral("Excel workbook (*.xlsx);;CSV file (*.csv)"));
        // A name ending .csv is written as given; any other gets .xlsx.
        QFile written(fx->path(file.endsWith(QLatin1String(".csv")) ? file : file + QStringLiteral(".xlsx")));
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.readAll().startsWith(starts));
    }

    // A file saved from the preview holds what the project does: it is created no more widely
    // readable than the project file, whatever the process's mask would allow, and the mask is as it
    // was afterwards.
    void aSavedReportIsNoWiderThanItsProject_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("projectMode");
        // Each mode is tried for every kind of file saved; the row names read "PDF, 0600" and so
        // on.
        for (const int mode : { 0600, 0640 }) {
            const QByteArray octal = QByteArray::number(mode, 8);
            QTest::addRow("PDF, 0%s", octal.constData()) << "savePdf"
                                                         << "out.pdf" << mode;
            QTest::addRow("workbook, 0%s", octal.constData()) << "saveSheet"
                                                              << "out.xlsx" << mode;
            QTest::addRow("CSV, 0%s", octal.constData()) << "saveSheet"
                                                         << "out.csv" << mode;
        }
    }
    void aSavedReportIsNoWiderThanItsProject()
    {
        QFETCH(QString, command);
        QFETCH(QString, file);
        QFETCH(int, projectMode);
        QVERIFY(oneAssetAndARegisterTemplate());
        const QByteArray project = QFile::encodeName(fx->session().projectPath());
        // The project file is given the test's mode before the report is made.
        QVERIFY(::chmod(project.constData(), mode_t(projectMode)) == 0);
        // The usual mask, which alone would make the file 0644.
        const mode_t before = ::umask(022);
        // Puts back the mask the process had before, however the test returns.
        const auto restore = qScopeGuard([before] { ::umask(before); });
        trigger(main().command(QStringLiteral("CL")));
        ReportPreview* preview = onlyPreview();
        QVERIFY(preview);
        const QString out = fx->path(file);
        dialogs->setNextFileName(out);
        trigger(preview->command(command));
        QVERIFY(messages->shown().isEmpty());
        struct stat written {
        };
        QVERIFY(::stat(QFile::encodeName(out).constData(), &written) == 0);
        // No permission bit beyond the project's: with a 0600 project, a file saved 0644 gives
        // 0644 & ~0600 = 044 and fails.
        QCOMPARE(int(written.st_mode & 0777) & ~projectMode, 0);
        // The owner must still be able to read the saved file.
        QVERIFY(written.st_mode & S_IRUSR);
        // Setting the mask again returns the one in force, which must still be 022: the save put
        // back any mask it changed.
        const mode_t after = ::umask(022);
        QCOMPARE(int(after), 022);
    }

    // A cell too long for a workbook is cut short; the user is told which, and the file is saved.
    void anOverlongCellIsNamedWhenTheSheetIsSaved()
    {
        // The second row's Asset column is hex(zeroblob(17000)), 34000 '0' characters, over the
        // 32767 a workbook cell can hold.
        writeTemplate(QStringLiteral("check"),
                      "[report]\ntitle = 'Register'\nsheet = rows\n\n[query rows]\n"
                      "SELECT 'A1' AS \"Asset ID\", 'short' AS \"Asset\" UNION ALL "
                      "SELECT 'A2', hex(zeroblob(17000))\n\n[body]\n<p>x</p>\n");
        trigger(main().command(QStringLiteral("CL")));
        ReportPreview* preview = onlyPreview();
        QVERIFY(preview);
        const QString xlsx = fx->path(QStringLiteral("register.xlsx"));
        dialogs->setNextFileName(xlsx);
        trigger(preview->command(QStringLiteral("saveSheet")));
        QCOMPARE(messages->shown().size(), 1);
        // Cell B3: column B, Asset, and row 3, after the header row and the A1 row.
        test::verifyMessage(*messages, 0,
                            QStringLiteral("The spreadsheet was saved, but cell B3 held more than the 32767 characters "
                                           "a spreadsheet cell can hold; it keeps only the first 32000 characters, "
                                           "marked as truncated."),
                            QMessageBox::Warning, QMessageBox::Ok);
        // The cell keeps its first 32000 characters followed by a note giving its full length,
        // 34000.
        QVERIFY(test::unzipped(xlsx, QStringLiteral("xl/worksheets/sheet1.xml"))
                    .contains(QString(32000, QLatin1Char('0')) + QStringLiteral(" [truncated, 34000 characters]<")));

        // CSV holds the cell whole.
        messages->clear();
        const QString csv = fx->path(QStringLiteral("register.csv"));
        dialogs->setNextFileName(csv);
        trigger(preview->command(QStringLiteral("saveSheet")));
        QVERIFY(messages->shown().isEmpty());
        QFile written(csv);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The CSV file ends with the A2 row, its 34000 characters whole.
        QVERIFY(written.readAll().endsWith("A2," + QByteArray(34000, '0') + "\r\n"));
    }

    // The preview limits its report to one asset or one owner of the project: the report runs again,
    // limited, in a window of its own whose every page says so. One that no longer matches anything
    // is a message in the preview it was asked from, not an empty report.
    void thePreviewLimitsItsReportToOneAssetOrOwner()
    {
        // Two assets with different owners; one owner holds an apostrophe, which the limit must
        // carry through unchanged.
        for (const auto& [id, owner] : { std::pair{ "A1", "O'Brien" }, std::pair{ "A2", "Smith" } })
            QVERIFY(test::addRegisterRow(fx->db(), QStringLiteral("Information"), QLatin1String(id),
                                         QStringLiteral("Customer database"), QString(), QLatin1String(owner)));
        writeTemplate(QStringLiteral("check"),
                      "[report]\ntitle = Register\nsheet = rows\n\n[query rows]\n"
                      "SELECT asset_id AS \"Asset ID\", owner AS \"Owner\" FROM master ORDER BY ID\n\n"
                      "[body]\n<table>{{#rows}}<tr><td>{{Asset ID}}</td></tr>{{/rows}}</table>\n");
        trigger(main().command(QStringLiteral("CL")));
        ReportPreview* whole = onlyPreview();
        QVERIFY(whole);
        QVERIFY(whole->command(QStringLiteral("limitReport"))->isVisible());
        // The choices come from the report's register: every asset ID and every owner, in order.
        QCOMPARE(whole->limitChoices().assets, QStringList({ "A1", "A2" }));
        QCOMPARE(whole->limitChoices().owners, QStringList({ "O'Brien", "Smith" }));
        QCOMPARE(whole->sheet().rows.size(), size_t(2));

        sent->clear();
        // Limits to the owner O'Brien, whose only asset is A1.
        chooseLimit(whole, QStringLiteral("limitToOwner"), QStringLiteral("O'Brien"));
        QVERIFY(engine().waitForIdle(20000));
        // The limited report opens in a second window; the whole report stays open.
        QCOMPARE(engine().previews().size(), 2);
        ReportPreview* limited = engine().previews().last();
        QVERIFY(limited->isComplete());
        QCOMPARE(limited->windowTitle(), QStringLiteral("Register (Owner: O'Brien)"));
        const QList<ReportRequest> requests = requestsSent();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().templatePath, templatePath(QStringLiteral("check")));
        // The new request names the same template, with the chosen kind and value as its limit.
        QVERIFY(requests.first().limit == (ReportLimit{ ReportLimit::Kind::Owner, QStringLiteral("O'Brien") }));
        QCOMPARE(limited->sheet().rows.size(), size_t(1));
        QCOMPARE(limited->sheet().rows.front().at(0).toString(), QStringLiteral("A1"));
        const QString pdf = fx->path(QStringLiteral("limited.pdf"));
        dialogs->setNextFileName(pdf);
        trigger(limited->command(QStringLiteral("savePdf")));
        const QString text = test::pdfText(pdf);
        // The limit appears in the saved file's text, and so on its pages.
        QVERIFY2(text.contains(QLatin1String("Owner: O'Brien")), qPrintable(text));
        QVERIFY(messages->shown().isEmpty());

        // The register has changed since the preview was made: A2 has gone.
        store::StoreError error;
        // A2 is deleted after the whole preview was made, so its choices still list A2.
        QVERIFY(fx->db()->write(
            [this](store::StoreError* e) {
                sqlite3_stmt* stmt = fx->db()->statement(QStringLiteral("DELETE FROM master WHERE asset_id = 'A2'"), e);
                return stmt && sqlite3_step(stmt) == SQLITE_DONE;
            },
            &error));
        chooseLimit(whole, QStringLiteral("limitToAsset"), QStringLiteral("A2"));
        QTRY_VERIFY(!engine().isBusy());
        // No new preview: the failure is a message, and the two windows stay.
        QTRY_COMPARE(engine().previews().size(), 2);
        QCOMPARE(messages->shown().size(), 1);
        test::verifyMessage(*messages, 0,
                            QStringLiteral("The report could not be made: check.cat: no risk of the register is of "
                                           "the asset \"A2\""),
                            QMessageBox::Critical, QMessageBox::Ok);
    }

    // Cancel, or closing the preview, while a query runs that would never end: the statement is
    // interrupted, and the report's thread ends and goes, with its server.
    void cancelStopsTheRunAndClosesThePreview_data()
    {
        QTest::addColumn<bool>("closeTheWindow");
        QTest::newRow("Cancel") << false;
        QTest::newRow("the window closed") << true;
    }
    void cancelStopsTheRunAndClosesThePreview()
    {
        QFETCH(bool, closeTheWindow);
        writeTemplate(QStringLiteral("check"), EndlessTemplate);
        // Set up before the command, so the start of the run is not missed.
        QSignalSpy started(&engine(), &ReportEngine::runStarted);
        trigger(main().command(QStringLiteral("CL")));
        // The preview opens at once, before any row: working, with no pages yet.
        QCOMPARE(engine().previews().size(), 1);
        ReportPreview* preview = engine().previews().first();
        QVERIFY(preview->isWorking());
        QCOMPARE(preview->pageCount(), 0);
        const QList<QPointer<QThread>> threads = watched(engine().reportThreads());
        QCOMPARE(threads.size(), 2); // the run's server and the whole layout's
        // Waits until the endless query has started, so the cancel interrupts a statement that is
        // running.
        QVERIFY(started.wait());
        auto* cancel = preview->findChild<QPushButton*>(QStringLiteral("Cancel"));
        QVERIFY(cancel->isVisible());
        if (closeTheWindow)
            preview->close();
        else
            cancel->click();
        // The engine is idle at once after the cancel or close returns.
        QVERIFY(!engine().isBusy());
        QTRY_VERIFY(engine().previews().isEmpty());
        // Both threads are deleted within twenty seconds.
        QTRY_VERIFY_WITH_TIMEOUT(allGone(threads), 20000);
        QVERIFY(engine().reportThreads().isEmpty());
        QVERIFY(messages->shown().isEmpty());
    }

    // A report whose HTML Qt would take for ever over is not laid out; the command says why, and
    // which line of the template made the HTML at fault.
    void aReportThatCannotBeLaidOutSaysWhy()
    {
        // Seven tables nested one in another, one more than the six the layout allows.
        writeTemplate(QStringLiteral("check"),
                      "[report]\ntitle = Deep\n\n[body]\n" + QByteArray("<table><tr><td>").repeated(7) + "x\n");
        trigger(main().command(QStringLiteral("CL")));
        QTRY_VERIFY(!engine().isBusy());
        QTRY_VERIFY(engine().previews().isEmpty());
        QCOMPARE(messages->shown().size(), 1);
        test::verifyMessage(
            *messages, 0,
            QStringLiteral("The report could not be made: check.cat, line 5: the report's tables nest more than 6 "
                           "deep"),
            QMessageBox::Critical, QMessageBox::Ok);
        QTRY_VERIFY_WITH_TIMEOUT(engine().reportThreads().isEmpty(), 20000);
    }

    // A fault the layout finds while the run goes on stops the run, which never reaches the query at
    // the end of the body that would fail; the message names the template's line.
    void aFaultFoundWhileTheRunGoesOnStopsIt()
    {
        // The fault comes after the leading part of the body, which the first pages are laid out from.
        writeTemplate(
            QStringLiteral("check"),
            "[report]\ntitle = Long\n\n[query m]\nWITH RECURSIVE m(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
            "FROM m WHERE i < 5000) SELECT i FROM m\n[query n]\nWITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
            "SELECT i + 1 FROM n WHERE i < 50000) SELECT i FROM n\n[query overflow]\nSELECT "
            "abs(-9223372036854775807 - 1) AS a\n\n[body]\n{{#m}}\n<p>Line {{i}} of a long report.</p>\n{{/m}}\n"
            "<p><img src=\"file:///etc/hostname\"></p>\n<table><tr><td>a</td></tr></table>\n"
            "{{#n}}\n<p>Line {{i}} of a long report.</p>\n{{/n}}\n{{#overflow}}{{a}}{{/overflow}}\n");
        // The m section's 5000 rows come before the refused image, and the n section's 50000 after
        // it, so the first pages can be laid out before the fault is found.
        trigger(main().command(QStringLiteral("CL")));
        // A long run, hence up to two minutes.
        QTRY_VERIFY_WITH_TIMEOUT(!engine().isBusy(), 120000);
        QTRY_VERIFY(engine().previews().isEmpty());
        QCOMPARE(messages->shown().size(), 1);
        test::verifyMessage(
            *messages, 0,
            QStringLiteral("The report could not be made: check.cat, line 15: the report may load only "
                           "the organisation's logo and data: URLs; \"file:///etc/hostname\" (line 5001 "
                           "of the filled-in report) is refused"),
            QMessageBox::Critical, QMessageBox::Ok);
        QTRY_VERIFY_WITH_TIMEOUT(engine().reportThreads().isEmpty(), 20000);
    }

    // A report whose query never ends stops at the run's bound of rows, in the preview's run thread,
    // and the command says why: one message, and the preview goes.
    void aReportThatReadsWithoutEndSaysWhy()
    {
        writeTemplate(QStringLiteral("check"),
                      "[report]\ntitle = Endless\n\n[query n]\nWITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                      "FROM n) SELECT i FROM n\n\n[body]\n{{#n}}<p>{{i}}</p>{{/n}}\n");
        trigger(main().command(QStringLiteral("CL")));
        QTRY_VERIFY_WITH_TIMEOUT(!engine().isBusy(), 120000);
        QTRY_VERIFY(engine().previews().isEmpty());
        QCOMPARE(messages->shown().size(), 1);
        test::verifyMessage(*messages, 0,
                            QStringLiteral("The report could not be made: check.cat, line 4: query n: the report "
                                           "takes more than 2000000 rows from its queries; does a query or a section "
                                           "of rows repeat without end?"),
                            QMessageBox::Critical, QMessageBox::Ok);
        QTRY_VERIFY_WITH_TIMEOUT(engine().reportThreads().isEmpty(), 20000);
    }

    // A closed preview lets go of its pages: the threads that hold them end and go, with their
    // servers.
    void closingAPreviewEndsItsThreads_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("a short report") << smallTemplate(QStringLiteral("Short"));
        // 4000 lines, enough for the layout to be done twice, first pages then the whole.
        QTest::newRow("a long report, laid out twice")
            << QByteArray("[report]\ntitle = Long\n\n[query n]\n"
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4000) "
                          "SELECT i FROM n\n\n[body]\n{{#n}}<p>Line {{i}} of a long report.</p>{{/n}}\n");
    }
    void closingAPreviewEndsItsThreads()
    {
        QFETCH(QByteArray, text);
        writeTemplate(QStringLiteral("check"), text);
        QList<QPointer<QThread>> threads;
        // Taken when the preview opens, while the run's threads are there; threads started later
        // are added once the report is complete.
        connect(&engine(), &ReportEngine::previewOpened, this, [&] { threads = watched(engine().reportThreads()); });
        trigger(main().command(QStringLiteral("CL")));
        ReportPreview* preview = onlyPreview();
        QVERIFY(preview);
        QVERIFY(preview->isComplete());
        // The run's server and the whole layout's, at the moment the preview opened.
        QCOMPARE(threads.size(), 2); // the run's server and the whole layout's
        // The threads alive now, holding the complete report's pages, must go as well.
        threads += watched(engine().reportThreads());
        QVERIFY(!engine().reportThreads().isEmpty());
        preview->close();
        QTRY_VERIFY(engine().previews().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(allGone(threads), 20000);
        QVERIFY(engine().reportThreads().isEmpty());
    }

    // The program goes at once while a query runs that would never end: the engine interrupts it and
    // its thread ends rather than holding the program's end up.
    void quittingDuringARunEndsItsThread()
    {
        writeTemplate(QStringLiteral("check"), EndlessTemplate);
        QSignalSpy started(&engine(), &ReportEngine::runStarted);
        trigger(main().command(QStringLiteral("CL")));
        QCOMPARE(engine().previews().size(), 1);
        const QList<QPointer<QThread>> threads = watched(engine().reportThreads());
        QCOMPARE(threads.size(), 2); // the run's server and the whole layout's
        QVERIFY(started.wait());
        QVERIFY(engine().isBusy());
        // Destroying the workbench ends the engine; its threads must be gone at once, with no
        // waiting.
        workbench.reset();
        QVERIFY(allGone(threads));
    }

    // A long report shows its first pages ("page 1 of …") before the whole of it.
    void aLongReportShowsItsFirstPagesFirst()
    {
        writeTemplate(
            QStringLiteral("docu"),
            "[report]\ntitle = Long\n\n[query n]\n"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 8000) SELECT i FROM n\n\n"
            "[body]\n{{#n}}<p>Line {{i}} of a report long enough to be laid out in two steps.</p>{{/n}}\n");
        // One entry for each time the preview shows its document.
        QList<std::pair<bool, QString>> shown; // complete, the page box's text
        connect(&engine(), &ReportEngine::previewOpened, this, [&shown](ReportPreview* preview) {
            // Connected as each preview opens, so the first showing is not missed.
            connect(preview, &ReportPreview::documentShown, preview, [&shown, preview](int, bool complete) {
                shown.append({ complete, preview->findChild<QSpinBox*>(QStringLiteral("pageBox"))->text() });
            });
        });
        trigger(main().command(QStringLiteral("Docu")));
        ReportPreview* preview = onlyPreview();
        QVERIFY(preview);
        // Shown twice: first the leading pages with the total not yet known, then the whole
        // report.
        QCOMPARE(shown.size(), 2);
        QVERIFY(!shown.first().first);
        QCOMPARE(shown.first().second, QStringLiteral("page 1 of …"));
        QVERIFY(shown.last().first);
        QCOMPARE(shown.last().second, QStringLiteral("page 1 of %1").arg(preview->pageCount()));
        // 8000 lines make many more than twenty pages.
        QVERIFY(preview->pageCount() > 20);
    }
};

QTEST_MAIN(TestReportCommands)
#include "TestReportCommands.moc"
