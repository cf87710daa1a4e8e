/*
 * Drives the risk editor through a whole workbench that each test builds afresh over a new
 * project, with scripted message boxes, file dialogs and passphrase prompts in place of real ones.
 * Tests fill fields and press buttons by objectName, as a user would. They then check labels, the
 * grid, the shown messages and the stored rows, reading the rows either from the fixture's open
 * database or back from the project file. init must run before each test so that a project and a
 * visible editor exist, and cleanup tears the workbench down before the fixture it uses.
 */
#include "ControlSelectionCheck.h"
#include "DatabasePassword.h"
#include "FileDialogs.h"
#include "MainWindow.h"
#include "MessageBoxes.h"
#include "PassphrasePrompts.h"
#include "ProjectTree.h"
#include "ProjectTreeWindow.h"
#include "Recordset.h"
#include "ReportEngine.h"
#include "RiskEditor.h"
#include "RiskGrid.h"
#include "RiskModel.h"
#include "RiskRegister.h"
#include "TestSupport.h"
#include "Workbench.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using namespace korvane;
using namespace korvane::risk;
using namespace korvane::widgets;
using korvane::store::Recordset;

namespace
{

// One register row as a user would enter it: field objectName -> text (level lists by their item).
using Entry = QList<std::pair<const char*, QString>>;

// Sets each field in the order a user would fill the form, which is also the order in which the
// editor checks them on confirm. The levels give 3 + 2 + 2 = 7, the highest score that confirms
// without a question: asset value 3 from C 3, I 3, A 1, plus threat level 2, plus vulnerability
// level 2. Both control fields are left empty.
Entry sampleEntry(const QString& assetId)
{
    return { { "Combo18", "Information" },
             { "Text1", assetId },
             { "Combo1", "Customer database" },
             { "Combo2", "IT Manager" },
             { "Combo3", "3" },
             { "Combo4", "3" },
             { "Combo5", "1" },
             { "Combo6", "Theft" },
             { "Combo14", "2" },
             { "Combo7", "Weak locks" },
             { "Combo15", "2" },
             { "Combo19", "" },
             { "Text2", "Locked room" },
             { "Combo8", "" },
             { "Combo16", "1" },
             { "Combo17", "1" },
             { "Text4", "Q3" },
             { "Text5", "Facilities" },
             { "Text7", "reviewed" } };
}

} // namespace

// Each test slot runs between init and cleanup, so every test starts with an empty register in a
// new project and an open editor.
class TestRiskEditor : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::ProjectFixture> fx;
    // Records every box the code under test shows, and answers it with whatever setNextAnswer was
    // given last.
    std::unique_ptr<ScriptedMessageBoxes> messages;
    // The workbench gets a reference to this object and to messages, so both must outlive it.
    std::unique_ptr<ScriptedFileDialogs> dialogs;
    std::unique_ptr<shell::ScriptedPassphrasePrompts> passphrases;
    // Rebuilt in init and reset first in cleanup, before the fixture whose session it was given.
    std::unique_ptr<shell::Workbench> workbench;
    QString projectPath;
    // A guarded pointer, so it becomes null once the editor is destroyed; the cancel test waits
    // for that.
    QPointer<RiskEditor> editor;

    // Looks a widget up by objectName and type. It aborts the whole run when none is found, so a
    // renamed widget stops the tests instead of causing a null dereference.
    template <typename W> W* field(const char* name) const
    {
        W* w = editor->findChild<W*>(QLatin1String(name));
        if (!w)
            qFatal("no field %s", name);
        return w;
    }
    // Tries combo box, line edit and plain text edit in turn, then falls back to a label. A name
    // that matches none of these aborts through field.
    QString text(const char* name) const
    {
        if (auto* box = editor->findChild<QComboBox*>(QLatin1String(name)))
            return box->currentText();
        if (auto* line = editor->findChild<QLineEdit*>(QLatin1String(name)))
            return line->text();
        if (auto* edit = editor->findChild<QPlainTextEdit*>(QLatin1String(name)))
            return edit->toPlainText();
        return field<QLabel>(name)->text();
    }
    // An editable combo takes any text. A fixed-list combo selects the item whose text matches;
    // text that is not an item, such as "", gives findText -1, which leaves no item chosen. Labels
    // cannot be set: a name that is no combo or line edit must be a plain text edit, or the run
    // aborts.
    void set(const char* name, const QString& value)
    {
        if (auto* box = editor->findChild<QComboBox*>(QLatin1String(name))) {
            if (box->isEditable())
                box->setCurrentText(value);
            else
                box->setCurrentIndex(box->findText(value));
        } else if (auto* line = editor->findChild<QLineEdit*>(QLatin1String(name))) {
            line->setText(value);
        } else {
            field<QPlainTextEdit>(name)->setPlainText(value);
        }
    }
    // Fields are set in list order, and the editor reacts to each change. When a name appears
    // twice, the later value wins.
    void enter(const Entry& entry)
    {
        for (const auto& [name, value] : entry)
            set(name, value);
    }
    void click(const char* name) { field<QPushButton>(name)->click(); }
    // Counts rows through the fixture's open connection, not the file.
    int registerRows() { return test::countRows(fx->db(), QStringLiteral("master")); }
    // The master row with the asset ID, as stored in the file.
    QVariantList storedRow(const QString& assetId)
    {
        auto back = test::readBack(projectPath);
        store::Recordset rs(back.get(), QStringLiteral("select * from master where asset_id = ?"), { assetId });
        QVariantList values;
        for (int i = 0; rs.isOpen() && !rs.Eof() && i < RiskRegister::Ordinals; ++i)
            values << rs.Fields(i);
        return values;
    }
    // The tests read ordinal 4 of a control row as its selected mark and ordinal 6 as the text
    // written alongside it.
    QVariant controlField(qint64 id, int ordinal)
    {
        store::Recordset rs(fx->db(), QStringLiteral("select * from control where ID = ?"), { id });
        return rs.Fields(ordinal);
    }
    void verifyMessage(int index, const QString& text, QMessageBox::Icon icon, QMessageBox::StandardButtons buttons)
    {
        test::verifyMessage(*messages, index, text, icon, buttons);
    }
    // Emits the tree's request as the tree itself would, then takes the editor the workbench
    // opened. A failed check here marks the test failed but only returns from this helper.
    void openEditor()
    {
        Q_EMIT workbench->projectTree().riskEditorRequested();
        editor = workbench->riskEditor();
        QVERIFY(editor);
        QVERIFY(editor->isVisible());
    }

private Q_SLOTS:
    void initTestCase() { test::initTestEnvironment(); }
    // The main window is shown before the editor opens, so the editor has a visible parent.
    void init()
    {
        fx = std::make_unique<test::ProjectFixture>();
        projectPath = fx->newProject();
        messages = std::make_unique<ScriptedMessageBoxes>();
        dialogs = std::make_unique<ScriptedFileDialogs>();
        passphrases = std::make_unique<shell::ScriptedPassphrasePrompts>();
        workbench = std::make_unique<shell::Workbench>(fx->session(), *messages, *dialogs, test::programDir(),
                                                       passphrases.get());
        workbench->mainWindow().show();
        openEditor();
    }
    // The workbench goes first because it holds the fixture's session. The scripted objects are
    // replaced by the next init.
    void cleanup()
    {
        workbench.reset();
        fx.reset();
    }

    // Checks the state on opening: the Results tab is current, every list holds its table's rows
    // in table order, all scores are 0, and "&Update" is hidden behind "&Confirm".
    void opensOnTheResultsWithItsListsInTableOrder()
    {
        QCOMPARE(editor->objectName(), QStringLiteral("Form1"));
        QCOMPARE(editor->windowTitle(), QStringLiteral("Risk Assement and Treatment "));
        QCOMPARE(editor->parentWidget(), &workbench->mainWindow());
        QVERIFY(!editor->isModal());
        auto* tabs = field<QTabWidget>("SSTab1");
        QCOMPARE(tabs->count(), 3);
        QCOMPARE(tabs->tabText(0), QStringLiteral("Risk Assessment"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Risk Treatment"));
        QCOMPARE(tabs->tabText(2), QStringLiteral("Results"));
        QCOMPARE(tabs->currentIndex(), 2);

        QStringList types;
        for (int i = 0; i < field<QComboBox>("Combo18")->count(); ++i)
            types << field<QComboBox>("Combo18")->itemText(i);
        QCOMPARE(types, (QStringList{ "Information", "Physical", "Software", "Services", "Others" }));
        QStringList joined;
        // Each control row becomes "column 1:column 2"; both control lists must match these 93
        // strings one by one.
        for (store::Recordset rs(fx->db(), QStringLiteral("select * from control")); !rs.Eof(); rs.MoveNext())
            joined << rs.text(1) + QLatin1Char(':') + rs.text(2);
        QCOMPARE(joined.size(), 93);
        for (const char* name : { "Combo8", "Combo19" }) {
            auto* box = field<QComboBox>(name);
            QCOMPARE(box->count(), 93);
            for (int i = 0; i < box->count(); ++i)
                QCOMPARE(box->itemText(i), joined.at(i));
            QVERIFY(box->isEditable());
        }
        QStringList threats, vulnerabilities;
        for (store::Recordset rs(fx->db(), QStringLiteral("select * from RA")); !rs.Eof(); rs.MoveNext()) {
            threats << rs.text(0);
            vulnerabilities << rs.text(1);
        }
        for (const char* name : { "Combo6", "Combo12" }) {
            QCOMPARE(field<QComboBox>(name)->count(), threats.size());
            QCOMPARE(field<QComboBox>(name)->itemText(threats.size() - 1), threats.last());
        }
        for (const char* name : { "Combo7", "Combo13" })
            QCOMPARE(field<QComboBox>(name)->itemText(1), vulnerabilities.at(1));
        QCOMPARE(field<QComboBox>("Combo1")->count(), test::countRows(fx->db(), QStringLiteral("asset")));
        QCOMPARE(field<QComboBox>("Combo1")->toolTip(), QStringLiteral("Choose the asset "));
        QCOMPARE(field<QComboBox>("Combo6")->toolTip(), QStringLiteral("Select the threat"));
        QCOMPARE(field<QComboBox>("Combo7")->toolTip(), QStringLiteral("select the Vulnerability"));
        QCOMPARE(field<QComboBox>("Combo18")->toolTip(), QStringLiteral("Choose the asset type"));
        QCOMPARE(field<QComboBox>("Combo2")->count(), 0);
        // The ten level lists are fixed lists of 1 to 5, so set() can only pick one of these items
        // or none.
        for (const char* name : { "Combo3", "Combo4", "Combo5", "Combo14", "Combo15", "Combo9", "Combo10", "Combo11",
                                  "Combo16", "Combo17" }) {
            auto* box = field<QComboBox>(name);
            QVERIFY2(!box->isEditable(), name); // only its items
            QCOMPARE(box->count(), 5);
            QCOMPARE(box->itemText(0), QStringLiteral("1"));
        }
        for (const char* name : { "Combo9", "Combo10", "Combo11" })
            QVERIFY(!field<QComboBox>(name)->isEnabled());
        QCOMPARE(text("Combo9"), QString());
        QCOMPARE(text("Combo10"), QStringLiteral("1"));
        for (const char* name : { "Text2", "Text4", "Text5", "Text7" }) {
            QCOMPARE(field<QPlainTextEdit>(name)->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
            QCOMPARE(field<QPlainTextEdit>(name)->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        }

        QCOMPARE(text("Label21"), QStringLiteral("0"));
        QCOMPARE(text("Label27"), QStringLiteral("0"));
        QCOMPARE(text("Label33"), QStringLiteral("0"));
        QCOMPARE(text("Label20"), QStringLiteral("0"));
        QCOMPARE(field<QLabel>("Label33")->palette().color(QPalette::WindowText), QColor(0, 255, 0));
        QCOMPARE(field<QLabel>("Label20")->palette().color(QPalette::WindowText), QColor(0, 192, 0));
        QVERIFY(field<QLabel>("Label33")->font().bold());

        // "&Update" shares "&Confirm"'s parent and is hidden, so only one of the two is visible at
        // a time.
        QVERIFY(field<QPushButton>("Command3")->isVisible());
        QVERIFY(!field<QPushButton>("Command4")->isVisible());
        QCOMPARE(field<QPushButton>("Command4")->parentWidget(), field<QPushButton>("Command3")->parentWidget());
        QVERIFY(field<QPushButton>("Command5")->isEnabled());
        QVERIFY(!field<QPushButton>("Command7")->isEnabled());
        QVERIFY(field<QPushButton>("Command8")->isEnabled());
        const QList<std::pair<const char*, const char*>> captions
            = { { "Command1", "&Save" },   { "Command2", "&Save" },   { "Command3", "&Confirm" },
                { "Command4", "&Update" }, { "Command5", "D&elete" }, { "Command6", "Ca&ncel" },
                { "Command7", "Import" },  { "Command8", "Report" } };
        for (const auto& [name, caption] : captions)
            QCOMPARE(field<QPushButton>(name)->text(), QLatin1String(caption));
        // With an empty register the grid has 3 rows. Each stored row adds one from row 2 on, with
        // the asset ID in column 2, so one row gives 4 grid rows.
        QCOMPARE(editor->grid()->rows(), 3);
        QCOMPARE(editor->grid()->cellText(0, 15), QStringLiteral("Risk Treatment Plan"));
    }

    void theValueChainFollowsEveryChange_data()
    {
        QTest::addColumn<QStringList>("levels"); // C, I, A, TV, VV, MTV, MVV ("" = not chosen)
        QTest::addColumn<QString>("assetValue");
        QTest::addColumn<QString>("estimated");
        QTest::addColumn<bool>("red");
        QTest::addColumn<QString>("modified");
        // Every label reads 0 while nothing is chosen.
        QTest::newRow("nothing chosen") << QStringList{ "", "", "", "", "", "", "" } << "0"
                                        << "0" << false << "0";
        QTest::newRow("one level missing") << QStringList{ "5", "5", "", "3", "3", "1", "1" } << "0"
                                           << "6" << false << "2";
        QTest::newRow("3 + 2 + 2 is 7, green") << QStringList{ "3", "3", "1", "2", "2", "1", "2" } << "3"
                                               << "7" << false << "6";
        // 8 is the smallest estimated score shown red; 7 in the row above stays green.
        QTest::newRow("3 + 3 + 2 is 8, red") << QStringList{ "3", "3", "3", "3", "2", "2", "1" } << "3"
                                             << "8" << true << "6";
        QTest::newRow("all fives") << QStringList{ "5", "5", "5", "5", "5", "5", "5" } << "5"
                                   << "15" << true << "15";
        QTest::newRow("4 4 2") << QStringList{ "4", "4", "2", "1", "1", "1", "1" } << "4"
                               << "6" << false << "6";
    }
    void theValueChainFollowsEveryChange()
    {
        QFETCH(QStringList, levels);
        QFETCH(QString, assetValue);
        QFETCH(QString, estimated);
        QFETCH(bool, red);
        QFETCH(QString, modified);
        const char* names[] = { "Combo3", "Combo4", "Combo5", "Combo14", "Combo15", "Combo16", "Combo17" };
        for (int i = 0; i < 7; ++i)
            set(names[i], levels.at(i));
        QCOMPARE(text("Label21"), assetValue);
        QCOMPARE(text("Label27"), assetValue);
        QCOMPARE(text("Label33"), estimated);
        QCOMPARE(field<QLabel>("Label33")->palette().color(QPalette::WindowText),
                 red ? QColor(255, 0, 0) : QColor(0, 255, 0));
        QCOMPARE(text("Label20"), modified);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(text(std::array{ "Combo9", "Combo10", "Combo11" }[i]), levels.at(i));
        // The modified levels change the modified risk only.
        set("Combo16", "5");
        QCOMPARE(text("Label33"), estimated);
        QCOMPARE(text("Label24"), QStringLiteral("Very High"));
    }

    // Each level has a word label. The threat and vulnerability lists are copied one way into the
    // treatment tab: editing the copy leaves the original untouched.
    void wordsAndCopiesFollowTheirFields()
    {
        set("Combo14", "4");
        QCOMPARE(text("Label22"), QStringLiteral("High Threat "));
        set("Combo15", "2");
        QCOMPARE(text("Label23"), QStringLiteral("Secure"));
        set("Combo17", "2");
        QCOMPARE(text("Label25"), QStringLiteral(" Secure"));
        set("Combo6", "a threat typed in");
        QCOMPARE(text("Combo12"), QStringLiteral("a threat typed in"));
        set("Combo7", "a weakness");
        QCOMPARE(text("Combo13"), QStringLiteral("a weakness"));
        set("Combo12", "changed in the copy");
        QCOMPARE(text("Combo6"), QStringLiteral("a threat typed in"));
        // The recommended control's ID is its list position + 1; other texts give none.
        auto* controls = field<QComboBox>("Combo8");
        set("Combo8", controls->itemText(9));
        QCOMPARE(editor->recommendedControlId(), 10);
        set("Combo8", QStringLiteral("None"));
        QCOMPARE(editor->recommendedControlId(), 0);
    }

    // Each row names the field whose check should fail first, with the error message that check
    // shows.
    void theChecksRunInOrderWithTheirFocus_data()
    {
        QTest::addColumn<QString>("empty");
        QTest::addColumn<QString>("message");
        QTest::newRow("asset type") << "Combo18"
                                    << "Please select the Asset type";
        QTest::newRow("asset ID") << "Text1"
                                  << "Please enter the Asset ID";
        QTest::newRow("asset name") << "Combo1"
                                    << "Please enter the Asset Name";
        QTest::newRow("owner") << "Combo2"
                               << "Please choose the Asset Owner";
        QTest::newRow("threat") << "Combo6"
                                << "Please choose the Treat and its associated level";
        QTest::newRow("vulnerability") << "Combo7"
                                       << "Please choose the Vulnerability and its associated level";
    }
    // Clears the named field and every field after it in sampleEntry. Every earlier check still
    // passes, so the named field's check is the first to fail. For "owner", the asset type, ID and
    // name are filled and Combo2 is empty.
    void theChecksRunInOrderWithTheirFocus()
    {
        QFETCH(QString, empty);
        QFETCH(QString, message);
        Entry entry = sampleEntry(QStringLiteral("A1"));
        bool after = false;
        for (auto& [name, value] : entry) {
            if (QLatin1String(name) == empty)
                after = true;
            if (after) // this field and every one the later checks look at stay empty
                value.clear();
        }
        enter(entry);
        click("Command3");
        QCOMPARE(messages->shown().size(), 1);
        verifyMessage(0, message, QMessageBox::Critical, QMessageBox::Ok);
        QWidget* focused = editor->focusWidget();
        QWidget* named = editor->findChild<QWidget*>(empty);
        // Focus may land on a child of the named field, such as an editable combo's line edit, so
        // both cases are accepted.
        QVERIFY(focused == named || named->isAncestorOf(focused));
        QCOMPARE(registerRows(), 0);
    }

    void aRiskAboveSevenWithoutControlAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("No") << int(QMessageBox::No);
        QTest::newRow("Yes") << int(QMessageBox::Yes);
    }
    // Raising the threat level to 3 gives 3 + 3 + 2 = 8 with no control chosen, so confirming asks
    // first. "No" stores nothing and leaves both control fields empty. "Yes" stores "None" for
    // both controls and marks no control.
    void aRiskAboveSevenWithoutControlAsksFirst()
    {
        QFETCH(int, answer);
        Entry entry = sampleEntry(QStringLiteral("A1"));
        enter(entry);
        set("Combo14", "3"); // 3 + 3 + 2 = 8
        QCOMPARE(text("Label33"), QStringLiteral("8"));
        messages->setNextAnswer(QMessageBox::StandardButton(answer));
        click("Command3");
        verifyMessage(0, RiskEditor::needsControlQuestion(), QMessageBox::NoIcon, QMessageBox::Yes | QMessageBox::No);
        if (answer == QMessageBox::No) {
            QCOMPARE(messages->shown().size(), 1);
            QCOMPARE(registerRows(), 0);
            QCOMPARE(text("Combo8"), QString());
            QCOMPARE(text("Combo19"), QString());
            return;
        }
        const QVariantList row = storedRow(QStringLiteral("A1"));
        QCOMPARE(row.value(14).toString(), QStringLiteral("None"));
        QCOMPARE(row.value(12).toString(), QStringLiteral("None"));
        QCOMPARE(text("Combo19"), QStringLiteral("None"));
        Recordset marked(fx->db(), QStringLiteral("select * from control where status = 1"));
        QCOMPARE(marked.RecordCount(), 0);
        // The tree's reload runs the control selection check, which cannot match "None" (as often as
        // the reload runs it).
        QVERIFY(messages->shown().size() >= 2);
        for (int i = 1; i < messages->shown().size(); ++i)
            verifyMessage(i, soa::ControlSelectionCheck::unmatchedMessage(), QMessageBox::Information, QMessageBox::Ok);
    }

    // At exactly 7 no question is asked. Modified levels left unchosen are stored as 0, so the
    // modified risk in ordinal 18 is 3 + 0 + 0 = 3.
    void aRiskOfSevenAsksNothingAndLevelsNotChosenStoreZero()
    {
        Entry entry = sampleEntry(QStringLiteral("A1")); // 3 + 2 + 2 = 7
        enter(entry);
        set("Combo16", "");
        set("Combo17", "");
        click("Command3");
        QVERIFY(messages->shown().isEmpty());
        const QVariantList row = storedRow(QStringLiteral("A1"));
        QCOMPARE(row.size(), RiskRegister::Ordinals);
        // An empty recommended control is stored as empty text, while the existing control stored
        // in ordinal 12 reads "None" although Combo19 was left empty.
        QCOMPARE(row.at(14).toString(), QString()); // recommended control stored as empty text
        QCOMPARE(row.at(12).toString(), QStringLiteral("None"));
        QCOMPARE(row.at(7).toDouble(), 3.0);
        QCOMPARE(row.at(15).toDouble(), 7.0);
        QCOMPARE(row.at(16).toDouble(), 0.0);
        QCOMPARE(row.at(17).toDouble(), 0.0);
        QCOMPARE(row.at(18).toDouble(), 3.0);
        QCOMPARE(row.at(22).toString(), QStringLiteral("IT Manager"));
        QCOMPARE(row.at(21).toString(), QStringLiteral("reviewed"));
        QVERIFY(!field<QPushButton>("Command2")->isEnabled());
        QCOMPARE(editor->grid()->rows(), 4);
        QCOMPARE(editor->grid()->cellText(2, 2), QStringLiteral("A1"));
        // Confirming reloads the project tree hidden. Its node is named by the asset ID followed
        // by the asset name.
        QVERIFY(workbench->projectTree().exists()); // the tree was reloaded, created hidden
        QVERIFY(!workbench->projectTree().window()->isVisible());
        QVERIFY(workbench->projectTree().window()->node(QStringLiteral("A1Customer database")));
    }

    // A second confirm with the same asset ID is refused with a message. The fields stay as typed
    // and the control marked by the first row stays marked. Item 4 of the list is control ID 5.
    void confirmingTwiceKeepsTheEditorAndAsksForAUniqueId()
    {
        enter(sampleEntry(QStringLiteral("A1")));
        auto* controls = field<QComboBox>("Combo8");
        set("Combo8", controls->itemText(4));
        click("Command3");
        QCOMPARE(controlField(5, 4).toBool(), true);
        QVERIFY(messages->shown().isEmpty());
        click("Command3");
        QCOMPARE(messages->shown().size(), 1);
        verifyMessage(0, RiskEditor::duplicateAssetIdMessage(), QMessageBox::Critical, QMessageBox::Ok);
        QCOMPARE(registerRows(), 1);
        QCOMPARE(text("Text1"), QStringLiteral("A1"));
        QCOMPARE(text("Combo8"), controls->itemText(4));
        QCOMPARE(controlField(5, 4).toBool(), true);
        // A new asset ID is all a second row needs.
        set("Text1", QStringLiteral("A2"));
        click("Command3");
        QCOMPARE(registerRows(), 2);
        QCOMPARE(messages->shown().size(), 1);
    }

    // Item 6 is control ID 7. The refused confirm must mark it neither in the open database nor in
    // the file on disk.
    void aRefusedRowLeavesItsControlUnmarked()
    {
        enter(sampleEntry(QStringLiteral("A1")));
        click("Command3");
        set("Combo8", field<QComboBox>("Combo8")->itemText(6));
        click("Command3"); // same asset ID: refused
        verifyMessage(0, RiskEditor::duplicateAssetIdMessage(), QMessageBox::Critical, QMessageBox::Ok);
        QCOMPARE(controlField(7, 4).toBool(), false);
        auto back = test::readBack(projectPath);
        Recordset control(back.get(), QStringLiteral("select * from control where ID = ?"), { 7 });
        QCOMPARE(control.Fields(4).toBool(), false);
    }

    // A change the store cannot save is reported as failed, and nothing of it stays.
    void aFailedSaveSaysSoAndKeepsNothing()
    {
        enter(sampleEntry(QStringLiteral("A1")));
        click("Command3");
        // Picks the first register row, which turns "&Confirm" into "&Update".
        editor->grid()->enterCell(2, 2);
        set("Combo8", field<QComboBox>("Combo8")->itemText(3));
        set("Text1", QStringLiteral("A1-renamed"));
        QVERIFY(QDir(fx->dir.path()).removeRecursively()); // the folder is gone: no save can succeed
        click("Command4");
        QCOMPARE(messages->shown().size(), 1);
        const auto& failure = messages->shown().first();
        QCOMPARE(failure.icon, QMessageBox::Critical);
        QCOMPARE(failure.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY2(failure.text.startsWith(QStringLiteral("The risk could not be updated: ")), qPrintable(failure.text));
        QVERIFY(!failure.text.contains(QLatin1Char('\n')));
        QCOMPARE(RiskRegister::row(fx->db(), editor->grid()->pickedRowId())->at(2).toString(), QStringLiteral("A1"));
        QCOMPARE(controlField(4, 4).toBool(), false);
        click("Command5");
        QCOMPARE(messages->shown().size(), 2);
        QVERIFY(messages->shown().at(1).text.startsWith(QStringLiteral("The risk could not be deleted: ")));
        QCOMPARE(registerRows(), 1);
        QCOMPARE(editor->grid()->cellText(2, 2), QStringLiteral("A1"));
    }

    // Picking a register cell loads that row into every field and redoes the score labels,
    // replacing whatever was typed. B2 scores asset value 3 + threat 2 + vulnerability 4 = 9 (red)
    // and modified 3 + 1 + 2 = 6. Its control is item 2, so the ID is 3.
    void pickingACellLoadsItsRowAndTheEmptyRowLoadsNothing()
    {
        enter(sampleEntry(QStringLiteral("A1")));
        click("Command3");
        Entry second = sampleEntry(QStringLiteral("B2"));
        // Appended after the sample values, so each of these overrides the earlier one because
        // enter sets fields in order.
        second.append({ { "Combo18", "Our own type" },
                        { "Combo3", "5" },
                        { "Combo15", "4" },
                        { "Combo17", "2" },
                        { "Text7", "two\nlines" },
                        { "Combo8", field<QComboBox>("Combo8")->itemText(2) } });
        enter(second);
        click("Command3");
        QCOMPARE(editor->grid()->rows(), 5);
        // Typed but not confirmed, so a later pick must replace it.
        enter(sampleEntry(QStringLiteral("scratch")));

        editor->grid()->enterCell(3, 5);
        QVERIFY(field<QPushButton>("Command4")->isVisible());
        QVERIFY(field<QPushButton>("Command5")->isEnabled());
        QCOMPARE(text("Combo18"), QStringLiteral("Our own type"));
        QCOMPARE(text("Text1"), QStringLiteral("B2"));
        QCOMPARE(text("Combo3"), QStringLiteral("5"));
        QCOMPARE(text("Combo9"), QStringLiteral("5"));
        QCOMPARE(text("Label21"), QStringLiteral("3"));
        QCOMPARE(text("Label27"), QStringLiteral("3"));
        QCOMPARE(text("Label23"), QStringLiteral("Weak"));
        QCOMPARE(text("Label33"), QStringLiteral("9"));
        QCOMPARE(field<QLabel>("Label33")->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QCOMPARE(text("Label20"), QStringLiteral("6"));
        QCOMPARE(text("Label25"), QStringLiteral(" Secure"));
        QCOMPARE(text("Combo12"), QStringLiteral("Theft"));
        QCOMPARE(text("Text7"), QStringLiteral("two\nlines"));
        QCOMPARE(text("Combo2"), QStringLiteral("IT Manager"));
        QCOMPARE(editor->recommendedControlId(), 3);

        // The row below the register has no R_ID: nothing is loaded.
        editor->grid()->enterCell(4, 2);
        QCOMPARE(text("Text1"), QStringLiteral("B2"));
        QVERIFY(field<QPushButton>("Command4")->isVisible());
    }

    // Values that are no item of their list load without being lost.
    void anUntouchedUpdateWritesBackWhatWasStored()
    {
        const char* sql = "INSERT INTO master (ID, asset_type, asset_id, asset_name, confidentiality, integrity, "
                          "availability, asset_value, threat, threat_value, vulnerability, existing_control, "
                          "recommended_control, existing_risk_value, modified_threat_value, owner) VALUES "
                          "(40000, 'Physical', 'O''Brien''s', 'Server', 0, 7, 2.5, 0, 'Fire', 3, 'Dust', 'None', "
                          "NULL, 3, NULL, 'Ops')";
        QCOMPARE(sqlite3_exec(fx->db()->handle(), sql, nullptr, nullptr, nullptr), SQLITE_OK);
        // Refreshes the grid so that the inserted row appears at row 2.
        editor->addtogrid();
        const QVariantList before = RiskRegister::row(fx->db(), 40000).value();
        editor->grid()->enterCell(2, 1);
        QCOMPARE(text("Text1"), QStringLiteral("O'Brien's"));
        QCOMPARE(text("Combo3"), QString()); // level 0: no choice
        QCOMPARE(text("Combo4"), QString()); // 7: no item either
        click("Command4");
        QVERIFY2(messages->shown().isEmpty(), qPrintable(messages->shown().value(0).text));
        QCOMPARE(RiskRegister::row(fx->db(), 40000).value(), before);
        QVERIFY(!field<QPushButton>("Command4")->isVisible());
        // A level chosen now is written as chosen.
        editor->grid()->enterCell(2, 1);
        set("Combo4", "4");
        click("Command4");
        QCOMPARE(RiskRegister::row(fx->db(), 40000)->at(5).toDouble(), 4.0);
        QCOMPARE(RiskRegister::row(fx->db(), 40000)->at(6).toDouble(), 2.5);
    }

    // Updating the second row to the first row's asset ID is refused and keeps the editor in
    // update mode. A new ID then replaces A2 with A3 on the same row.
    void anUpdateToAnotherRowsAssetIdIsRefusedAndSaysSo()
    {
        enter(sampleEntry(QStringLiteral("A1")));
        click("Command3");
        set("Text1", QStringLiteral("A2"));
        click("Command3");
        editor->grid()->enterCell(3, 2);
        set("Text1", QStringLiteral("A1"));
        click("Command4");
        verifyMessage(0, RiskEditor::duplicateAssetIdMessage(), QMessageBox::Critical, QMessageBox::Ok);
        QCOMPARE(storedRow(QStringLiteral("A2")).size(), RiskRegister::Ordinals);
        QVERIFY(field<QPushButton>("Command4")->isVisible()); // can be corrected and tried again
        set("Text1", QStringLiteral("A3"));
        click("Command4");
        QCOMPARE(storedRow(QStringLiteral("A3")).size(), RiskRegister::Ordinals);
        QVERIFY(storedRow(QStringLiteral("A2")).isEmpty());
    }

    // The picked row went from the register behind the editor's back: "&Update" and "D&elete" say so,
    // write nothing, and the grid shows the register as it is.
    void aWriteThatFindsNoRowSaysSo_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("what");
        QTest::newRow("update") << "Command4"
                                << "updated";
        QTest::newRow("delete") << "Command5"
                                << "deleted";
    }
    // The second row is deleted through a separate recordset after it was picked. Both buttons
    // must then report the missing row and reload the grid. Row 3 becomes empty and the pick is
    // cleared, while A1 is untouched.
    void aWriteThatFindsNoRowSaysSo()
    {
        QFETCH(QString, button);
        QFETCH(QString, what);
        enter(sampleEntry(QStringLiteral("A1")));
        click("Command3");
        set("Text1", QStringLiteral("A2"));
        click("Command3");
        editor->grid()->enterCell(3, 2);
        store::Recordset gone(fx->db(), QStringLiteral("select * from master where asset_id = ?"),
                              { QStringLiteral("A2") });
        QVERIFY(gone.Delete());
        click(qPrintable(button));
        QCOMPARE(messages->shown().size(), 1);
        verifyMessage(0, RiskEditor::noSuchRowMessage(what), QMessageBox::Critical, QMessageBox::Ok);
        QCOMPARE(RiskEditor::noSuchRowMessage(what),
                 QStringLiteral("The risk could not be %1: the row picked in the grid is no longer in the register.")
                     .arg(what));
        QCOMPARE(registerRows(), 1);
        QCOMPARE(storedRow(QStringLiteral("A1")).size(), RiskRegister::Ordinals);
        QCOMPARE(editor->grid()->cellText(2, 2), QStringLiteral("A1"));
        QVERIFY(editor->grid()->cellText(3, 2).isEmpty());
        QVERIFY(!editor->grid()->hasPick());
    }

    // Confirming marks control 1 and the check writes the owner beside it. Updating to control 2
    // marks it, and the check that runs after the tree reloads rebuilds the marks, so control 1 is
    // no longer marked.
    void anUpdateMarksTheNewControlAndTheCheckThenRebuildsTheMarks()
    {
        enter(sampleEntry(QStringLiteral("A1")));
        auto* controls = field<QComboBox>("Combo8");
        set("Combo8", controls->itemText(0));
        click("Command3");
        QCOMPARE(controlField(1, 4).toBool(), true);
        QCOMPARE(controlField(1, 6).toString(), QStringLiteral("IT Manager")); // the check writes the owner
        editor->grid()->enterCell(2, 3);
        set("Combo8", controls->itemText(1));
        click("Command4");
        QCOMPARE(controlField(2, 4).toBool(), true);
        QCOMPARE(controlField(1, 4).toBool(), false);
    }

    // Before the tree's check rebuilds the marks, an update marks its new control and leaves the old.
    void theRegistersWritesMarkButNeverUnmark()
    {
        QVariantList values(RiskRegister::Ordinals);
        values[1] = QStringLiteral("Physical");
        values[2] = QStringLiteral("R1");
        values[21] = QStringLiteral("first remarks");
        auto added = RiskRegister::add(fx->db(), values, 11, QStringLiteral("first remarks"));
        QCOMPARE(int(added.outcome), int(RiskRegister::Outcome::Stored));
        QVERIFY(added.id > 0);
        QCOMPARE(controlField(11, 4).toBool(), true);
        QCOMPARE(controlField(11, 6).toString(), QStringLiteral("first remarks"));
        auto updated = RiskRegister::update(fx->db(), added.id, values, 12, QStringLiteral("second"));
        QCOMPARE(int(updated.outcome), int(RiskRegister::Outcome::Stored));
        QCOMPARE(controlField(11, 4).toBool(), true);
        QCOMPARE(controlField(12, 4).toBool(), true);
        QCOMPARE(int(RiskRegister::update(fx->db(), 999999, values, 13, {}).outcome),
                 int(RiskRegister::Outcome::NoSuchRow));
        QCOMPARE(controlField(13, 4).toBool(), false);
        QCOMPARE(int(RiskRegister::remove(fx->db(), 999999).outcome), int(RiskRegister::Outcome::NoSuchRow));
        QCOMPARE(int(RiskRegister::remove(fx->db(), added.id).outcome), int(RiskRegister::Outcome::Stored));
        QVERIFY(!RiskRegister::row(fx->db(), added.id));
    }

    // Three stored rows give 6 grid rows. Delete acts only after a cell is picked and disables
    // itself again afterwards. The rows below move up: A3 moves from row 4 to row 3.
    void deleteActsOnThePickedRowOnly()
    {
        for (const char* id : { "A1", "A2", "A3" }) {
            enter(sampleEntry(QLatin1String(id)));
            click("Command3");
        }
        QCOMPARE(editor->grid()->rows(), 6);
        // Nothing picked yet: nothing is deleted.
        click("Command5");
        QCOMPARE(registerRows(), 3);
        QVERIFY(!field<QPushButton>("Command5")->isEnabled());

        editor->grid()->enterCell(3, 4);
        QVERIFY(field<QPushButton>("Command5")->isEnabled());
        click("Command5");
        QVERIFY(messages->shown().isEmpty());
        QVERIFY(!field<QPushButton>("Command5")->isEnabled());
        QCOMPARE(registerRows(), 2);
        QVERIFY(storedRow(QStringLiteral("A2")).isEmpty());
        QCOMPARE(editor->grid()->cellText(3, 2), QStringLiteral("A3"));
        QCOMPARE(editor->grid()->cellText(3, 0), QStringLiteral("1"));
        QCOMPARE(text("Text1"), QStringLiteral("A2")); // the fields keep their contents
    }

    // "Report" emits one request carrying the template under the program folder, the open project,
    // the current database password, preview with outline and whole page off, and a maximised
    // window. After waiting for the engine to go idle, "Ca&ncel" destroys the editor and shows the
    // tree non-modal.
    void cancelBringsTheTreeBackAndReportAsksForTheRegisterReport()
    {
        QSignalSpy report(editor.data(), &RiskEditor::reportRequested);
        QSignalSpy sent(&workbench->reportEngine(), &reports::ReportEngine::requested);
        click("Command8");
        QCOMPARE(report.count(), 1);
        QCOMPARE(sent.count(), 1);
        const auto request = sent.first().first().value<reports::ReportRequest>();
        QCOMPARE(request.templatePath, QDir(test::programDir()).filePath(QStringLiteral("bin/nea.cat")));
        QCOMPARE(request.projectPath, fx->session().projectPath());
        QVERIFY(!request.projectPath.isEmpty());
        // Compared without QCOMPARE, which would print the password when they differ.
        QVERIFY2(request.password == store::DatabasePassword::current(), "the request holds the database password");
        QVERIFY(request.previewOptions.has_value());
        QVERIFY(!request.previewOptions->outline);
        QVERIFY(!request.previewOptions->wholePage);
        QVERIFY(request.windowState == reports::ReportRequest::WindowState::Maximised);
        QTRY_VERIFY(!workbench->reportEngine().isBusy());
        click("Command6");
        QTRY_VERIFY(!editor);
        QVERIFY(workbench->projectTree().exists());
        auto* tree = workbench->projectTree().window();
        QVERIFY(tree->isVisible());
        QCOMPARE(tree->windowModality(), Qt::NonModal);
    }

    // The whole road from the main window: a new project, the tree, "&Add", a row, and the file.
    void aRiskEnteredFromTheMainWindowIsInTheFile()
    {
        // The workbench goes before the fixture is replaced, since it holds the old fixture's
        // session.
        workbench.reset();
        fx = std::make_unique<test::ProjectFixture>();
        workbench = std::make_unique<shell::Workbench>(fx->session(), *messages, *dialogs, test::programDir(),
                                                       passphrases.get());
        auto& main = workbench->mainWindow();
        main.show();
        const QString path = fx->path(QStringLiteral("register.qrm"));
        // New Project asks for the organisation; "&Save" stores it and shows the tree.
        test::ModalAnswer organisation(QStringLiteral("Form2"), [](QWidget* form) {
            form->findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(QStringLiteral("Acme Ltd"));
            form->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        });
        dialogs->setNextFileName(path);
        main.command(QStringLiteral("Np"))->trigger();
        QCOMPARE(organisation.answered(), 1);
        QVERIFY(main.command(QStringLiteral("EP"))->isEnabled());
        auto* tree = workbench->projectTree().window();
        QVERIFY(tree->isVisible());
        QCOMPARE(tree->windowModality(), Qt::NonModal);
        tree->findChild<QAction*>(QStringLiteral("Add"))->trigger(); // the tree closes, the editor opens
        QTRY_VERIFY(!workbench->projectTree().exists());
        editor = workbench->riskEditor();
        QVERIFY(editor);
        QVERIFY(editor->isVisible());
        enter(sampleEntry(QStringLiteral("E2E-1")));
        click("Command3");
        editor->close();
        workbench.reset();
        // Releases the session so that the file can be opened again below and read from disk.
        fx->session().release();

        store::ProjectSession reopened;
        QVERIFY(reopened.open(path, nullptr));
        Recordset rs(reopened.database(), QStringLiteral("select * from master where asset_id = ?"),
                     { QStringLiteral("E2E-1") });
        QCOMPARE(rs.RecordCount(), 1);
        QCOMPARE(rs.text(8), QStringLiteral("Theft"));
        Recordset org(reopened.database(), QStringLiteral("select * from org_add "));
        QCOMPARE(org.text(1), QStringLiteral("Acme Ltd"));
    }
};

// Builds the application and runs every private slot as a test. The moc include is needed because
// this Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestRiskEditor)
#include "TestRiskEditor.moc"
