/*
 * Drives the register import window the way a user would, with scripted message boxes and file
 * dialogs in place of real ones and a fresh project fixture for each test. The window reads the
 * chosen file and lists its problems and warnings. Its per-column combo boxes change the match,
 * and the file is checked again at each change. The run button is enabled only when no problem
 * remains. The tests check the stored rows through a separate read of the project file, check that
 * an unreadable file and a failed save each give one message, and run the same flow from the main
 * window's command while the risk editor is open.
 */
#include "FileDialogs.h"
#include "ImportWindow.h"
#include "MainWindow.h"
#include "MessageBoxes.h"
#include "ProjectTree.h"
#include "RegisterColumns.h"
#include "RegisterRow.h"
#include "RiskEditor.h"
#include "RiskGrid.h"
#include "TestProjectData.h"
#include "TestSupport.h"
#include "Workbench.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

using namespace korvane;
using import::ImportWindow;
using F = risk::RegisterRow::Field;

namespace
{

// Returns true only when the file opens and every byte is written. An empty array counts as
// written, which the empty-file test relies on.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Reads column 0 of each row of the importProblems list, which holds problems and warnings alike;
// warnings start with "warning: ".
QStringList problemLines(QWidget* window)
{
    QStringList lines;
    const QAbstractItemModel* model = window->findChild<QListView*>(QStringLiteral("importProblems"))->model();
    for (int row = 0; row < model->rowCount(); ++row)
        lines << model->index(row, 0).data().toString();
    return lines;
}

QPushButton* button(QWidget* window, const char* name)
{
    return window->findChild<QPushButton*>(QLatin1String(name));
}

QString summaryOf(QWidget* window)
{
    return window->findChild<QLabel*>(QStringLiteral("importSummary"))->text();
}

// Two rows whose asset ID column is headed in words no field goes by, and whose second row has a
// confidentiality off its scale.
const QByteArray Sheet = "Asset type;Tag;Asset name;C;I;A;Threat;Vulnerability;Recommended control;Owner\r\n"
                         "Information;IMP-1;Payroll;3;3;3;Fraud;Weak approval;A.5.15;Finance\r\n"
                         "Physical;IMP-2;Vault;9;1;1;Theft;Old lock;;Facilities\r\n";

} // namespace

class TestImportWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::ProjectFixture> fx;
    // Created again in init for every test, so each test starts with nothing shown and no recorded
    // dialog calls.
    std::unique_ptr<widgets::ScriptedMessageBoxes> messages;
    std::unique_ptr<widgets::ScriptedFileDialogs> dialogs;
    // Path of the CSV written from Sheet into the fixture's folder. Some tests rewrite it before
    // loading.
    QString sheet;

private Q_SLOTS:
    void initTestCase() { test::initTestEnvironment(); }
    void init()
    {
        fx = std::make_unique<test::ProjectFixture>();
        fx->newProject();
        messages = std::make_unique<widgets::ScriptedMessageBoxes>();
        dialogs = std::make_unique<widgets::ScriptedFileDialogs>();
        // The sheet lives inside the fixture folder, so deleting that folder to make a save fail
        // also removes the sheet.
        sheet = fx->path(QStringLiteral("register.csv"));
        QVERIFY(writeFile(sheet, Sheet));
    }
    void cleanup()
    {
        messages.reset();
        dialogs.reset();
        fx.reset();
    }

    // The file chosen, its problems listed by row and "&Import" disabled until a changed match
    // mends them; then the rows are in the project file, read back on its own.
    void aChangedMatchMendsTheProblemsAndTheRowsComeIn()
    {
        // The window works on the fixture's session, so a run writes into that project.
        ImportWindow window(fx->session(), *messages, *dialogs);
        window.show();
        dialogs->setNextFileName(sheet);
        // The dialog returns the queued path. Its recorded filter shows which file types the
        // window offers.
        button(&window, "importChoose")->click();
        QCOMPARE(dialogs->calls().size(), 1);
        QCOMPARE(dialogs->calls().first().filter, QStringLiteral("Risk registers (*.xlsx *.csv);;All files (*)"));
        // Three lines for two problems. The Tag header matches no field, which drops that column
        // (a warning) and leaves no asset ID column (a problem placed on row 1, the header). Row
        // 3's confidentiality of 9 is off the 1-to-5 scale. Rows count from the header, so the
        // second data row is row 3.
        QCOMPARE(problemLines(&window),
                 (QStringList{ "row 1: no column holds the asset ID",
                               "row 3, column D (C): the confidentiality 9 is outside its scale of 1 to 5 (0 or "
                               "nothing: not valued)",
                               "warning: row 1, column B (Tag): the column is left out: it names no field of the "
                               "register" }));
        QVERIFY(!button(&window, "importRun")->isEnabled());
        // The summary counts only problems; the warning does not block the run.
        QCOMPARE(summaryOf(&window),
                 QStringLiteral("2 rows, 2 problems: nothing can be imported until every problem is mended."));
        // The preview holds both data rows even while problems block the import.
        QCOMPARE(window.findChild<QTableView*>(QStringLiteral("importPreview"))->model()->rowCount(), 2);

        // fieldBox(1) is the box for column B, and each of its items carries a field number as
        // data, so findData picks the asset ID. That clears the row 1 problem and the Tag warning,
        // leaving only row 3's confidentiality.
        QComboBox* tag = window.fieldBox(1);
        QCOMPARE(tag->objectName(), QStringLiteral("importFieldB"));
        tag->setCurrentIndex(tag->findData(int(F::AssetId)));
        QCOMPARE(problemLines(&window).size(), 1);
        QVERIFY(!button(&window, "importRun")->isEnabled());
        QComboBox* c = window.fieldBox(3);
        // Leaving column D out turns row 3's problem into a warning, and the left-out level is
        // later read back as 0. With no problem left, the run is enabled.
        c->setCurrentIndex(c->findData(import::RegisterColumns::None)); // the confidentiality left out
        QCOMPARE(
            problemLines(&window),
            QStringList{ "warning: row 1, column D (C): the column is left out: it names no field of the register" });
        QVERIFY(button(&window, "importRun")->isEnabled());

        // A successful run emits registerChanged once. After it the run button is disabled and
        // Cancel reads Close.
        QSignalSpy changed(&window, &ImportWindow::registerChanged);
        button(&window, "importRun")->click();
        QCOMPARE(changed.size(), 1);
        QVERIFY(messages->shown().isEmpty());
        QVERIFY(!button(&window, "importRun")->isEnabled());
        QCOMPARE(button(&window, "importCancel")->text(), QStringLiteral("&Close"));
        // The summary names only what was added to the master lists, each list in file order.
        QCOMPARE(summaryOf(&window),
                 QStringLiteral("2 rows came in. Added to the assets: Payroll, Vault. Added to "
                                "the threats: Theft. Added to the vulnerabilities: Weak approval, "
                                "Old lock."));
        // readBack opens the saved file separately, so these checks see what reached the disk. The
        // reference A.5.15 is stored joined to the title of control 15, and the left-out
        // confidentiality is 0.
        const auto back = test::readBack(fx->session().projectPath());
        store::Recordset rs(back.get(), QStringLiteral("select * from master"));
        QCOMPARE(rs.RecordCount(), 2);
        QCOMPARE(rs.text(F::AssetId), QStringLiteral("IMP-1"));
        QCOMPARE(rs.text(F::RecommendedControl), test::joinedControl(back.get(), 15));
        QCOMPARE(rs.Fields(F::Confidentiality), QVariant(0.0));
    }

    // A file that cannot be read is one message, and the window stays as it was.
    void anUnreadableFileIsOneMessage()
    {
        ImportWindow window(fx->session(), *messages, *dialogs);
        // For a zero-byte file, loadFile returns false and shows one critical message naming the
        // path with native separators. The window keeps its initial summary and its disabled run
        // button.
        const QString empty = fx->path(QStringLiteral("empty.csv"));
        QVERIFY(writeFile(empty, {}));
        QVERIFY(!window.loadFile(empty));
        QCOMPARE(messages->shown().size(), 1);
        test::verifyMessage(*messages, 0,
                            QDir::toNativeSeparators(empty) + QStringLiteral(" cannot be imported: the file is empty."),
                            QMessageBox::Critical, QMessageBox::Ok);
        QVERIFY(!button(&window, "importRun")->isEnabled());
        QCOMPARE(summaryOf(&window), QStringLiteral("Choose the file to import."));
    }

    // A save that cannot reach the disk: one message, and nothing imported, in memory either.
    void aFailedSaveIsOneMessageAndImportsNothing()
    {
        // Renaming the Tag header to Asset ID and replacing the 9 with 2 gives a sheet with no
        // problem, so the run is enabled from the start.
        QVERIFY(writeFile(sheet, QByteArray(Sheet).replace("Tag", "Asset ID").replace(";9;", ";2;")));
        ImportWindow window(fx->session(), *messages, *dialogs);
        QVERIFY(window.loadFile(sheet));
        QVERIFY(button(&window, "importRun")->isEnabled());
        // The folder is deleted after loading, so the check passes but the save cannot reach the
        // disk.
        QVERIFY(QDir(fx->dir.path()).removeRecursively());
        button(&window, "importRun")->click();
        QCOMPARE(messages->shown().size(), 1);
        const auto& shown = messages->shown().first();
        QCOMPARE(shown.title, QStringLiteral("Korvane"));
        QCOMPARE(shown.icon, QMessageBox::Critical);
        QCOMPARE(shown.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // The message has a fixed prefix and no line break. Afterwards the in-memory database has
        // no master row, and the run stays enabled so it can be tried again.
        QVERIFY2(shown.text.startsWith(QStringLiteral("Nothing was imported: ")), qPrintable(shown.text));
        QVERIFY(!shown.text.contains(QLatin1Char('\n')));
        QCOMPARE(test::countRows(fx->db(), QStringLiteral("master")), 0);
        QVERIFY(button(&window, "importRun")->isEnabled()); // it can be tried again
    }

    // From the File menu, over the main window: the rows that come in show in the open editor's grid,
    // and the tree's reload marks the control they recommend.
    void theMenuItemImportsAndTheGridFollows()
    {
        QVERIFY(writeFile(sheet, QByteArray(Sheet).replace("Tag", "Asset ID").replace(";9;", ";2;")));
        shell::Workbench workbench(fx->session(), *messages, *dialogs, test::programDir());
        workbench.mainWindow().show();
        QAction* item = workbench.mainWindow().command(QStringLiteral("importRegister"));
        QVERIFY(item);
        // The import command stays disabled until project commands are enabled. The separate
        // Import command stays disabled even then.
        QVERIFY(!item->isEnabled());
        workbench.mainWindow().enableProjectCommands();
        QVERIFY(item->isEnabled());
        QVERIFY(!workbench.mainWindow().command(QStringLiteral("Import"))->isEnabled());
        // The risk editor is opened before the import so the test can see its grid take up the new
        // rows without reopening it.
        Q_EMIT workbench.projectTree().riskEditorRequested();
        risk::RiskEditor* editor = workbench.riskEditor();
        QVERIFY(editor);

        QString summary;
        // ModalAnswer handles the modal window named importRegister when it appears. It queues the
        // file, runs the import, keeps the summary and closes the window; answered() counts how
        // many times it did this.
        test::ModalAnswer answer(QStringLiteral("importRegister"), [&](QWidget* window) {
            dialogs->setNextFileName(sheet);
            button(window, "importChoose")->click();
            button(window, "importRun")->click();
            summary = summaryOf(window);
            button(window, "importCancel")->click();
        });
        item->trigger();
        QCOMPARE(answer.answered(), 1);
        // QTRY waits until no modal window is left before the grid and the project are checked.
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY2(summary.startsWith(QStringLiteral("2 rows came in.")), qPrintable(summary));
        // Rows 2 and 3 of the grid's column 2 hold the two imported asset IDs.
        QCOMPARE(editor->grid()->cellText(2, 2), QStringLiteral("IMP-1"));
        QCOMPARE(editor->grid()->cellText(3, 2), QStringLiteral("IMP-2"));
        // Control 15's status turns true through the recommendation. The row count is read from
        // the saved file, not from the session.
        QCOMPARE(test::controlState(fx->db(), 15).status, QVariant(true));
        QCOMPARE(test::countRows(test::readBack(fx->session().projectPath()).get(), QStringLiteral("master")), 2);
    }
};

QTEST_MAIN(TestImportWindow)
#include "TestImportWindow.moc"
