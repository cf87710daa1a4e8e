/*
 * Checks that windows showing one project's data close once the session moves to another project,
 * so nothing they read from the old project is written into the new one. init creates two project
 * files whose register rows carry distinct asset IDs (F1 to F3 and S1 to S3), then builds a
 * Workbench over the session with scripted message boxes, file dialogs and passphrase prompts so
 * no real dialog waits for a user. One test switches projects through the menu commands with the
 * risk editor open and then deletes a row. A data-driven test opens each kind of window, switches
 * the session directly and waits for the window to go. Stored contents are read back from the
 * files, so each check sees what reached disk.
 */
#include "FileDialogs.h"
#include "GroupOptionWindow.h"
#include "MainWindow.h"
#include "MessageBoxes.h"
#include "PassphrasePrompts.h"
#include "ProjectFileCommands.h"
#include "ProjectTree.h"
#include "ProjectTreeWindow.h"
#include "ReportEngine.h"
#include "ReportPreview.h"
#include "RiskEditor.h"
#include "RiskGrid.h"
#include "TestProjectData.h"
#include "TestSupport.h"
#include "Workbench.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace korvane;

// Every window that shows a project's data is bound to that project: when another project is opened
// or created, it closes before it can act on the new one with what it read from the old.
class TestProjectBinding : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::ProjectFixture> fx;
    // These three are handed to the Workbench, so they must outlive it; cleanup destroys the
    // workbench first, and the member order does the same when the test object is destroyed.
    std::unique_ptr<widgets::ScriptedMessageBoxes> messages;
    std::unique_ptr<widgets::ScriptedFileDialogs> dialogs;
    std::unique_ptr<shell::ScriptedPassphrasePrompts> passphrases;
    std::unique_ptr<shell::Workbench> workbench;
    // Paths of the two project files; makeProject leaves one empty when a register row could not
    // be added, and init then rejects it.
    QString first;
    QString second;

    shell::MainWindow& main() const { return workbench->mainWindow(); }

    // A project with register rows of the given asset IDs.
    QString makeProject(const QString& name, const QStringList& assetIds)
    {
        // The rows go in through the fixture's current database, which this helper takes to be the
        // project just created. On the first failed row it returns an empty path at once, and the
        // later IDs are never added.
        const QString path = fx->newProject(name);
        for (const QString& id : assetIds) {
            if (!test::addRegisterRow(fx->db(), QStringLiteral("Information"), id, QStringLiteral("asset ") + id))
                return {};
        }
        return path;
    }
    QStringList storedAssetIds(const QString& path)
    {
        QStringList ids;
        // A fresh copy is read from the file, so unsaved in-memory changes do not show here;
        // column 2 of each master row is collected in query order.
        auto back = test::readBack(path);
        for (store::Recordset rs(back.get(), QStringLiteral("select * from master")); !rs.Eof(); rs.MoveNext())
            ids << rs.text(2);
        return ids;
    }
    QStringList gridAssetIds(risk::RiskEditor* editor)
    {
        QStringList ids;
        // Scans down from grid row 2, collecting column 2, and stops at the first row whose column
        // 23 is empty; with three register rows it reads rows 2, 3 and 4 and stops at 5.
        for (int row = 2; !editor->grid()->cellText(row, 23).isEmpty(); ++row)
            ids << editor->grid()->cellText(row, 2);
        return ids;
    }
    void trigger(const QString& command)
    {
        // Fails with the command name when the action is missing or disabled, so a wrong name and
        // a disabled command are told apart.
        QAction* action = main().command(command);
        QVERIFY(action);
        QVERIFY2(action->isEnabled(), qPrintable(command));
        action->trigger();
    }

private Q_SLOTS:
    void initTestCase() { test::initTestEnvironment(); }
    void init()
    {
        fx = std::make_unique<test::ProjectFixture>();
        // second is created before first, and the editor test expects first to be the project the
        // session holds when the workbench is built.
        second = makeProject(QStringLiteral("second.qrm"),
                             { QStringLiteral("S1"), QStringLiteral("S2"), QStringLiteral("S3") });
        first = makeProject(QStringLiteral("first.qrm"),
                            { QStringLiteral("F1"), QStringLiteral("F2"), QStringLiteral("F3") });
        QVERIFY(!first.isEmpty() && !second.isEmpty());
        messages = std::make_unique<widgets::ScriptedMessageBoxes>();
        dialogs = std::make_unique<widgets::ScriptedFileDialogs>();
        passphrases = std::make_unique<shell::ScriptedPassphrasePrompts>();
        // The workbench is built only after both files exist, over the fixture's session, with the
        // scripted message boxes, file dialogs and passphrase prompts in place of real dialogs.
        workbench = std::make_unique<shell::Workbench>(fx->session(), *messages, *dialogs, test::programDir(),
                                                       passphrases.get());
        main().show();
        // trigger() requires each command to be enabled, so the project commands are enabled up
        // front.
        main().enableProjectCommands();
    }
    void cleanup()
    {
        // The workbench goes before the fixture whose session it was built on.
        workbench.reset();
        fx.reset();
    }

    // The editor open on the first project; Open Project of the second, "&Edit" in its tree, a row
    // picked and deleted: the row deleted is one the user saw, of the project open now.
    void theRiskEditorClosesWhenAnotherProjectOpens()
    {
        // The editor is opened by emitting the tree's request signal directly, without showing the
        // tree.
        Q_EMIT workbench->projectTree().riskEditorRequested();
        // A QPointer turns null once the old editor object is destroyed; the later QTRY_VERIFY
        // waits for that.
        QPointer<risk::RiskEditor> old = workbench->riskEditor();
        QVERIFY(old);
        QCOMPARE(gridAssetIds(old), (QStringList{ "F1", "F2", "F3" }));

        // The tree that Open Project shows goes straight on to "&Edit".
        test::ModalAnswer edit(QStringLiteral("risk1"), [](QWidget* tree) {
            Q_EMIT static_cast<tree::ProjectTreeWindow*>(tree)->editRequested();
        });
        // The scripted dialog answers the next file-name request with the second project's path,
        // so it must be primed before the command runs.
        dialogs->setNextFileName(second);
        trigger(QStringLiteral("op"));
        // Exactly one window named risk1 came up and had its edit request emitted.
        QCOMPARE(edit.answered(), 1);
        QCOMPARE(fx->session().projectPath(), second);
        // QTRY_VERIFY keeps processing events while it polls, so a deletion still queued in the
        // event loop has time to happen.
        QTRY_VERIFY(!old);

        // The editor open now must be a new one, showing the second project's IDs.
        risk::RiskEditor* editor = workbench->riskEditor();
        QVERIFY(editor);
        QVERIFY(editor->isVisible());
        QCOMPARE(gridAssetIds(editor), (QStringList{ "S1", "S2", "S3" }));
        // Grid rows start at 2, so row 3 is the second asset, S2. Command5 then deletes it: the
        // second project's file loses S2 while the first file keeps all three IDs.
        editor->grid()->enterCell(3, 2);
        editor->findChild<QPushButton*>(QStringLiteral("Command5"))->click();
        QCOMPARE(messages->shown().size(), 1); // the change-control notice of Open Project
        QCOMPARE(storedAssetIds(second), (QStringList{ "S1", "S3" }));
        QCOMPARE(storedAssetIds(first), (QStringList{ "F1", "F2", "F3" }));
    }

    // A window shown not modal, or modal with its own event loop, closes when the project changes
    // under it; nothing it holds reaches the new project.
    void everyWindowOfAProjectClosesWithIt_data()
    {
        // Each row names either the objectName that the modal poll below looks for, or one of the
        // words tree and preview, which take the two non-modal branches.
        QTest::addColumn<QString>("window");
        QTest::newRow("project tree") << "tree";
        QTest::newRow("report preview") << "preview";
        QTest::newRow("grouping window") << "Form10";
        QTest::newRow("omission justification") << "Form3";
        QTest::newRow("master data") << "Form7";
        QTest::newRow("organisation details") << "Form8";
        QTest::newRow("traceability register") << "Form4";
        QTest::newRow("document details") << "Form5";
        QTest::newRow("procedure generator") << "Form11";
        QTest::newRow("statement of applicability") << "soaDetails";
        QTest::newRow("register import") << "importRegister";
    }
    void everyWindowOfAProjectClosesWithIt()
    {
        QFETCH(QString, window);
        // The switch opens the second file on the session directly rather than through a command,
        // so it can happen while a modal window is still waiting.
        const auto switchProject = [this] {
            store::StoreError error;
            QVERIFY2(fx->session().open(second, &error), qPrintable(error.message));
        };
        if (window == QLatin1String("tree")) {
            // The tree is shown without a modal loop, so the switch can run straight after; then
            // the tree must be destroyed and the workbench must no longer report one.
            workbench->projectTree().showModeless();
            QPointer<tree::ProjectTreeWindow> tree = workbench->projectTree().window();
            QVERIFY(tree->isVisible());
            switchProject();
            QTRY_VERIFY(!tree);
            QVERIFY(!workbench->projectTree().exists());
            return;
        }
        if (window == QLatin1String("preview")) {
            // Command CL must yield exactly one preview. After the switch that preview must be
            // destroyed, and the engine must reach idle within the given limit before its preview
            // list is checked to be empty.
            trigger(QStringLiteral("CL"));
            QCOMPARE(workbench->reportEngine().previews().size(), 1);
            QPointer<reports::ReportPreview> preview = workbench->reportEngine().previews().first();
            switchProject();
            QTRY_VERIFY(!preview);
            QVERIFY(workbench->reportEngine().waitForIdle(20000));
            QVERIFY(workbench->reportEngine().previews().isEmpty());
            return;
        }
        // A modal window: the project changes while it waits for the user. Should it stay open, the
        // test closes it (so as not to hang) and fails.
        bool switched = false;
        bool stayedOpen = false;
        // A timer is used because the command below blocks in the modal window's own loop, and the
        // timer fires inside that loop every 10 ms. Once the matching modal window is visible it
        // switches the project. If the same window is still the active modal more than 2000 ms
        // later, it records that and rejects the window so the loop ends.
        QTimer poll;
        poll.setInterval(10);
        QElapsedTimer sinceSwitch;
        connect(&poll, &QTimer::timeout, this, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!switched) {
                if (modal && modal->objectName() == window && modal->isVisible()) {
                    switched = true;
                    switchProject();
                    sinceSwitch.start();
                }
                return;
            }
            if (modal && modal->objectName() == window && sinceSwitch.elapsed() > 2000) {
                stayedOpen = true;
                static_cast<QDialog*>(modal)->done(QDialog::Rejected);
            }
        });
        poll.start();
        // The document details open over the register.
        std::unique_ptr<test::ModalAnswer> opener;
        // Form5 is reached only from Form4: when Form4 comes up its Command2 is clicked. The poll
        // matches only the row's own name, so it waits for Form5 before switching.
        if (window == QLatin1String("Form5")) {
            opener = std::make_unique<test::ModalAnswer>(QStringLiteral("Form4"), [](QWidget* form4) {
                form4->findChild<QPushButton*>(QStringLiteral("Command2"))->click();
            });
        }
        // Each modal row maps to the command that opens it; the final else is reached only by
        // Form8, since tree and preview have returned above.
        if (window == QLatin1String("Form10"))
            trigger(QStringLiteral("RTP"));
        else if (window == QLatin1String("Form3"))
            trigger(QStringLiteral("PSOA"));
        else if (window == QLatin1String("Form7"))
            trigger(QStringLiteral("MU"));
        else if (window == QLatin1String("Form11"))
            trigger(QStringLiteral("p_g"));
        else if (window == QLatin1String("soaDetails"))
            trigger(QStringLiteral("SD"));
        else if (window == QLatin1String("importRegister"))
            trigger(QStringLiteral("importRegister"));
        else if (window == QLatin1String("Form4") || window == QLatin1String("Form5"))
            trigger(QStringLiteral("trace1"));
        else
            trigger(QStringLiteral("OD"));
        // Both waits process events, which covers a modal window whose close is still pending when
        // the command returns.
        QTRY_VERIFY(switched);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(!stayedOpen);
        // Neither file may change, so whatever the closed window held reached neither the old
        // project nor the new one.
        QCOMPARE(storedAssetIds(first), (QStringList{ "F1", "F2", "F3" }));
        QCOMPARE(storedAssetIds(second), (QStringList{ "S1", "S2", "S3" }));
    }
};

QTEST_MAIN(TestProjectBinding)
#include "TestProjectBinding.moc"
