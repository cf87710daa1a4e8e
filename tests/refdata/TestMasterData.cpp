/*
 * Tests the master data window, which lists assets and threat–vulnerability pairs and adds new
 * ones, on a fresh project file per test function. Controls are found by object name with field(),
 * which stops the run when a name is missing. Expected lists are read from the tables themselves:
 * asset names from column 0 of asset, and threats and vulnerabilities from columns 0 and 1 of RA,
 * in store order. Writes are checked twice: rows() counts on the fixture's open connection, while
 * storedRows() and lastStoredRow() reopen the file, so a save passes only once it has reached the
 * file.
 */
#include "MasterDataWindow.h"
#include "MessageBoxes.h"
#include "Recordset.h"
#include "TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <sqlite3.h>

using namespace korvane;
using korvane::refdata::MasterDataWindow;
using korvane::store::Recordset;
using korvane::widgets::ScriptedMessageBoxes;

namespace
{

// One column of a table, row by row in store order.
QStringList column(store::ProjectDatabase* db, const QString& table, int ordinal)
{
    // select * makes ordinal the column's position; the loop yields an empty list when the
    // recordset does not open or has no rows.
    QStringList values;
    for (Recordset rs(db, QStringLiteral("select * from ") + table); rs.isOpen() && !rs.Eof(); rs.MoveNext())
        values << rs.text(ordinal);
    return values;
}

// The six caption labels; each test row names which of them must be visible, and every other one
// must be hidden.
const char* const Captions[] = { "asset1", "threat1", "vulner", "asset2", "threat2", "vunle2" };

} // namespace

class TestMasterData : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::ProjectFixture> fx;
    // The window is given a reference to *messages, so cleanup destroys the window before anything
    // it uses.
    std::unique_ptr<ScriptedMessageBoxes> messages;
    std::unique_ptr<MasterDataWindow> window;
    QString projectPath;

    // Waits until the window is active, since one test checks which control holds the focus.
    void open()
    {
        window = std::make_unique<MasterDataWindow>(fx->session(), *messages);
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    // qFatal ends the whole run on a missing name instead of letting a null pointer be used.
    template <typename W> W* field(const char* name) const
    {
        W* w = window->findChild<W*>(QLatin1String(name));
        if (!w)
            qFatal("no field %s", name);
        return w;
    }
    QComboBox* box(const char* name) const { return field<QComboBox>(name); }
    QStringList items(const char* name) const
    {
        QStringList texts;
        for (int i = 0; i < box(name)->count(); ++i)
            texts << box(name)->itemText(i);
        return texts;
    }
    // The list a kind shows: "asset", "threat" or "vulnerability" from the open project, "" for none.
    QStringList listOf(const QString& source) const
    {
        // Reads fx->db() on every call, so the list includes rows added since the window opened.
        if (source == QLatin1String("asset"))
            return column(fx->db(), QStringLiteral("asset"), 0);
        if (source == QLatin1String("threat"))
            return column(fx->db(), QStringLiteral("RA"), 0);
        if (source == QLatin1String("vulnerability"))
            return column(fx->db(), QStringLiteral("RA"), 1);
        return {};
    }
    // Clicks rather than setting the check state, so the window reacts as it would to a user.
    void choose(const QString& option) { field<QRadioButton>(qPrintable(option))->click(); }
    // Types into the boxes of "Add New" as a user does: on that tab.
    void type(const QString& entry, const QString& vulnerability = {})
    {
        // The Add New tab is made current before typing; an omitted vulnerability empties Combo3.
        field<QTabWidget>("SSTab1")->setCurrentIndex(1);
        box("Combo2")->setEditText(entry);
        box("Combo3")->setEditText(vulnerability);
    }
    void save() { field<QPushButton>("Command1")->click(); }
    int rows(const QString& table) { return test::countRows(fx->db(), table); }
    int storedRows(const QString& table)
    {
        auto back = test::readBack(projectPath);
        // Gives -1 when the file cannot be read back, so a missing file is not mistaken for an
        // empty table.
        return back ? test::countRows(back.get(), table) : -1;
    }
    QStringList lastStoredRow(const QString& table)
    {
        auto back = test::readBack(projectPath);
        Recordset rs(back.get(), QStringLiteral("select * from ") + table);
        QStringList values;
        // MoveLast fails on an empty table, giving an empty list; otherwise every field of the
        // last row in order.
        if (rs.MoveLast())
            for (int i = 0; i < rs.fieldCount(); ++i)
                values << rs.text(i);
        return values;
    }

private Q_SLOTS:
    void initTestCase() { test::initTestEnvironment(); }
    void init()
    {
        fx = std::make_unique<test::ProjectFixture>();
        projectPath = fx->newProject();
        messages = std::make_unique<ScriptedMessageBoxes>();
    }
    void cleanup()
    {
        window.reset();
        fx.reset();
    }

    void opensOnAssetWithItsControls()
    {
        open();
        QCOMPARE(window->objectName(), QStringLiteral("Form7"));
        QCOMPARE(window->windowTitle(), QStringLiteral("Add/Update Master Database"));
        QCOMPARE(field<QLabel>("Label1")->text(), QStringLiteral("Master data details "));
        QCOMPARE(field<QGroupBox>("Frame1")->title(), QStringLiteral("Set ID"));
        QCOMPARE(field<QGroupBox>("Frame1")->toolTip(), QStringLiteral("Select the Item to be updated"));
        const QList<std::pair<const char*, const char*>> options
            = { { "Option1", "Asset" }, { "Option2", "Threats" }, { "Option3", "Vulnerabilities" } };
        for (const auto& [name, text] : options)
            QCOMPARE(field<QRadioButton>(name)->text(), QLatin1String(text));
        QVERIFY(field<QRadioButton>("Option1")->isChecked());

        auto* tabs = field<QTabWidget>("SSTab1");
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->tabText(0), QStringLiteral("Existing"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("Add New"));
        QCOMPARE(tabs->currentIndex(), 0);
        // Existing-tab widgets first, then Add New-tab widgets; the name is the failure text.
        for (const char* name : { "asset1", "threat1", "vulner", "Combo1" })
            QVERIFY2(tabs->widget(0)->isAncestorOf(field<QWidget>(name)), name);
        for (const char* name : { "asset2", "threat2", "vunle2", "Combo2", "Combo3", "Command1", "Command2" })
            QVERIFY2(tabs->widget(1)->isAncestorOf(field<QWidget>(name)), name);

        QVERIFY(!box("Combo1")->isEditable());
        QVERIFY(box("Combo2")->isEditable());
        QVERIFY(box("Combo3")->isEditable());
        QCOMPARE(box("Combo2")->toolTip(), QStringLiteral("Add new Threats"));
        QCOMPARE(box("Combo3")->toolTip(), QStringLiteral("Add new Vulnerabilities"));
        QCOMPARE(field<QPushButton>("Command1")->text(), QStringLiteral("&Save"));
        QCOMPARE(field<QPushButton>("Command2")->text(), QStringLiteral("Ca&ncel"));
        QVERIFY(!field<QPushButton>("Command1")->icon().isNull());
        QVERIFY(!field<QPushButton>("Command2")->icon().isNull());
        const QList<std::pair<const char*, const char*>> captions
            = { { "asset1", "Assets" }, { "threat1", "Threats" }, { "vulner", "Vulnerabilities" },
                { "asset2", "Asset" },  { "threat2", "Threat" },  { "vunle2", "Vulnerability" } };
        for (const auto& [name, text] : captions)
            QCOMPARE(field<QLabel>(name)->text(), QLatin1String(text));

        // The asset names in store order, with nothing chosen.
        QVERIFY(listOf(QStringLiteral("asset")).size() > 10);
        QCOMPARE(items("Combo1"), listOf(QStringLiteral("asset")));
        // Under Asset, Combo2 lists the asset names too, and Combo3 starts empty.
        QCOMPARE(items("Combo2"), listOf(QStringLiteral("asset")));
        QCOMPARE(box("Combo1")->currentText(), QString());
        QCOMPARE(box("Combo2")->currentText(), QString());
        QCOMPARE(box("Combo3")->count(), 0);
    }

    void execShowsItModalAndCancelClosesIt()
    {
        window = std::make_unique<MasterDataWindow>(fx->session(), *messages);
        bool modal = false;
        // A zero timeout fires inside exec()'s event loop. If the window is not the active modal
        // widget, done(-1) ends the loop so the test fails on the result instead of hanging.
        QTimer::singleShot(0, this, [&] {
            QWidget* shown = QApplication::activeModalWidget();
            if (shown == window.get()) {
                modal = shown->isModal();
                shown->findChild<QPushButton*>(QStringLiteral("Command2"))->click();
            } else {
                window->done(-1);
            }
        });
        // Cancel rejects the dialog; modal is read only after exec() returns.
        QCOMPARE(window->exec(), int(QDialog::Rejected));
        QVERIFY(modal);
        QVERIFY(!window->isVisible());
        QVERIFY(messages->shown().isEmpty());
    }

    void switchingKindsRefillsOnlyTheKindsLists_data()
    {
        // Options clicked in order, the captions that must then be visible, and for each combo box
        // the listOf source it must list ("" for empty).
        QTest::addColumn<QStringList>("choices");
        QTest::addColumn<QStringList>("shown"); // captions; the others are hidden
        QTest::addColumn<QString>("combo1");
        QTest::addColumn<QString>("combo2");
        QTest::addColumn<QString>("combo3");
        const QStringList asset{ "asset1", "asset2" };
        const QStringList threats{ "threat1", "threat2", "vunle2" };
        const QStringList vulnerabilities{ "vulner", "threat2", "vunle2" };
        QTest::newRow("Asset at opening") << QStringList{} << asset << "asset"
                                          << "asset"
                                          << "";
        QTest::newRow("Asset to Threats") << QStringList{ "Option2" } << threats << "threat"
                                          << "threat"
                                          << "";
        // Switching to Vulnerabilities refills Combo1 and Combo3 from the RA vulnerabilities,
        // while Combo2 keeps the asset list it had.
        QTest::newRow("Asset to Vulnerabilities") << QStringList{ "Option3" } << vulnerabilities << "vulnerability"
                                                  << "asset"
                                                  << "vulnerability";
        QTest::newRow("Vulnerabilities to Threats") << QStringList{ "Option3", "Option2" } << threats << "threat"
                                                    << "threat"
                                                    << "vulnerability";
        QTest::newRow("Threats to Vulnerabilities")
            << QStringList{ "Option2", "Option3" } << vulnerabilities << "vulnerability"
            << "threat"
            << "vulnerability";
        QTest::newRow("Vulnerabilities to Asset") << QStringList{ "Option3", "Option1" } << asset << "asset"
                                                  << "asset"
                                                  << "vulnerability";
    }
    void switchingKindsRefillsOnlyTheKindsLists()
    {
        QFETCH(QStringList, choices);
        QFETCH(QStringList, shown);
        QFETCH(QString, combo1);
        QFETCH(QString, combo2);
        QFETCH(QString, combo3);
        open();
        for (const QString& option : choices) {
            // Typing before every switch shows which boxes a switch clears.
            type(QStringLiteral("typed"), QStringLiteral("typed"));
            choose(option);
        }
        for (const char* name : Captions)
            QVERIFY2(field<QLabel>(name)->isHidden() != shown.contains(QLatin1String(name)), name);
        // value() on index -1 gives an empty string, so no choice at all counts as not
        // Vulnerabilities.
        const bool vulnerabilities = choices.value(choices.size() - 1) == QLatin1String("Option3");
        // Combo3 is hidden only under Asset, either at opening or after choosing Option1.
        QCOMPARE(box("Combo3")->isHidden(), choices.isEmpty() || choices.last() == QLatin1String("Option1"));
        QCOMPARE(items("Combo1"), listOf(combo1));
        QCOMPARE(items("Combo2"), listOf(combo2));
        QCOMPARE(items("Combo3"), listOf(combo3));
        // A refilled list shows no text; the list the kind does not name keeps what was typed.
        const QString kept = choices.isEmpty() ? QString() : QStringLiteral("typed");
        QCOMPARE(box("Combo1")->currentText(), QString());
        // Under Vulnerabilities Combo3 is refilled and Combo2 keeps "typed"; under any other kind
        // Combo2 is refilled and Combo3 keeps it. For example, Asset to Threats leaves Combo2
        // empty and Combo3 showing "typed".
        QCOMPARE(box("Combo2")->currentText(), vulnerabilities ? kept : QString());
        QCOMPARE(box("Combo3")->currentText(), vulnerabilities ? QString() : kept);
        // Choosing the chosen option again refills nothing.
        type(QStringLiteral("again"), QStringLiteral("again"));
        // Falls back to Option1 when nothing was chosen; the test expects a click on the already
        // chosen option to clear neither box.
        choose(choices.value(choices.size() - 1, QStringLiteral("Option1")));
        QCOMPARE(box("Combo2")->currentText(), QStringLiteral("again"));
    }

    void aNewThreatWithAnExistingVulnerabilityShowsAtOnce_data()
    {
        QTest::addColumn<QString>("option");
        QTest::newRow("saved as Threats") << "Option2";
        QTest::newRow("saved as Vulnerabilities") << "Option3";
    }
    void aNewThreatWithAnExistingVulnerabilityShowsAtOnce()
    {
        QFETCH(QString, option);
        open();
        const QStringList vulnerabilities = listOf(QStringLiteral("vulnerability"));
        // The second vulnerability listed, so the catalogue must hold at least two RA rows.
        const QString existing = vulnerabilities.at(1);
        // Combo1 holds one item per RA row, repeats included, so pairs + 1 items are expected
        // after the save.
        const int pairs = rows(QStringLiteral("RA"));
        choose(option);
        type(QStringLiteral("Ransomware"), existing);
        save();
        QVERIFY(messages->shown().isEmpty());
        QCOMPARE(storedRows(QStringLiteral("RA")), pairs + 1);
        QCOMPARE(lastStoredRow(QStringLiteral("RA")), (QStringList{ "Ransomware", existing }));
        QCOMPARE(box("Combo2")->currentText(), QString());
        QCOMPARE(box("Combo3")->currentText(), QString());
        // The kind's lists show the new pair at their end at once.
        const bool asThreats = option == QLatin1String("Option2");
        QCOMPARE(items("Combo1").size(), pairs + 1);
        // As Threats the new threat ends the list; as Vulnerabilities the existing vulnerability
        // appears once more at its end.
        QCOMPARE(items("Combo1").last(), asThreats ? QStringLiteral("Ransomware") : existing);
        QCOMPARE(items(asThreats ? "Combo2" : "Combo3"), items("Combo1"));

        choose(QStringLiteral("Option3"));
        // The vulnerability list now holds the existing vulnerability once more than the catalogue
        // did.
        QCOMPARE(items("Combo1").count(existing), vulnerabilities.count(existing) + 1);
        QCOMPARE(items("Combo1").last(), existing);
        choose(QStringLiteral("Option2"));
        QCOMPARE(items("Combo2").last(), QStringLiteral("Ransomware"));
        // The new threat appears exactly once in the threat list.
        QCOMPARE(items("Combo1").count(QStringLiteral("Ransomware")), 1);
    }

    void aRepeatedPairIsRefusedWithTheTextsKept_data()
    {
        QTest::addColumn<bool>("savedFirst"); // the pair is saved in this window before
        QTest::newRow("a pair of the catalogue") << false;
        QTest::newRow("the same new pair twice") << true;
    }
    void aRepeatedPairIsRefusedWithTheTextsKept()
    {
        QFETCH(bool, savedFirst);
        open();
        choose(QStringLiteral("Option2"));
        // The first catalogue pair, unless savedFirst replaces it with a pair this window saves
        // first.
        QString threat = listOf(QStringLiteral("threat")).first();
        QString vulnerability = listOf(QStringLiteral("vulnerability")).first();
        if (savedFirst) {
            threat = QStringLiteral("Drone surveillance");
            vulnerability = QStringLiteral("Windows without blinds");
            type(threat, vulnerability);
            save();
            QVERIFY(messages->shown().isEmpty());
        }
        // Counted after any first save, so the refused save must leave this count unchanged.
        const int pairs = rows(QStringLiteral("RA"));
        const QStringList listed = items("Combo1");
        type(threat, vulnerability);
        save();
        QCOMPARE(messages->shown().size(), 1);
        test::verifyMessage(*messages, 0, QStringLiteral(" The entry already exists"), QMessageBox::Critical,
                            QMessageBox::Ok);
        QCOMPARE(box("Combo2")->currentText(), threat);
        QCOMPARE(box("Combo3")->currentText(), vulnerability);
        // The refused pair is neither listed nor written, in memory or in the file, and both typed
        // texts stay.
        QCOMPARE(items("Combo1"), listed);
        QCOMPARE(rows(QStringLiteral("RA")), pairs);
        QCOMPARE(storedRows(QStringLiteral("RA")), pairs);
    }

    void anAssetIsStoredAsTyped_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("a new name") << "Cloud tenant";
        // Blanks only, a listed name and a quote are all stored exactly as typed, with no trimming
        // and no check for repeats.
        QTest::newRow("spaces only") << "   ";
        QTest::newRow("a name already listed") << "Customer database";
        QTest::newRow("a quote in it") << "O'Brien's laptop";
    }
    void anAssetIsStoredAsTyped()
    {
        QFETCH(QString, name);
        open();
        const int assets = rows(QStringLiteral("asset"));
        type(name);
        save();
        QVERIFY(messages->shown().isEmpty());
        QCOMPARE(storedRows(QStringLiteral("asset")), assets + 1);
        // The new asset is the last stored row, with the name unchanged.
        QCOMPARE(lastStoredRow(QStringLiteral("asset")), QStringList{ name });
        QCOMPARE(items("Combo1").size(), assets + 1);
        QCOMPARE(items("Combo1").last(), name);
        // Both asset lists show the new name at their end; Combo2's text is cleared after the
        // save.
        QCOMPARE(items("Combo2"), items("Combo1"));
        QCOMPARE(box("Combo2")->currentText(), QString());
    }

    void anEmptyBoxIsAskedFor_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("vulnerability");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        // Each row gives the option, the two texts, the expected message and the box that must
        // receive the focus.
        QTest::newRow("asset") << "Option1"
                               << ""
                               << "Weak locks"
                               << " Please enter the asset detail"
                               << "Combo2";
        QTest::newRow("threat") << "Option2"
                                << ""
                                << "Weak locks"
                                << " Please enter the Threat detail"
                                << "Combo2";
        QTest::newRow("vulnerability") << "Option2"
                                       << "Flood"
                                       << ""
                                       << " Please enter the Vulnerability detail"
                                       << "Combo3";
        // With both boxes empty under Vulnerabilities, the threat is asked for first.
        QTest::newRow("both, as Vulnerabilities") << "Option3"
                                                  << ""
                                                  << ""
                                                  << " Please enter the Threat detail"
                                                  << "Combo2";
    }
    void anEmptyBoxIsAskedFor()
    {
        QFETCH(QString, option);
        QFETCH(QString, entry);
        QFETCH(QString, vulnerability);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        open();
        choose(option);
        type(entry, vulnerability);
        // Focus is moved to Save first, so the check below shows the window moved it to the named
        // box.
        field<QPushButton>("Command1")->setFocus();
        save();
        QCOMPARE(messages->shown().size(), 1);
        test::verifyMessage(*messages, 0, message, QMessageBox::NoIcon, QMessageBox::Ok);
        QWidget* focused = window->focusWidget();
        QWidget* named = box(qPrintable(focus));
        // An editable combo box takes focus in a child, so a focus inside the box counts too.
        QVERIFY(focused == named || named->isAncestorOf(focused));
        QCOMPARE(box("Combo2")->currentText(), entry);
        QCOMPARE(box("Combo3")->currentText(), vulnerability);
        // Memory and file hold the same row counts, so nothing was written by the refused save.
        QCOMPARE(rows(QStringLiteral("asset")), storedRows(QStringLiteral("asset")));
        QCOMPARE(rows(QStringLiteral("RA")), storedRows(QStringLiteral("RA")));
        QCOMPARE(rows(QStringLiteral("RA")), listOf(QStringLiteral("threat")).size());
    }

    void emptyTablesOpenEmptyAndTakeTheFirstEntry()
    {
        // Empties both tables on the fixture's connection before the window opens.
        QCOMPARE(sqlite3_exec(fx->db()->handle(), "DELETE FROM asset; DELETE FROM RA;", nullptr, nullptr, nullptr),
                 SQLITE_OK);
        open();
        // Option1 comes last, so the asset typed afterwards is saved under Asset.
        for (const char* option : { "Option2", "Option3", "Option1" }) {
            choose(QLatin1String(option));
            QVERIFY2(items("Combo1").isEmpty(), option);
        }
        QVERIFY(items("Combo2").isEmpty());
        QVERIFY(items("Combo3").isEmpty());

        type(QStringLiteral("First asset"));
        save();
        QCOMPARE(items("Combo1"), QStringList{ "First asset" });
        choose(QStringLiteral("Option2"));
        // The new asset does not appear under Threats: assets and pairs are kept apart.
        QVERIFY(items("Combo1").isEmpty());
        type(QStringLiteral("First threat"), QStringLiteral("First vulnerability"));
        save();
        QCOMPARE(items("Combo1"), QStringList{ "First threat" });
        choose(QStringLiteral("Option3"));
        // The pair's vulnerability shows under Vulnerabilities without being saved on its own.
        QCOMPARE(items("Combo1"), QStringList{ "First vulnerability" });
        QVERIFY(messages->shown().isEmpty());
        QCOMPARE(storedRows(QStringLiteral("asset")), 1);
        QCOMPARE(lastStoredRow(QStringLiteral("asset")), QStringList{ "First asset" });
        QCOMPARE(storedRows(QStringLiteral("RA")), 1);
        QCOMPARE(lastStoredRow(QStringLiteral("RA")), (QStringList{ "First threat", "First vulnerability" }));
    }

    // A save the store cannot carry out is reported as failed, and nothing of it shows or stays.
    void aRefusedStoreSaysSoAndKeepsNothing_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("vulnerability");
        QTest::newRow("asset") << "Option1"
                               << "asset"
                               << "Cloud tenant"
                               << "";
        QTest::newRow("pair") << "Option2"
                              << "RA"
                              << "Flood"
                              << "Blocked drains";
    }
    // For each row, the table the save would write to and the texts typed for it.
    void aRefusedStoreSaysSoAndKeepsNothing()
    {
        QFETCH(QString, option);
        QFETCH(QString, table);
        QFETCH(QString, entry);
        QFETCH(QString, vulnerability);
        open();
        choose(option);
        const int before = rows(table);
        const QStringList listed = items("Combo1");
        type(entry, vulnerability);
        // Removes the fixture's folder with the project file in it, so the save cannot reach the
        // file.
        QVERIFY(QDir(fx->dir.path()).removeRecursively()); // the folder is gone: no save can succeed
        save();
        QCOMPARE(messages->shown().size(), 1);
        const auto& failure = messages->shown().first();
        QCOMPARE(failure.title, QStringLiteral("Korvane"));
        QCOMPARE(failure.icon, QMessageBox::Critical);
        QCOMPARE(failure.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        const QString prefix = QStringLiteral("The entry could not be stored: ");
        // More than one character must follow the prefix, so the message carries a cause besides
        // the final period.
        QVERIFY2(failure.text.startsWith(prefix) && failure.text.size() > prefix.size() + 1, qPrintable(failure.text));
        QVERIFY(failure.text.endsWith(QLatin1Char('.')));
        QVERIFY(!failure.text.contains(QLatin1Char('\n')));
        // Nothing shows either: the open connection's count, the list and the typed texts are as
        // before.
        QCOMPARE(rows(table), before);
        QCOMPARE(items("Combo1"), listed);
        QCOMPARE(box("Combo2")->currentText(), entry);
        QCOMPARE(box("Combo3")->currentText(), vulnerability);
        // The failed save did not create the project file again.
        QVERIFY(!QFileInfo::exists(projectPath));
    }
};

// QTEST_MAIN supplies main(); the moc include is needed because the test class is declared in this
// file with Q_OBJECT.
QTEST_MAIN(TestMasterData)
#include "TestMasterData.moc"
