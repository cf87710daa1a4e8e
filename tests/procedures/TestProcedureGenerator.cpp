/*
 * Tests the procedure generator window on a real project file made by a fixture, driving its combo
 * boxes, text boxes and buttons through their object names. Each test function gets a fresh
 * fixture, project and scripted message boxes from init(). The window is built by open() and
 * destroyed before the fixture in cleanup(). Every message the window raises is recorded by the
 * message boxes object, which also supplies the answer set with setNextAnswer. Kept state is
 * checked by reopening the project path with test::readBack, so a result counts only once it has
 * reached the file.
 */
#include "MessageBoxes.h"
#include "ProcedureGenerator.h"
#include "ProcedureStore.h"
#include "Recordset.h"
#include "TestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <sqlite3.h>

using namespace korvane;
using procedures::ProcedureGenerator;
using procedures::ProcedureStore;
using procedures::ProcedureTexts;

namespace
{

// Type chosen in Combo2 in most tests; AuditProcedure is a description the fixture's new project
// lists under it, as the keeping test checks before relying on it.
const QString ProceduresType = QStringLiteral("Procedures");
const QString AuditProcedure = QStringLiteral("Internal audit procedure");

// Five texts in the order of Text1 to Text5. The fourth holds a line break and the fifth ends in
// two blanks, so comparing them after a save shows the texts are kept exactly, with no trimming.
const ProcedureTexts Sample
    = { QStringLiteral("To plan and run internal audits."), QStringLiteral("Every process of the ISMS."),
        QStringLiteral("ISO/IEC 27001 clause 9.2"), QStringLiteral("The ISMS manager plans;\nthe auditors report."),
        QStringLiteral("1. Plan\n2. Audit\n3. Report  ") };

} // namespace

// The procedure generator on a real project file, driven through its controls.
class TestProcedureGenerator : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::ProjectFixture> fx;
    // The window is given a reference to *messages, so the window must be destroyed before this
    // object is replaced.
    std::unique_ptr<widgets::ScriptedMessageBoxes> messages;
    std::unique_ptr<ProcedureGenerator> window;
    QString projectPath;

    // findChild returns nullptr when no child has that name; these helpers use the result
    // directly.
    store::ProjectDatabase* db() { return fx->db(); }
    QComboBox* list(const char* name) { return window->findChild<QComboBox*>(QLatin1String(name)); }
    // Text boxes are numbered from 1, so n runs 1 to 5 while ProcedureTexts indexes 0 to 4.
    QPlainTextEdit* text(int n) { return window->findChild<QPlainTextEdit*>(QStringLiteral("Text%1").arg(n)); }
    void click(const char* name) { window->findChild<QPushButton*>(QLatin1String(name))->click(); }
    // Each call builds a new window from the fixture's session, replacing any earlier one, so
    // tables are edited before open() when the window must see the change.
    void open()
    {
        window = std::make_unique<ProcedureGenerator>(fx->session(), *messages);
        window->show();
    }
    // Reads Text1 to Text5 into positions 0 to 4; comparing with ProcedureTexts{} checks that all
    // five are empty.
    ProcedureTexts shown()
    {
        ProcedureTexts texts;
        for (int i = 0; i < 5; ++i)
            texts[static_cast<size_t>(i)] = text(i + 1)->toPlainText();
        return texts;
    }
    void enterTexts(const ProcedureTexts& texts)
    {
        for (int i = 0; i < 5; ++i)
            text(i + 1)->setPlainText(texts[static_cast<size_t>(i)]);
    }
    QStringList descriptions()
    {
        QStringList items;
        for (int i = 0; i < list("Combo1")->count(); ++i)
            items << list("Combo1")->itemText(i);
        return items;
    }
    // The procedure of name as the file holds it.
    std::optional<ProcedureTexts> stored(const QString& name)
    {
        auto back = test::readBack(projectPath);
        return ProcedureStore::procedure(back.get(), name);
    }
    // Table and column are placed into the SQL text and the value is bound as a parameter, so the
    // value may hold quotes or any script.
    int storedCount(const QString& table, const QString& column, const QString& value)
    {
        auto back = test::readBack(projectPath);
        store::Recordset rs(back.get(), QStringLiteral("select * from %1 where %2 = ?").arg(table, column), { value });
        return rs.RecordCount();
    }
    // Requires exactly one message with this text, icon and a lone Ok button, then clears the
    // record so the next step starts with none.
    void verifyOnlyMessage(const QString& message, QMessageBox::Icon icon = QMessageBox::Information)
    {
        QCOMPARE(messages->shown().size(), 1);
        test::verifyMessage(*messages, 0, message, icon, QMessageBox::Ok);
        messages->clear();
    }

private Q_SLOTS:
    void initTestCase() { test::initTestEnvironment(); }
    // Runs before every test function and every data row, so no test sees another's project or
    // messages.
    void init()
    {
        fx = std::make_unique<test::ProjectFixture>();
        projectPath = fx->newProject();
        messages = std::make_unique<widgets::ScriptedMessageBoxes>();
    }
    // Window first, since it holds the fixture's session and the messages reference.
    void cleanup()
    {
        window.reset();
        fx.reset();
    }

    void theWindowLooksAsItShould()
    {
        open();
        QCOMPARE(window->objectName(), QStringLiteral("Form11"));
        QCOMPARE(window->windowTitle(), QStringLiteral("Procedure Generator"));
        QCOMPARE(list("Combo2")->count(), 5);
        QCOMPARE(list("Combo2")->currentText(), QString());
        QCOMPARE(list("Combo1")->count(), 0);
        // Both combo boxes use the same base colour that the five text boxes use below.
        for (QWidget* field : { static_cast<QWidget*>(list("Combo1")), static_cast<QWidget*>(list("Combo2")) })
            QCOMPARE(field->palette().color(QPalette::Base), QColor(255, 255, 128));
        for (int n = 1; n <= 5; ++n) {
            QCOMPARE(text(n)->palette().color(QPalette::Base), QColor(255, 255, 128));
            QCOMPARE(text(n)->palette().color(QPalette::Text), QColor(0, 0, 128));
        }
        const QStringList captions{ "Document Type",       "Description:",      "Purpose:", "Scope:",
                                    "Refrence documents:", "Responsibilities:", "Details:" };
        for (int n = 1; n <= captions.size(); ++n) {
            auto* label = window->findChild<QLabel*>(QStringLiteral("Label%1").arg(n));
            QCOMPARE(label->text(), captions[n - 1]);
            QVERIFY(label->font().bold());
            QCOMPARE(label->font().pointSizeF(), 9.75);
        }
        // Buttons are listed in their expected top-to-bottom order with their captions as the
        // window shows them.
        const QStringList buttons{ "Command4", "Command1", "Command3", "Command2" };
        const QStringList texts{ "C&anel", "&Update", "&Delete", "&Print" };
        // Starting at -1 lets the first button sit at y 0; each later button must be strictly
        // lower than the one before.
        int top = -1;
        for (int i = 0; i < buttons.size(); ++i) {
            auto* button = window->findChild<QPushButton*>(buttons[i]);
            QCOMPARE(button->text(), texts[i]);
            QVERIFY(!button->icon().isNull());
            QVERIFY(button->y() > top); // down the right side, in this order
            top = button->y();
        }
    }

    // An empty procedures table: every document shows empty texts; the first "&Update" adds its row,
    // and the texts come back exactly as they were typed, however often they are saved unchanged.
    void keepingAProcedure()
    {
        // Empties procedures1 on the fixture's connection before the window opens, so the audit
        // procedure starts with no kept texts.
        QCOMPARE(sqlite3_exec(db()->handle(), "delete from procedures1", nullptr, nullptr, nullptr), SQLITE_OK);
        open();
        list("Combo2")->setCurrentText(ProceduresType);
        QVERIFY(descriptions().contains(AuditProcedure));
        // Choosing a type fills the name list but chooses no name.
        QCOMPARE(list("Combo1")->currentText(), QString());
        list("Combo1")->setCurrentText(AuditProcedure);
        QCOMPARE(shown(), ProcedureTexts{});
        enterTexts(Sample);
        // Command1 is "&Update".
        click("Command1");
        verifyOnlyMessage(QStringLiteral(" The Document saved"));
        // After a save the texts and the chosen name are cleared.
        QCOMPARE(shown(), ProcedureTexts{});
        QCOMPARE(list("Combo1")->currentText(), QString());
        QCOMPARE(stored(AuditProcedure), Sample);
        // Two more saves of unchanged texts; the row count checked afterwards stays 1, so an
        // update replaces the row rather than adding one.
        for (int round = 0; round < 2; ++round) {
            list("Combo1")->setCurrentText(AuditProcedure);
            QCOMPARE(shown(), Sample);
            click("Command1");
            verifyOnlyMessage(QStringLiteral(" The Document saved"));
        }
        QCOMPARE(stored(AuditProcedure), Sample);
        QCOMPARE(storedCount(QStringLiteral("procedures1"), QStringLiteral("description"), AuditProcedure), 1);
        // Changing the type or the name drops what was typed and not kept.
        list("Combo1")->setCurrentText(AuditProcedure);
        text(1)->setPlainText(QStringLiteral("not kept"));
        // Switching the type clears the texts without keeping the edit.
        list("Combo2")->setCurrentText(QStringLiteral("Policies"));
        QCOMPARE(shown(), ProcedureTexts{});
    }

    void aNameNotListedBecomesADocument_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("a new name") << "Supplier review procedure";
        // A listed name in other letter case counts as not listed: it becomes a document of its
        // own, and the listed one keeps its single row.
        QTest::newRow("a listed name in other letter case") << "internal audit procedure";
        QTest::newRow("a quote, and other scripts") << "Política d'accès — Доступ";
    }
    void aNameNotListedBecomesADocument()
    {
        QFETCH(QString, name);
        open();
        // Created before the save, so only the one new document is counted.
        QSignalSpy documentsChanged(window.get(), &ProcedureGenerator::documentsChanged);
        list("Combo2")->setCurrentText(ProceduresType);
        list("Combo1")->setCurrentText(name);
        QCOMPARE(shown(), ProcedureTexts{});
        enterTexts(Sample);
        click("Command1");
        verifyOnlyMessage(QStringLiteral(" The Document saved"));
        QCOMPARE(documentsChanged.size(), 1);
        QVERIFY(descriptions().contains(name));
        QCOMPARE(stored(name), Sample);
        auto back = test::readBack(projectPath);
        store::Recordset document(back.get(), QStringLiteral("select * from docu_details where docu_details = ?"),
                                  { name });
        QCOMPARE(document.RecordCount(), 1);
        QCOMPARE(document.text(0), QStringLiteral("3"));
        // The listed name still has exactly one docu_details row, so the new document did not
        // replace it.
        QCOMPARE(storedCount(QStringLiteral("docu_details"), QStringLiteral("docu_details"), AuditProcedure), 1);
    }

    void anUpdateWithoutANameOrTypeIsRefused_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("no name") << ProceduresType << "" << ProcedureGenerator::noNameMessage();
        // Blanks count as no name.
        QTest::newRow("blanks for a name") << ProceduresType << "   " << ProcedureGenerator::noNameMessage();
        // A new name needs a type from Combo2's list; text that is not in that list counts as no
        // type.
        QTest::newRow("a new name, no type chosen") << ""
                                                    << "Brand new document" << ProcedureGenerator::noTypeMessage();
        QTest::newRow("a new name, a type that is none") << "Nonsense"
                                                         << "Brand new document" << ProcedureGenerator::noTypeMessage();
    }
    void anUpdateWithoutANameOrTypeIsRefused()
    {
        QFETCH(QString, type);
        QFETCH(QString, name);
        QFETCH(QString, message);
        // Row counts on the open connection before the attempt, compared after it to show nothing
        // was written.
        const int documents = test::countRows(db(), QStringLiteral("docu_details"));
        const int procedures = test::countRows(db(), QStringLiteral("procedures1"));
        open();
        list("Combo2")->setCurrentText(type);
        list("Combo1")->setCurrentText(name);
        enterTexts(Sample);
        click("Command1");
        verifyOnlyMessage(message);
        QCOMPARE(test::countRows(db(), QStringLiteral("docu_details")), documents);
        QCOMPARE(test::countRows(db(), QStringLiteral("procedures1")), procedures);
        // A refused update leaves the typed texts in place.
        QCOMPARE(shown(), Sample); // nothing typed is lost
    }

    // A known document needs no type: its procedure is kept whatever type is shown.
    void aKnownDocumentIsKeptWithoutAType()
    {
        // No type is chosen here: Combo2 shows empty text at opening.
        open();
        list("Combo1")->setCurrentText(AuditProcedure);
        enterTexts(Sample);
        click("Command1");
        verifyOnlyMessage(QStringLiteral(" The Document saved"));
        QCOMPARE(stored(AuditProcedure), Sample);
    }

    void deletingAsksFirst_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("deleted");
        // With no name the question is still asked, and nothing is deleted even on Yes.
        QTest::newRow("no name, Yes") << "" << int(QMessageBox::Yes) << false;
        QTest::newRow("no name, No") << "" << int(QMessageBox::No) << false;
        QTest::newRow("a kept procedure, No") << AuditProcedure << int(QMessageBox::No) << false;
        QTest::newRow("a kept procedure, Yes") << AuditProcedure << int(QMessageBox::Yes) << true;
    }
    void deletingAsksFirst()
    {
        QFETCH(QString, name);
        QFETCH(int, answer);
        QFETCH(bool, deleted);
        // Keeps the procedure through ProcedureStore directly, so a row exists before the window
        // opens.
        QCOMPARE(ProcedureStore::save(db(), AuditProcedure, 3, Sample).outcome, ProcedureStore::Outcome::Stored);
        open();
        list("Combo2")->setCurrentText(ProceduresType);
        list("Combo1")->setCurrentText(name);
        // The answer must be set before the click that asks the question.
        messages->setNextAnswer(QMessageBox::StandardButton(answer));
        click("Command3");
        test::verifyMessage(*messages, 0, QStringLiteral("Are You sure?"), QMessageBox::Question,
                            QMessageBox::Yes | QMessageBox::No);
        // Only Yes on a kept procedure adds a second message, the confirmation.
        QCOMPARE(messages->shown().size(), deleted ? 2 : 1);
        QCOMPARE(stored(AuditProcedure).has_value(), !deleted);
        if (!deleted)
            return;
        test::verifyMessage(*messages, 1, QStringLiteral(" The Document deleted"), QMessageBox::Information,
                            QMessageBox::Ok);
        QCOMPARE(shown(), ProcedureTexts{});
        QCOMPARE(list("Combo1")->currentText(), AuditProcedure); // the name stays, and so does the document
        QVERIFY(descriptions().contains(AuditProcedure));
        // Chosen again it has no texts; "&Update" writes a new row.
        list("Combo1")->setCurrentText(QString());
        list("Combo1")->setCurrentText(AuditProcedure);
        QCOMPARE(shown(), ProcedureTexts{});
        text(1)->setPlainText(QStringLiteral("Again"));
        click("Command1");
        // After the delete the store holds no row, so this update writes a new one; at(0) is the
        // first text.
        QCOMPARE(stored(AuditProcedure)->at(0), QStringLiteral("Again"));
    }

    // The new document and its procedure are one change: a procedure the store refuses leaves no
    // document behind, and one critical message names the cause.
    void aRefusedUpdateLeavesNoDocumentBehind()
    {
        // Triggers are enabled on the fixture's connection, and this trigger aborts every insert
        // into procedures1 with the text the critical message must quote.
        QCOMPARE(sqlite3_db_config(db()->handle(), SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db()->handle(),
                              "create trigger refuse before insert on procedures1 "
                              "begin select raise(abort, 'procedures are locked'); end",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        const int documents = test::countRows(db(), QStringLiteral("docu_details"));
        open();
        list("Combo2")->setCurrentText(ProceduresType);
        list("Combo1")->setCurrentText(QStringLiteral("Supplier review procedure"));
        enterTexts(Sample);
        click("Command1");
        verifyOnlyMessage(QStringLiteral("The document could not be saved: procedures are locked."),
                          QMessageBox::Critical);
        // The docu_details count is unchanged, so the new document was undone together with the
        // refused procedure.
        QCOMPARE(test::countRows(db(), QStringLiteral("docu_details")), documents);
        QCOMPARE(shown(), Sample);
    }

    void theWindowClosesWithItsProject()
    {
        open();
        // Opening another project through the fixture must hide the window.
        const QString other = fx->newProject(QStringLiteral("other.qrm"));
        QVERIFY(!window->isVisible());
        Q_UNUSED(other);
    }
};

// QTEST_MAIN supplies main(); the moc include is needed because the test class is declared in this
// file with Q_OBJECT.
QTEST_MAIN(TestProcedureGenerator)
#include "TestProcedureGenerator.moc"
