/*
 * Drives the ISMS documentation traceability register (window Form4) and its add (Form5) and
 * edit/audit (Form6) windows by object name. Each test gets a new project from ProjectFixture in
 * init, with fresh scripted message boxes and file dialogs whose answers are queued and whose
 * calls are recorded. A modal window is answered by a test::ModalAnswer callback that is set up
 * before the click that opens it. Results are checked three ways: in the grid, in the trace table
 * and the docu_details flags, and in the project file read back from disk, which shows each change
 * is saved at once.
 */
#include "DocumentDetailsEditor.h"
#include "FileDialogs.h"
#include "MainWindow.h"
#include "MessageBoxes.h"
#include "ProjectTree.h"
#include "ProjectTreeWindow.h"
#include "Recordset.h"
#include "RegisterGrid.h"
#include "TestSupport.h"
#include "TraceRecord.h"
#include "TraceRegisterModel.h"
#include "TraceabilityRegister.h"
#include "Workbench.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <sqlite3.h>

using namespace korvane;
using trace::DocumentDetailsEditor;
using trace::TraceabilityRegister;
using trace::TraceRecord;
using trace::TraceRegister;

namespace
{

// Documents of the template: the first two are listed under ISMS mandatory documents, and the
// third is one of the records.
const QString PolicyDoc = QStringLiteral("Information security policy");
const QString ScopeDoc = QStringLiteral("Scope of the ISMS");
const QString AuditRecord = QStringLiteral("Internal audit results");

// The status and compliance flags of a docu_details row; the default, both false, is what a
// deleted record leaves its document with.
struct Flags {
    bool status = false;
    bool compliance = false;
    bool operator==(const Flags&) const = default;
};

// QTest picks this overload so that a failing QCOMPARE of Flags prints both flags; it frees the
// qstrdup copy with delete[].
char* toString(const Flags& flags)
{
    return qstrdup(QStringLiteral("status %1, compliance %2")
                       .arg(flags.status ? "True" : "False", flags.compliance ? "True" : "False")
                       .toUtf8()
                       .constData());
}

// Builds a complete record for document. documentId takes the first three characters, so the
// policy document gets DOC-Inf. status defaults to true.
TraceRecord sampleRecord(const QString& document, bool status = true)
{
    TraceRecord record;
    record.isoClause = QStringLiteral("5.2:Policy");
    record.controlReference = QStringLiteral("A.5.1:Policies for information security");
    record.description = document;
    record.documentId = QStringLiteral("DOC-") + document.left(3);
    record.responsibility = QStringLiteral("CISO");
    record.recordsGenerated = AuditRecord;
    record.modeOfStore = QStringLiteral("Paper");
    record.storedWhere = QStringLiteral("Cabinet 3");
    record.status = status;
    record.reason = QStringLiteral("Approved by the board");
    return record;
}

} // namespace

// The traceability register and its two editors, on a real project file, driven through their
// controls; messages and the file dialog are answered through their seams.
class TestTraceability : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::ProjectFixture> fx;
    // The register is built on references to these two, so they must outlive it; each records what
    // was shown or asked.
    std::unique_ptr<widgets::ScriptedMessageBoxes> messages;
    std::unique_ptr<widgets::ScriptedFileDialogs> dialogs;
    // Tests store their records first and then call openRegister, which builds and shows the
    // window.
    std::unique_ptr<TraceabilityRegister> reg;
    // The fixture's project file, opened again with test::readBack to check what reached disk.
    QString projectPath;

    store::ProjectDatabase* db() { return fx->db(); }

    void openRegister()
    {
        reg = std::make_unique<TraceabilityRegister>(fx->session(), *messages, *dialogs);
        reg->show();
    }
    widgets::RegisterGrid* grid() { return reg->grid(); }
    // Presses a push button found by object name; a missing button fails the test, and QVERIFY2
    // names it.
    void click(QWidget* window, const char* name)
    {
        auto* button = window->findChild<QPushButton*>(QLatin1String(name));
        QVERIFY2(button, name);
        button->click();
    }
    // Returns a pointer, and QVERIFY's bare return would not compile in such a function, so a
    // missing widget aborts with qFatal instead.
    template <typename T> T* field(QWidget* window, const char* name)
    {
        T* widget = window->findChild<T*>(QLatin1String(name));
        if (!widget)
            qFatal("no %s", name);
        return widget;
    }
    // Sets text the way each widget takes it: an editable list gets it typed in, and a fixed list
    // selects the matching item. findText gives -1 when nothing matches, which clears the choice.
    // Otherwise the text goes to a line edit and, failing that, to a plain text edit.
    static void set(QWidget* window, const char* name, const QString& value)
    {
        if (auto* box = window->findChild<QComboBox*>(QLatin1String(name))) {
            if (box->isEditable())
                box->setCurrentText(value);
            else
                box->setCurrentIndex(box->findText(value));
        } else if (auto* line = window->findChild<QLineEdit*>(QLatin1String(name))) {
            line->setText(value);
        } else {
            window->findChild<QPlainTextEdit*>(QLatin1String(name))->setPlainText(value);
        }
    }
    // Reads back in the same order of widget kinds as set.
    static QString text(QWidget* window, const char* name)
    {
        if (auto* box = window->findChild<QComboBox*>(QLatin1String(name)))
            return box->currentText();
        if (auto* line = window->findChild<QLineEdit*>(QLatin1String(name)))
            return line->text();
        return window->findChild<QPlainTextEdit*>(QLatin1String(name))->toPlainText();
    }
    static QStringList items(QWidget* window, const char* name)
    {
        auto* box = window->findChild<QComboBox*>(QLatin1String(name));
        QStringList all;
        for (int i = 0; i < box->count(); ++i)
            all << box->itemText(i);
        return all;
    }
    // Chooses an item from a list as the user would: the list reports the choice.
    static void choose(QWidget* window, const char* name, const QString& item)
    {
        auto* box = window->findChild<QComboBox*>(QLatin1String(name));
        const int index = box->findText(item);
        QVERIFY2(index >= 0, qPrintable(item));
        box->setCurrentIndex(index);
        // setCurrentIndex alone emits neither activated nor textActivated, which Qt sends only for
        // user choices, so both are emitted here for windows that react to a choice.
        Q_EMIT box->activated(index);
        Q_EMIT box->textActivated(item);
    }
    // Fills the add window's six checked fields and the rest.
    void fillAll(QWidget* editor, const QString& document, const QString& status)
    {
        set(editor, "Combo1", QStringLiteral("5.2:Policy"));
        set(editor, "Combo2", QStringLiteral("A.5.1:Policies for information security"));
        // The type is chosen before the document, because choosing a type refills the document
        // list and empties Combo5.
        choose(editor, "Combo4", QStringLiteral("ISMS mandatory documents"));
        set(editor, "Combo5", document);
        set(editor, "Text2", QStringLiteral("ISP-01"));
        set(editor, "Combo6", AuditRecord);
        set(editor, "Text1", QStringLiteral("CISO"));
        set(editor, "Combo3", QStringLiteral("Paper"));
        set(editor, "Text6", QStringLiteral("Cabinet 3"));
        set(editor, "Combo7", status);
        set(editor, "Text3", QStringLiteral("Approved"));
    }

    // Column 9 is status and column 11 compliance of the document's docu_details row; qFatal is
    // used because a function that returns a value cannot use QVERIFY.
    Flags flagsOf(const QString& document)
    {
        store::Recordset rs(db(), QStringLiteral("select * from docu_details where docu_details = ?"), { document });
        if (!rs.isOpen() || rs.Eof())
            qFatal("no document %s", qPrintable(document));
        return { rs.Fields(9).toBool(), rs.Fields(11).toBool() };
    }
    // Writes both flags through Edit, setField and Update, each of which must succeed.
    void setFlags(const QString& document, Flags flags)
    {
        store::Recordset rs(db(), QStringLiteral("select * from docu_details where docu_details = ?"), { document });
        QVERIFY(rs.Edit() && rs.setField(9, flags.status) && rs.setField(11, flags.compliance) && rs.Update());
    }
    // Stores a record straight through TraceRegister::add, with no window, and returns its new ID;
    // any outcome but Stored aborts.
    qint64 addRecord(const TraceRecord& record)
    {
        const TraceRegister::Result result = TraceRegister::add(db(), record);
        if (result.outcome != TraceRegister::Outcome::Stored)
            qFatal("not stored: %s", qPrintable(result.error.message));
        return result.id;
    }
    // One column of the record with this ID as stored now, or an invalid QVariant when there is no
    // such record.
    QVariant storedField(qint64 id, int ordinal)
    {
        const auto fields = TraceRegister::stored(db(), id);
        return fields ? fields->at(ordinal) : QVariant();
    }
    // Runs statements the Recordset is not used for, such as triggers and sqlite_sequence edits;
    // the error text is copied before sqlite3_free releases it.
    void sql(const QString& statement)
    {
        char* error = nullptr;
        const int rc = sqlite3_exec(db()->handle(), statement.toUtf8().constData(), nullptr, nullptr, &error);
        const QString message = QString::fromUtf8(error ? error : "");
        sqlite3_free(error);
        QVERIFY2(rc == SQLITE_OK, qPrintable(message));
    }
    // Answers a modal window with act; should act stop at a failed check, the window is closed so
    // that the test fails instead of waiting.
    static std::function<void(QWidget*)> closing(std::function<void(QWidget*)> act)
    {
        return [act = std::move(act)](QWidget* window) {
            act(window);
            if (window->isVisible())
                static_cast<QDialog*>(window)->reject();
        };
    }
    // The edit window over the record of grid row, answered by act once it shows.
    void editRow(int row, const std::function<void(QWidget*)>& act)
    {
        // Entering a cell in column 1 makes row current. The answer is set up before the click,
        // since the window is modal and answered() is read only after the click returns.
        grid()->enterCell(row, 1);
        test::ModalAnswer answer(QStringLiteral("Form6"), closing(act));
        click(reg.get(), "Command3");
        // Exactly one Form6 must have shown; otherwise the register refused to open it.
        QCOMPARE(answer.answered(), 1);
    }

private Q_SLOTS:
    void initTestCase() { test::initTestEnvironment(); }
    void init()
    {
        // Each test starts on a new project whose path projectPath keeps, with fresh scripts, so
        // no queued answer or shown message carries over.
        fx = std::make_unique<test::ProjectFixture>();
        projectPath = fx->newProject();
        messages = std::make_unique<widgets::ScriptedMessageBoxes>();
        dialogs = std::make_unique<widgets::ScriptedFileDialogs>();
    }
    void cleanup()
    {
        // The register goes before the fixture whose session it was built on.
        reg.reset();
        fx.reset();
    }

    // An empty register: the header row and one empty row; neither Edit/Audit nor Delete finds a
    // record, and Edit/Audit asks for change control first.
    void anEmptyRegisterHasNothingToEditOrDelete()
    {
        openRegister();
        QCOMPARE(reg->objectName(), QStringLiteral("Form4"));
        QCOMPARE(reg->windowTitle(), QStringLiteral("ISMS documentation traceability"));
        QCOMPARE(grid()->objectName(), QStringLiteral("MSFlexGrid1"));
        // One header row and one empty row, even with no records.
        QCOMPARE(grid()->rows(), 2);
        const QStringList headers{
            "SL.NO.",           "Description",   "Document ID",           "ISO/IEC 27001", "control Ref.",
            "Record Generated", "Responsiblity", "Mode (Paper/Electonic", "Stored Where?", "Status",
            "Reason",           "Compliance",    "Auditor Remark",        "Sl.NO."
        };
        for (int column = 0; column < headers.size(); ++column)
            QCOMPARE(grid()->cellText(0, column), headers[column]);
        // Column 0 holds the record ID and is hidden, and column 13 numbers the rows.
        QVERIFY(grid()->isColumnHidden(0));
        QCOMPARE(grid()->cellColour(1, 1), QColor(Qt::white));

        // Rejects Form6 should it appear; answered() must stay 0.
        test::ModalAnswer editor(QStringLiteral("Form6"), [](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
        click(reg.get(), "Command3");
        // Edit/Audit first shows the change-control notice and then finds no record, which makes
        // two messages; Delete adds a third.
        QCOMPARE(messages->shown().size(), 2);
        test::verifyMessage(*messages, 0, TraceabilityRegister::changeControlMessage(), QMessageBox::Information,
                            QMessageBox::Ok);
        test::verifyMessage(*messages, 1, QStringLiteral("No records to edit or Audit"), QMessageBox::Information,
                            QMessageBox::Ok);
        click(reg.get(), "Command4");
        QCOMPARE(messages->shown().size(), 3);
        test::verifyMessage(*messages, 2, QStringLiteral("No records to Delete"), QMessageBox::Information,
                            QMessageBox::Ok);
        QCOMPARE(editor.answered(), 0);
    }

    // Each record fills one row in the register's order of columns, numbered from 1; null shows empty.
    void recordsFillTheGridInTheRegistersOrder()
    {
        const qint64 first = addRecord(sampleRecord(PolicyDoc));
        addRecord(sampleRecord(ScopeDoc, false));
        // A record with only Description, added through the Recordset so that every other column
        // stays null.
        store::Recordset bare(db(), QStringLiteral("select * from trace "));
        QVERIFY(bare.AddNew() && bare.setField(TraceRecord::Description, QStringLiteral("Bare")) && bare.Update());
        openRegister();
        // Header, three records and the empty row make 5 rows.
        QCOMPARE(grid()->rows(), 5);
        for (int row = 1; row <= 3; ++row)
            QCOMPARE(grid()->cellText(row, 13), QString::number(row));
        // The empty row below the records gets no number.
        QCOMPARE(grid()->cellText(4, 13), QString());
        const QStringList expected{ QString::number(first),
                                    PolicyDoc,
                                    QStringLiteral("DOC-Inf"),
                                    QStringLiteral("5.2:Policy"),
                                    QStringLiteral("A.5.1:Policies for information security"),
                                    AuditRecord,
                                    QStringLiteral("CISO"),
                                    QStringLiteral("Paper"),
                                    QStringLiteral("Cabinet 3"),
                                    QStringLiteral("True"),
                                    QStringLiteral("Approved by the board"),
                                    QStringLiteral("False"),
                                    QString() };
        for (int column = 0; column < expected.size(); ++column)
            QCOMPARE(grid()->cellText(1, column), expected[column]);
        QCOMPARE(grid()->cellText(2, 9), QStringLiteral("False"));
        QCOMPARE(grid()->cellText(3, 1), QStringLiteral("Bare"));
        QCOMPARE(grid()->cellText(3, 4), QString());
        QCOMPARE(grid()->cellText(3, 9), QStringLiteral("False")); // the column's default
        // The entered cell is red; the cell left turns white.
        grid()->enterCell(2, 3);
        QCOMPARE(grid()->cellColour(2, 3), QColor(255, 0, 0));
        grid()->enterCell(1, 3);
        QCOMPARE(grid()->cellColour(2, 3), QColor(255, 255, 255));
        QCOMPARE(grid()->cellColour(1, 3), QColor(255, 0, 0));
    }

    void deleting_data()
    {
        QTest::addColumn<int>("row"); // the grid row current when Delete is pressed
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("deleted");
        // Row 2 is the empty row under the single record; Delete there asks nothing and only says
        // there is nothing to delete, so no answer is queued for it.
        QTest::newRow("the only record") << 1 << int(QMessageBox::Ok) << true;
        QTest::newRow("Cancel to the question") << 1 << int(QMessageBox::Cancel) << false;
        QTest::newRow("the empty row below") << 2 << int(QMessageBox::Ok) << false;
    }
    void deleting()
    {
        QFETCH(int, row);
        QFETCH(int, answer);
        QFETCH(bool, deleted);
        addRecord(sampleRecord(PolicyDoc));
        // Both flags are set so that a deletion visibly resets them.
        setFlags(PolicyDoc, { true, true });
        openRegister();
        grid()->enterCell(row, 2);
        if (row == 1)
            messages->setNextAnswer(QMessageBox::StandardButton(answer));
        click(reg.get(), "Command4");
        QCOMPARE(messages->shown().size(), 1);
        if (row == 1)
            test::verifyMessage(*messages, 0, QStringLiteral("Would you like to delete?"), QMessageBox::Question,
                                QMessageBox::Ok | QMessageBox::Cancel);
        else
            test::verifyMessage(*messages, 0, QStringLiteral("No records to Delete"), QMessageBox::Information,
                                QMessageBox::Ok);
        // A deletion must reach the table, reset the document's flags, be saved in the file and
        // shrink the grid from 3 rows to 2; without one, all four stay as they were.
        QCOMPARE(test::countRows(db(), QStringLiteral("trace")), deleted ? 0 : 1);
        QCOMPARE(flagsOf(PolicyDoc), deleted ? Flags{} : (Flags{ true, true }));
        QCOMPARE(test::countRows(test::readBack(projectPath).get(), QStringLiteral("trace")), deleted ? 0 : 1);
        QCOMPARE(grid()->rows(), deleted ? 2 : 3);
        if (!deleted)
            return;
        // After the deletion only the empty row is left, so a second Delete finds nothing.
        click(reg.get(), "Command4");
        test::verifyMessage(*messages, 1, QStringLiteral("No records to Delete"), QMessageBox::Information,
                            QMessageBox::Ok);
    }

    // The add window: an all-empty save is refused with the first check's message, then each check in
    // order as the fields are filled; nothing is stored until all pass.
    void addingChecksTheSixFieldsInOrder()
    {
        openRegister();
        // Counted outside the callback so that, after the window closes, the test can confirm all
        // six checks ran.
        int checks = 0;
        test::ModalAnswer answer(
            QStringLiteral("Form5"), closing([&](QWidget* editor) {
                QCOMPARE(editor->windowTitle(), QStringLiteral("Add document details"));
                // Status opens as False, so it is blanked to let the last check fire.
                QCOMPARE(text(editor, "Combo7"), QStringLiteral("False"));
                QCOMPARE(text(editor, "Combo5"), QString());
                QVERIFY(items(editor, "Combo5").isEmpty());
                set(editor, "Combo7", QString());
                const QList<QPair<QString, std::function<void()>>> steps = {
                    { QStringLiteral(" Select the ISMS Clause"),
                      [&] { set(editor, "Combo1", QStringLiteral("4:Context")); } },
                    { QStringLiteral(" Select the control reference"),
                      [&] { set(editor, "Combo2", QStringLiteral("A.5.1:P")); } },
                    { QStringLiteral(" Select the Document type"),
                      [&] { choose(editor, "Combo4", QStringLiteral("Policies")); } },
                    { QStringLiteral(" Select the Document ID"), [&] { set(editor, "Text2", QStringLiteral("D-1")); } },
                    { QStringLiteral(" Select the Records Generated"), [&] { set(editor, "Combo6", AuditRecord); } },
                    { QStringLiteral(" Choose the status"), [&] { set(editor, "Combo7", QStringLiteral("True")); } },
                };
                // Each save shows only the message of the next failing check, keeps the window
                // open and stores nothing; filling that field moves on to the next check.
                for (const auto& [message, fill] : steps) {
                    click(editor, "Command1");
                    QCOMPARE(messages->shown().size(), checks + 1);
                    test::verifyMessage(*messages, checks, message, QMessageBox::Information, QMessageBox::Ok);
                    QVERIFY(editor->isVisible());
                    QCOMPARE(test::countRows(db(), QStringLiteral("trace")), 0);
                    ++checks;
                    fill();
                }
                // With the six fields filled, this save passes and stores the record.
                click(editor, "Command1");
            }));
        click(reg.get(), "Command2");
        QCOMPARE(answer.answered(), 1);
        QCOMPARE(checks, 6);
        QCOMPARE(messages->shown().size(), 6);
        QCOMPARE(test::countRows(db(), QStringLiteral("trace")), 1);
        QCOMPARE(grid()->rows(), 3);
        // The single row shows the clause typed, 4:Context.
        QCOMPARE(grid()->cellText(1, 3), QStringLiteral("4:Context"));
        QCOMPARE(grid()->cellText(1, 1), QString()); // Description is not checked
    }

    void theStatusIsTrueOnlyForTrue_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("flag");
        // Only the exact text True counts; other cases and a trailing blank give false.
        QTest::newRow("True") << "True" << true;
        QTest::newRow("true") << "true" << false;
        QTest::newRow("TRUE") << "TRUE" << false;
        QTest::newRow("False") << "False" << false;
        QTest::newRow("True with a blank") << "True " << false;
    }
    // The add window stores the record and sets its document's status, saved to the file at once.
    void theStatusIsTrueOnlyForTrue()
    {
        QFETCH(QString, typed);
        QFETCH(bool, flag);
        openRegister();
        test::ModalAnswer answer(QStringLiteral("Form5"), closing([&](QWidget* editor) {
                                     fillAll(editor, PolicyDoc, typed);
                                     click(editor, "Command1");
                                 }));
        click(reg.get(), "Command2");
        QCOMPARE(answer.answered(), 1);
        // A complete save shows no message.
        QVERIFY(messages->shown().isEmpty());
        QCOMPARE(grid()->cellText(1, 9), TraceRecord::textOf(flag));
        // Adding copies the record's status onto its document and leaves compliance false.
        QCOMPARE(flagsOf(PolicyDoc), (Flags{ flag, false }));
        auto back = test::readBack(projectPath);
        store::Recordset stored(back.get(), QStringLiteral("select * from trace "));
        QVERIFY(!stored.Eof());
        const QStringList expected{ "5.2:Policy", "A.5.1:Policies for information security",
                                    PolicyDoc,    "ISP-01",
                                    "CISO",       AuditRecord,
                                    "Paper",      "Cabinet 3" };
        // Ordinals 1 to 8 of the stored record follow the window's fields: clause, control,
        // description, document ID, responsibility, records, mode and place.
        for (int ordinal = 1; ordinal <= 8; ++ordinal)
            QCOMPARE(stored.text(ordinal), expected[ordinal - 1]);
        QCOMPARE(stored.Fields(TraceRecord::Status).toBool(), flag);
        QCOMPARE(stored.text(TraceRecord::Reason), QStringLiteral("Approved"));
        QCOMPARE(stored.Fields(TraceRecord::Compliance).toBool(), false);
        // The add window leaves the auditor's remark null.
        QVERIFY(stored.Fields(TraceRecord::AuditorRemark).isNull());
    }

    // The lists in both windows: joined references, the documents of a type, the records of type 4.
    void theListsAndTheTypeCascade()
    {
        openRegister();
        test::ModalAnswer answer(
            QStringLiteral("Form5"), closing([&](QWidget* editor) {
                // Clause and control lists join reference and name with a colon, and the 93
                // controls are those of the template.
                QCOMPARE(items(editor, "Combo1").first(), QStringLiteral("4:Context of the organization"));
                QCOMPARE(items(editor, "Combo2").size(), 93);
                QCOMPARE(items(editor, "Combo2").first(), QStringLiteral("A.5.1:Policies for information security"));
                QCOMPARE(items(editor, "Combo3"), (QStringList{ "Electronic", "Paper", "Other" }));
                QCOMPARE(items(editor, "Combo4").size(), 5);
                QCOMPARE(items(editor, "Combo7"), (QStringList{ "True", "False" }));
                // These lists open with nothing chosen.
                for (const char* list : { "Combo1", "Combo2", "Combo4", "Combo6", "Combo3" })
                    QCOMPARE(text(editor, list), QString());
                const QStringList records = items(editor, "Combo6");
                QVERIFY(records.contains(AuditRecord));
                // Choosing the Records type fills the document list with the same items as the
                // records list.
                choose(editor, "Combo4", QStringLiteral("Records"));
                QCOMPARE(items(editor, "Combo5"), records);
                set(editor, "Combo5", AuditRecord);
                // Changing the type empties the chosen document and lists only documents of the
                // new type.
                choose(editor, "Combo4", QStringLiteral("ISMS mandatory documents"));
                QCOMPARE(text(editor, "Combo5"), QString());
                QVERIFY(items(editor, "Combo5").contains(PolicyDoc));
                QVERIFY(!items(editor, "Combo5").contains(AuditRecord));
                // Command2 cancels, so nothing is stored and the grid keeps its two rows.
                click(editor, "Command2");
            }));
        click(reg.get(), "Command2");
        QCOMPARE(answer.answered(), 1);
        QCOMPARE(test::countRows(db(), QStringLiteral("trace")), 0);
        QCOMPARE(grid()->rows(), 2);
    }

    // The edit window loads the record, asks for the type again, and moves the record from one
    // document to another: the one left has both flags False, the one named now those of the window.
    void editingMovesARecordToAnotherDocument()
    {
        addRecord(sampleRecord(ScopeDoc));
        const qint64 id = addRecord(sampleRecord(PolicyDoc));
        setFlags(PolicyDoc, { true, true });
        setFlags(ScopeDoc, { true, false });
        openRegister();
        // Row 2 holds the policy record, the second one added.
        editRow(2, [&](QWidget* editor) {
            QCOMPARE(editor->windowTitle(), QStringLiteral("Edit document details"));
            QCOMPARE(text(editor, "Combo5"), PolicyDoc);
            QCOMPARE(text(editor, "Text2"), QStringLiteral("DOC-Inf"));
            QCOMPARE(text(editor, "Combo7"), QStringLiteral("True"));
            // The type starts empty although the document is loaded.
            QCOMPARE(text(editor, "Combo4"), QString());
            QVERIFY(items(editor, "Combo5").contains(AuditRecord)); // every document, of every type
            click(editor, "Command1");
            // Message 0 is the change-control notice shown before the editor opened; saving
            // without a type adds message 1.
            test::verifyMessage(*messages, 1, QStringLiteral(" Select the Document type"), QMessageBox::Information,
                                QMessageBox::Ok);
            // Choosing the type clears the document, which is then set to the scope document.
            choose(editor, "Combo4", QStringLiteral("ISMS mandatory documents"));
            QCOMPARE(text(editor, "Combo5"), QString());
            set(editor, "Combo5", ScopeDoc);
            set(editor, "Text2", QStringLiteral("SCOPE-2"));
            // Option1 marks the record compliant.
            field<QRadioButton>(editor, "Option1")->click();
            set(editor, "Text4", QStringLiteral("Seen in the audit"));
            click(editor, "Command1");
        });
        // No message beyond those two, so the second save passed.
        QCOMPARE(messages->shown().size(), 2);
        QCOMPARE(flagsOf(PolicyDoc), Flags{});
        // The scope document goes from {true, false} to {true, true}: the status True from the
        // window and compliance from Option1.
        QCOMPARE(flagsOf(ScopeDoc), (Flags{ true, true }));
        QCOMPARE(storedField(id, TraceRecord::Description).toString(), ScopeDoc);
        QCOMPARE(storedField(id, TraceRecord::Compliance).toBool(), true);
        QCOMPARE(storedField(id, TraceRecord::AuditorRemark).toString(), QStringLiteral("Seen in the audit"));
        QCOMPARE(grid()->cellText(2, 1), ScopeDoc);
        QCOMPARE(grid()->cellText(2, 11), QStringLiteral("True"));
        // The document's row now carries the record's details.
        auto back = test::readBack(projectPath);
        store::Recordset docu(back.get(), QStringLiteral("select * from docu_details where docu_details = ?"),
                              { ScopeDoc });
        QCOMPARE(docu.text(0), QStringLiteral("1")); // its type is never written
        QCOMPARE(docu.text(2), QStringLiteral("SCOPE-2"));
        QCOMPARE(docu.text(3), QStringLiteral("5.2:Policy"));
        QCOMPARE(docu.text(5), AuditRecord);
        QCOMPARE(docu.text(12), QStringLiteral("Seen in the audit"));
    }

    // Taking a record up for editing and cancelling leaves every flag as it was.
    void cancellingTheEditChangesNothing()
    {
        const qint64 id = addRecord(sampleRecord(PolicyDoc));
        setFlags(PolicyDoc, { true, true });
        openRegister();
        // Command2 leaves the editor without saving.
        editRow(1, [&](QWidget* editor) { click(editor, "Command2"); });
        QCOMPARE(flagsOf(PolicyDoc), (Flags{ true, true }));
        QCOMPARE(storedField(id, TraceRecord::Description).toString(), PolicyDoc);
        // The empty row below the records is no record: the editor does not open.
        messages->clear();
        test::ModalAnswer none(QStringLiteral("Form6"), [](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
        grid()->enterCell(2, 1);
        click(reg.get(), "Command3");
        QCOMPARE(none.answered(), 0);
        test::verifyMessage(*messages, 1, QStringLiteral("No records to edit or Audit"), QMessageBox::Information,
                            QMessageBox::Ok);
    }

    void theAuditIndicatorFollowsTheChoice_data()
    {
        // A null compliance counts as not compliant.
        QTest::addColumn<QVariant>("compliance");
        QTest::addColumn<bool>("tick");
        QTest::newRow("compliance") << QVariant(true) << true;
        QTest::newRow("non compliance") << QVariant(false) << false;
        QTest::newRow("null") << QVariant() << false;
    }
    void theAuditIndicatorFollowsTheChoice()
    {
        QFETCH(QVariant, compliance);
        QFETCH(bool, tick);
        const qint64 id = addRecord(sampleRecord(PolicyDoc));
        // compliance is written straight into the trace row, bypassing the windows, NULL included.
        sql(compliance.isValid() ? QStringLiteral("update trace set compliance = %1 where ID = %2")
                                       .arg(compliance.toBool() ? 1 : 0)
                                       .arg(id)
                                 : QStringLiteral("update trace set compliance = NULL where ID = %1").arg(id));
        openRegister();
        editRow(1, [&](QWidget* editor) {
            auto* option1 = field<QRadioButton>(editor, "Option1");
            auto* option2 = field<QRadioButton>(editor, "Option2");
            auto* tickButton = field<QPushButton>(editor, "Command3");
            auto* info = field<QPushButton>(editor, "Command4");
            // Option1 means compliant, and then the tick button shows; otherwise the info button
            // does.
            QCOMPARE(option1->isChecked(), tick);
            QCOMPARE(option2->isChecked(), !tick);
            QCOMPARE(tickButton->isVisible(), tick);
            QCOMPARE(info->isVisible(), !tick);
            QVERIFY(tickButton->text().isEmpty() && info->text().isEmpty());
            const QRect spot = (tick ? tickButton : info)->geometry();
            (tick ? option2 : option1)->click();
            QCOMPARE(tickButton->isVisible(), !tick);
            QCOMPARE(info->isVisible(), tick);
            QCOMPARE((tick ? info : tickButton)->geometry(), spot); // the two stand on one spot
            click(editor, "Command2");
        });
    }

    // "Electronic" asks for the file and puts its path in "Where is Stored?"; another mode empties it.
    // The add window follows typing; the edit window only a choice from the list.
    void theModeOfStorage()
    {
        // A stored record gives the edit window a row to open.
        addRecord(sampleRecord(PolicyDoc));
        const QString file = fx->path(QStringLiteral("policy.pdf"));
        openRegister();
        test::ModalAnswer add(QStringLiteral("Form5"), closing([&](QWidget* editor) {
                                  set(editor, "Text6", QStringLiteral("somewhere"));
                                  dialogs->setNextFileName(file);
                                  auto* mode = field<QComboBox>(editor, "Combo3");
                                  // keyClicks types one character at a time; the whole word opens
                                  // the open-file dialog, titled storeDialogTitle(), exactly once.
                                  mode->setFocus();
                                  QTest::keyClicks(mode, QStringLiteral("Electronic"));
                                  QCOMPARE(dialogs->calls().size(), 1);
                                  QCOMPARE(dialogs->calls().first().save, false);
                                  QCOMPARE(dialogs->calls().first().title, DocumentDetailsEditor::storeDialogTitle());
                                  // The chosen path replaces the text Text6 held.
                                  QCOMPARE(text(editor, "Text6"), file);
                                  choose(editor, "Combo3", QStringLiteral("Paper"));
                                  QCOMPARE(text(editor, "Text6"), QString());
                                  dialogs->setNextFileName(QString()); // cancelled: the file chosen last stays
                                  choose(editor, "Combo3", QStringLiteral("Electronic"));
                                  QCOMPARE(dialogs->calls().size(), 2);
                                  // The path chosen earlier comes back although Paper had emptied
                                  // the field.
                                  QCOMPARE(text(editor, "Text6"), file);
                                  click(editor, "Command2");
                              }));
        click(reg.get(), "Command2");
        QCOMPARE(add.answered(), 1);
        editRow(1, [&](QWidget* editor) {
            const int before = dialogs->calls().size();
            set(editor, "Combo3", QStringLiteral("Electronic")); // typed, not chosen
            QCOMPARE(dialogs->calls().size(), before);
            // Typing leaves the stored place as it was.
            QCOMPARE(text(editor, "Text6"), QStringLiteral("Cabinet 3"));
            dialogs->setNextFileName(file);
            choose(editor, "Combo3", QStringLiteral("Electronic"));
            QCOMPARE(dialogs->calls().size(), before + 1);
            QCOMPARE(text(editor, "Text6"), file);
            click(editor, "Command2");
        });
    }

    // Names with a quote, or in any script, are values like any other.
    void namesWithQuotesAndAnyScript()
    {
        const QString name = QStringLiteral("Política d'accès — Доступ");
        // The single quote is doubled inside the SQL literal, so the name stored has one quote,
        // like name.
        sql(QStringLiteral("insert into docu_details (docu_ID, docu_details) values ('1', 'Política d''accès — "
                           "Доступ')"));
        addRecord(sampleRecord(name));
        // Adding the record sets its document's status from the record, true, and leaves
        // compliance false.
        QCOMPARE(flagsOf(name), (Flags{ true, false }));
        openRegister();
        QCOMPARE(grid()->cellText(1, 1), name);
        editRow(1, [&](QWidget* editor) {
            choose(editor, "Combo4", QStringLiteral("ISMS mandatory documents"));
            QVERIFY(items(editor, "Combo5").contains(name));
            set(editor, "Combo5", name);
            field<QRadioButton>(editor, "Option1")->click();
            click(editor, "Command1");
        });
        // Saving as compliant sets both flags.
        QCOMPARE(flagsOf(name), (Flags{ true, true }));
        messages->setNextAnswer(QMessageBox::Ok);
        grid()->enterCell(1, 1);
        click(reg.get(), "Command4");
        // Deleting the record clears both flags of its document.
        QCOMPARE(flagsOf(name), Flags{});
        QCOMPARE(test::countRows(db(), QStringLiteral("trace")), 0);
    }

    void keysBeyondSixteenBits_data()
    {
        QTest::addColumn<qint64>("key");
        QTest::newRow("above 32767") << qint64(40000);
        QTest::newRow("above 2^32") << (qint64(1) << 32) + 5;
    }
    void keysBeyondSixteenBits()
    {
        QFETCH(qint64, key);
        // AUTOINCREMENT takes the next ID from sqlite_sequence, so seq = key − 1 gives the next
        // record key; for example 39999 gives 40000. The old entry for trace is removed first so
        // only one remains.
        sql(QStringLiteral("delete from sqlite_sequence where name = 'trace'"));
        sql(QStringLiteral("insert into sqlite_sequence (name, seq) values ('trace', %1)").arg(key - 1));
        QCOMPARE(addRecord(sampleRecord(PolicyDoc)), key);
        openRegister();
        // Column 0 must carry the full ID, beyond 16 and 32 bits.
        QCOMPARE(grid()->cellText(1, 0), QString::number(key));
        editRow(1, [&](QWidget* editor) {
            QCOMPARE(text(editor, "Combo5"), PolicyDoc);
            choose(editor, "Combo4", QStringLiteral("ISMS mandatory documents"));
            set(editor, "Combo5", PolicyDoc);
            set(editor, "Text3", QStringLiteral("Reviewed"));
            click(editor, "Command1");
        });
        // Editing and deleting must find the record by that ID.
        QCOMPARE(storedField(key, TraceRecord::Reason).toString(), QStringLiteral("Reviewed"));
        messages->setNextAnswer(QMessageBox::Ok);
        click(reg.get(), "Command4");
        QCOMPARE(test::countRows(db(), QStringLiteral("trace")), 0);
    }

    void aFailedWriteLeavesNothingHalfStored_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("add") << "add";
        QTest::newRow("edit") << "edit";
        QTest::newRow("delete") << "delete";
    }
    // The record refuses every change once its document's flags are written: the document's half of the
    // write is undone with it, and one critical message names the cause.
    void aFailedWriteLeavesNothingHalfStored()
    {
        QFETCH(QString, command);
        const qint64 id = addRecord(sampleRecord(PolicyDoc));
        setFlags(PolicyDoc, { true, true });
        // Project files never run triggers; this one is the test's own.
        QCOMPARE(sqlite3_db_config(db()->handle(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, nullptr), SQLITE_OK);
        // One trigger per kind of change aborts every insert, update and delete on trace with the
        // text the expected messages quote.
        for (const char* change : { "insert", "update", "delete" })
            sql(QStringLiteral("create trigger refuse_%1 before %1 on trace "
                               "begin select raise(abort, 'the register is locked'); end")
                    .arg(QLatin1String(change)));
        openRegister();
        // The critical message names the action and ends with the trigger's text.
        const QString expected = command == QLatin1String("delete")
            ? QStringLiteral("The record could not be deleted: the register is locked.")
            : QStringLiteral("The document details could not be saved: the register is locked.");
        bool stayedOpen = false;
        // Saves, notes whether the failed save kept the editor open, then cancels it.
        const auto saveAndCheck = [&](QWidget* editor) {
            click(editor, "Command1");
            stayedOpen = editor->isVisible();
            click(editor, "Command2");
        };
        if (command == QLatin1String("add")) {
            test::ModalAnswer add(QStringLiteral("Form5"), closing([&](QWidget* editor) {
                                      fillAll(editor, PolicyDoc, QStringLiteral("False"));
                                      saveAndCheck(editor);
                                  }));
            click(reg.get(), "Command2");
            QCOMPARE(add.answered(), 1);
        } else if (command == QLatin1String("edit")) {
            editRow(1, [&](QWidget* editor) {
                choose(editor, "Combo4", QStringLiteral("ISMS mandatory documents"));
                set(editor, "Combo5", PolicyDoc);
                set(editor, "Text3", QStringLiteral("Changed"));
                saveAndCheck(editor);
            });
        } else {
            messages->setNextAnswer(QMessageBox::Ok);
            click(reg.get(), "Command4");
            // Delete runs from the register itself, with no editor, so there is nothing to stay
            // open.
            stayedOpen = true;
        }
        QVERIFY(stayedOpen);
        // Earlier messages, such as the change-control notice or the deletion question, may come
        // first; the critical message is the last.
        const int last = static_cast<int>(messages->shown().size()) - 1;
        test::verifyMessage(*messages, last, expected, QMessageBox::Critical, QMessageBox::Ok);
        // Table, record, flags, grid and file must all be as they were before the attempt.
        QCOMPARE(test::countRows(db(), QStringLiteral("trace")), 1);
        QCOMPARE(storedField(id, TraceRecord::Reason).toString(), QStringLiteral("Approved by the board"));
        QCOMPARE(flagsOf(PolicyDoc), (Flags{ true, true }));
        QCOMPARE(grid()->rows(), 3);
        auto back = test::readBack(projectPath);
        QCOMPARE(test::countRows(back.get(), QStringLiteral("trace")), 1);
    }

    // Another project closes the editors and the register before they can act on it.
    void theWindowsCloseWithTheirProject()
    {
        addRecord(sampleRecord(PolicyDoc));
        // A second project to switch to; the session is then opened on the first again, and the
        // register works on that one.
        const QString other = fx->newProject(QStringLiteral("other.qrm"));
        store::StoreError error;
        QVERIFY(fx->session().open(projectPath, &error));
        openRegister();
        test::ModalAnswer add(QStringLiteral("Form5"), closing([&](QWidget* editor) {
                                  fillAll(editor, PolicyDoc, QStringLiteral("True"));
                                  store::StoreError switchError;
                                  // Opening the other project while the add window is up must
                                  // close it; QTRY_VERIFY runs the event loop until it does.
                                  QVERIFY(fx->session().open(other, &switchError));
                                  QTRY_VERIFY(!editor->isVisible());
                              }));
        click(reg.get(), "Command2");
        QCOMPARE(add.answered(), 1);
        // The register closes too.
        QVERIFY(!reg->isVisible());
        // The record filled in went nowhere: the project now open has no trace rows, and the first
        // file holds only the record added up front.
        QCOMPARE(test::countRows(fx->db(), QStringLiteral("trace")), 0);
        QCOMPARE(test::countRows(test::readBack(projectPath).get(), QStringLiteral("trace")), 1);
    }

    // From the main window's menu to the file and back: a record added, then audited as compliant.
    void fromTheMainWindowToTheFileAndBack()
    {
        // The whole shell, with main window, menus and project tree, on the fixture's session and
        // the scripted seams.
        shell::Workbench workbench(fx->session(), *messages, *dialogs, test::programDir());
        workbench.mainWindow().show();
        workbench.mainWindow().enableProjectCommands();
        workbench.projectTree().showModeless();
        // The image tag of the tree item whose text is exactly document, or empty when none is
        // found.
        const auto treeMark = [&](const QString& document) {
            const QList<QTreeWidgetItem*> found = workbench.projectTree().window()->treeView()->findItems(
                document, Qt::MatchExactly | Qt::MatchRecursive);
            return found.isEmpty() ? QString() : found.first()->data(0, tree::ProjectTreeWindow::ImageRole).toString();
        };
        QCOMPARE(flagsOf(PolicyDoc), Flags{});

        int steps = 0;
        test::ModalAnswer add(QStringLiteral("Form5"), closing([&](QWidget* editor) {
                                  fillAll(editor, PolicyDoc, QStringLiteral("True"));
                                  click(editor, "Command1");
                              }));
        test::ModalAnswer audit(QStringLiteral("Form6"), [&](QWidget* editor) {
            choose(editor, "Combo4", QStringLiteral("ISMS mandatory documents"));
            set(editor, "Combo5", PolicyDoc);
            field<QRadioButton>(editor, "Option1")->click();
            set(editor, "Text4", QStringLiteral("Policy signed and published"));
            click(editor, "Command1");
        });
        // The register opened from the menu is modal. Inside it the test adds, audits and closes
        // it with Command1, counting steps so that a check stopping the callback early shows.
        test::ModalAnswer registerWindow(QStringLiteral("Form4"), closing([&](QWidget* window) {
                                             auto* form4 = static_cast<TraceabilityRegister*>(window);
                                             QVERIFY(form4->isModal());
                                             click(form4, "Command2");
                                             QCOMPARE(form4->grid()->cellText(1, 1), PolicyDoc);
                                             ++steps;
                                             click(form4, "Command3");
                                             QCOMPARE(form4->grid()->cellText(1, 11), QStringLiteral("True"));
                                             ++steps;
                                             click(form4, "Command1");
                                         }));
        // trace1 opens the register and must be enabled once project commands are.
        QAction* command = workbench.mainWindow().command(QStringLiteral("trace1"));
        QVERIFY(command && command->isEnabled());
        command->trigger();
        QCOMPARE(registerWindow.answered(), 1);
        QCOMPARE(add.answered(), 1);
        QCOMPARE(audit.answered(), 1);
        QCOMPARE(steps, 2);
        // The only message is the change-control notice from Edit/Audit.
        test::verifyMessage(*messages, 0, TraceabilityRegister::changeControlMessage(), QMessageBox::Information,
                            QMessageBox::Ok);
        QCOMPARE(messages->shown().size(), 1);

        auto back = test::readBack(projectPath);
        store::Recordset record(back.get(), QStringLiteral("select * from trace "));
        QCOMPARE(record.RecordCount(), 1);
        QCOMPARE(record.text(TraceRecord::Description), PolicyDoc);
        QCOMPARE(record.Fields(TraceRecord::Compliance).toBool(), true);
        QCOMPARE(record.text(TraceRecord::AuditorRemark), QStringLiteral("Policy signed and published"));
        store::Recordset docu(back.get(), QStringLiteral("select * from docu_details where docu_details = ?"),
                              { PolicyDoc });
        QCOMPARE(docu.Fields(9).toBool(), true);
        QCOMPARE(docu.Fields(11).toBool(), true);
        // The tree marks the audited document yes and a document without a record non.
        QCOMPARE(treeMark(PolicyDoc), QStringLiteral("yes"));
        QCOMPARE(treeMark(ScopeDoc), QStringLiteral("non"));
    }
};

QTEST_MAIN(TestTraceability)
#include "TestTraceability.moc"
