/*
 * Drives the main window through a Workbench built over scripted message boxes, file dialogs and
 * passphrase prompts: each scripted object records what was asked and returns the answer queued
 * beforehand. init gives every test a fresh fixture, recorders and workbench, and cleanup destroys
 * them; the tests trigger commands and then check the recorded dialogs and messages, the session's
 * project, and which commands are enabled. The project tree runs its own modal loop, so
 * closeTreeWhenShown polls from timers until the tree appears, and ModalAnswer objects answer
 * named forms the same way. The tests also cover the menu and toolbar layout, new and open
 * failures, recent projects, quitting and the splash window.
 */
#include "DatabasePassword.h"
#include "FileDialogs.h"
#include "MainWindow.h"
#include "MessageBoxes.h"
#include "PassphrasePrompts.h"
#include "ProjectFileCommands.h"
#include "RecentProjects.h"
#include "Recordset.h"
#include "RiskEditor.h"
#include "SoaCommands.h"
#include "SplashWindow.h"
#include "TestSupport.h"
#include "ToolbarImages.h"
#include "Workbench.h"

#include "ProjectTree.h"
#include "ProjectTreeWindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <QWindow>

using namespace korvane;
using namespace korvane::shell;
using namespace korvane::widgets;

namespace
{

// Commands that must be enabled exactly when a project is open. verifyProjectCommands and
// aFailedNewKeepsTheProjectAndItsCommands check every entry.
const QStringList ProjectCommandNames = { QStringLiteral("EP"),
                                          QStringLiteral("soa"),
                                          QStringLiteral("RTP"),
                                          QStringLiteral("PSOA"),
                                          QStringLiteral("trace1"),
                                          QStringLiteral("MU"),
                                          QStringLiteral("CL"),
                                          QStringLiteral("Docu"),
                                          QStringLiteral("OD"),
                                          QStringLiteral("p_g"),
                                          QStringLiteral("sp"),
                                          QStringLiteral("SS"),
                                          QStringLiteral("IP"),
                                          QStringLiteral("SD"),
                                          QStringLiteral("importRegister"),
                                          QStringLiteral("changePassphrase") };
// Toolbar positions, counted from 1, that follow the open project. Positions 1, 2, 9 and 11 stay
// enabled throughout.
const QList<int> ProjectButtons = { 3, 4, 5, 6, 7, 8, 10 };

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::ProjectFixture> fx;
    // The recorders are created before the workbench in init, because the workbench is built over
    // them.
    std::unique_ptr<ScriptedMessageBoxes> messages;
    std::unique_ptr<ScriptedFileDialogs> dialogs;
    std::unique_ptr<shell::ScriptedPassphrasePrompts> passphrases;
    std::unique_ptr<Workbench> workbench;
    // Not owned: it points into the workbench, so it is valid only while that workbench lives, and
    // it is repointed whenever the workbench is rebuilt.
    MainWindow* window = nullptr;
    // New Project asks for the organisation: typed in and left with "C&ancel" (no tree follows).
    std::unique_ptr<test::ModalAnswer> organisation;

    // Triggers a command after checking that it exists and is enabled.
    void trigger(const QString& name)
    {
        QAction* action = window->command(name);
        // A failed check returns only from this helper, but QTest still records the failure for
        // the running test.
        QVERIFY2(action, qPrintable(name));
        QVERIFY2(action->isEnabled(), qPrintable(name + QLatin1String(" is disabled")));
        // Triggering is synchronous: a command that shows a modal form or the tree returns only
        // after it closes.
        action->trigger();
    }
    void verifyProjectCommands(bool enabled)
    {
        // Commands are looked up by objectName and dereferenced directly, so every listed name
        // must exist.
        for (const QString& name : ProjectCommandNames)
            QVERIFY2(window->command(name)->isEnabled() == enabled, qPrintable(name));
        for (int p : ProjectButtons)
            QVERIFY2(window->toolbarButton(p)->isEnabled() == enabled, qPrintable(QString::number(p)));
        // Import stays disabled with or without a project.
        QVERIFY(!window->command(QStringLiteral("Import"))->isEnabled());
        // New, Open, Help and Exit stay enabled in both states.
        for (const char* always : { "Np", "op", "help", "Exit" })
            QVERIFY(window->command(QLatin1String(always))->isEnabled());
        for (int p : { 1, 2, 9, 11 })
            QVERIFY(window->toolbarButton(p)->isEnabled());
    }
    void verifyMessage(int index, const QString& text, QMessageBox::Icon icon, QMessageBox::StandardButtons buttons)
    {
        // Forwards to the shared helper with this test's recorder, where index counts messages
        // from the start of the test.
        test::verifyMessage(*messages, index, text, icon, buttons);
    }
    // Closes the project tree once it shows (it is modal: the test waits in its loop meanwhile),
    // after running whileShown.
    void closeTreeWhenShown(std::function<void()> whileShown)
    {
        // A zero-delay timer fires in whatever event loop is running, including the tree's modal
        // loop. If the tree is not visible yet, the lambda schedules a fresh timer instead of
        // calling itself directly, so it polls once per loop pass until the tree appears.
        QTimer::singleShot(0, this, [this, whileShown] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                // The tree is found by objectName and visibility, so a hidden tree widget left
                // over from earlier is skipped.
                if (w->objectName() == QLatin1String("risk1") && w->isVisible()) {
                    // whileShown runs before the close so that it can observe state while the tree
                    // is still up, such as which commands are enabled.
                    whileShown();
                    w->close();
                    return;
                }
            }
            closeTreeWhenShown(whileShown);
        });
    }
    // Returns whatever project is current afterwards. That is the previous project, or an empty
    // path, when the New Project command creates nothing.
    QString newProjectVia(const QString& chosen)
    {
        // The file name must be queued before the trigger, because the save dialog is asked for
        // inside the command.
        dialogs->setNextFileName(chosen);
        trigger(QStringLiteral("Np"));
        return fx->session().projectPath();
    }

private Q_SLOTS:
    void initTestCase() { test::initTestEnvironment(); }
    void init()
    {
        // Built first: the workbench receives the fixture's session, and cleanup destroys the
        // fixture last.
        fx = std::make_unique<test::ProjectFixture>();
        messages = std::make_unique<ScriptedMessageBoxes>();
        dialogs = std::make_unique<ScriptedFileDialogs>();
        passphrases = std::make_unique<shell::ScriptedPassphrasePrompts>();
        // Recent projects are kept in the settings (see recentProjectsFollowTheOpenedOnes), so
        // without this line one test's list would leak into the next.
        QSettings().remove(QLatin1String(RecentProjects::Key)); // each test starts with no recent projects
        workbench
            = std::make_unique<Workbench>(fx->session(), *messages, *dialogs, test::programDir(), passphrases.get());
        window = &workbench->mainWindow();
        window->show();
        // Installed for every test, so each New Project below gets its organisation prompt (Form2)
        // filled in and dismissed without a test having to arrange it.
        organisation = std::make_unique<test::ModalAnswer>(QStringLiteral("Form2"), [](QWidget* form) {
            form->findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(QStringLiteral("Test organisation"));
            form->findChild<QPushButton*>(QStringLiteral("Command2"))->click();
        });
    }
    void cleanup()
    {
        // Destroyed in reverse dependency order: the form answerer first, then the workbench,
        // which holds the fixture's session, then the fixture.
        organisation.reset();
        workbench.reset();
        fx.reset();
    }

    void startsWithOnlyTheFileHelpAndExitCommands()
    {
        // The objectName is checked alongside the caption.
        QCOMPARE(window->objectName(), QStringLiteral("MDIForm1"));
        QCOMPARE(window->windowTitle(), QStringLiteral("Korvane"));
        verifyProjectCommands(false);
        QSignalSpy tree(window, &MainWindow::projectTreeRequested);
        // QAction::trigger does nothing on a disabled action, so neither this call nor the EP call
        // emits the tree request.
        window->toolbarButton(3)->trigger(); // disabled: nothing happens
        window->command(QStringLiteral("EP"))->trigger();
        QCOMPARE(tree.count(), 0);
    }

    void windowTitlesGetNothingAdded()
    {
        // The platform adds a display name, once one is set, to every window title; until then the
        // display name follows the application name.
        const QString testName = QCoreApplication::applicationName();
        // Saved so that the changes made to name the program can be undone before the next test.
        const QString testOrganisation = QCoreApplication::organizationName();
        Workbench::nameApplication();
        const QString programName = QCoreApplication::applicationName();
        // With no display name set, changing the application name moves the display name with it.
        // This shows that Workbench::nameApplication sets no display name that the platform could
        // append to titles.
        QCoreApplication::setApplicationName(QStringLiteral("another name"));
        const QString displayName = QGuiApplication::applicationDisplayName();
        QCoreApplication::setApplicationName(testName);
        QCoreApplication::setOrganizationName(testOrganisation);
        QCOMPARE(programName, QStringLiteral("Korvane"));
        QCOMPARE(displayName, QStringLiteral("another name"));
        // The native window title carries no suffix such as " - Korvane".
        QCOMPARE(window->windowHandle()->title(), QStringLiteral("Korvane"));
        // The project tree's top-level window is checked the same way once shown.
        QWidget* tree = workbench->projectTree().window();
        tree->show();
        QCOMPARE(tree->windowHandle()->title(), QStringLiteral("ADD/MODIFY ASSETS,CONTROLS AND ISMS DOCUMENTS"));
    }

    // Every entry of the menu bar, its menus and the toolbar, in order: where it stands, its
    // objectName and caption, for a toolbar button its key, tooltip and picture, and whether it acts
    // before and after a project is open.
    void menusAndToolbarFollowTheirTables_data()
    {
        QTest::addColumn<QString>("container"); // "menubar", a menu's objectName, or "Toolbar1"
        QTest::addColumn<int>("position"); // from 0 in the menu bar and menus, from 1 on the toolbar
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("opensMenu");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<int>("picture");
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("after");
        // Menu entries have no key, tooltip or picture, so those columns are filled with an empty
        // string and 0; the toolbar-only checks never read them.
        const auto entry = [](const char* container, int position, const char* name, const char* caption,
                              bool opensMenu, bool before, bool after) {
            // Rows are named from container, position and name, for example "File 2 EP", so a
            // failure points at the exact entry.
            QTest::addRow("%s %d %s", container, position, name)
                << QString::fromLatin1(container) << position << QString::fromLatin1(name)
                << QString::fromLatin1(caption) << opensMenu << QString() << QString() << 0 << before << after;
        };
        entry("menubar", 0, "File", "&File", true, true, true);
        entry("menubar", 1, "rep", "&Reports", true, true, true);
        // Captions are compared exactly, misspellings and trailing blanks included (see
        // "Producedure" and "&Check List ").
        entry("menubar", 2, "PSOA", "&Process SOA", false, false, true);
        entry("menubar", 3, "trace1", "&Traceability of Documents", false, false, true);
        entry("menubar", 4, "p_g", "Producedure &generator", false, false, true);
        entry("menubar", 5, "db", "Databases", true, true, true);
        entry("menubar", 6, "help", "&Help", false, true, true);
        entry("menubar", 7, "Exit", "E&xit", false, true, true);
        entry("File", 0, "Np", "&New Project", false, true, true);
        entry("File", 1, "op", "&Open Project", false, true, true);
        entry("File", 2, "EP", "&Edit Project", false, false, true);
        // The import of a risk register from a spreadsheet, at the end of the menu.
        entry("File", 3, "importRegister", "&Import risk register...", false, false, true);
        entry("File", 4, "changePassphrase", "Change &passphrase...", false, false, true);
        entry("rep", 0, "soa", "Statement of &Applicability (SOA)", false, false, true);
        entry("rep", 1, "RTP", "&Risk Assessment and RTP report", false, false, true);
        entry("rep", 2, "CL", "&Check List ", false, false, true);
        entry("rep", 3, "Docu", "ISMS &Docuements", false, false, true);
        entry("rep", 4, "sp", "Sa&mple policy", false, false, true);
        entry("rep", 5, "SS", "Sample &Scope", false, false, true);
        entry("rep", 6, "IP", "ISMS &Procedures", false, false, true);
        entry("db", 0, "MU", "&Master update", false, false, true);
        entry("db", 1, "OD", "&Organisation data", false, false, true);
        // Import is listed but is never enabled, not even after a project is made.
        entry("db", 2, "Import", "Import", false, false, false);
        // The Statement of Applicability's own window, at the end of the menu.
        entry("db", 3, "SD", "Statement of Applicability &details...", false, false, true);

        // Toolbar names follow the pattern Toolbar1Button<position>, and every button is enabled
        // once a project exists.
        const auto button
            = [](int position, const char* caption, const char* key, const char* tooltip, int picture, bool before) {
                  QTest::addRow("button %d", position)
                      << QStringLiteral("Toolbar1") << position << QStringLiteral("Toolbar1Button%1").arg(position)
                      << QString::fromLatin1(caption) << false << QString::fromLatin1(key)
                      << QString::fromLatin1(tooltip) << picture << before << true;
              };
        button(1, "&New", "New", "Create a new ISMS project", 1, true);
        button(2, "&Open", "open", "Open the existing project", 2, true);
        button(3, "&Edit", "Edit1", "Add/Modfy Asset details", 3, false);
        button(4, "S&OA", "soa", "Statement of Applicability report", 4, false);
        button(5, "&View", "View", "Risk assessment Report", 7, false);
        button(6, "Process SOA", "PSOA", "Click this button to update reason for ommision of controls", 8, false);
        button(7, "Trace", "", "Document traceability", 9, false);
        // The ampersand in a tooltip is literal text, not a shortcut marker.
        button(8, "Master", "", "Add & Update Treats and Vulnerabilities", 10, false);
        button(9, "&Help", "", "Help on Korvane", 6, true);
        // ORG reuses picture 10, the same one as Master at position 8.
        button(10, "ORG", "", "Edit organisation details", 10, false);
        // An empty tooltip is expected to show no tooltip at all; see the comparison at 443.
        button(11, "E&xit", "Exit", "", 5, true);
    }
    void menusAndToolbarFollowTheirTables()
    {
        QFETCH(QString, container);
        QFETCH(int, position);
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(bool, opensMenu);
        QFETCH(QString, key);
        QFETCH(QString, tooltip);
        QFETCH(int, picture);
        QFETCH(bool, before);
        QFETCH(bool, after);

        // Each container holds its entries and nothing else (no separators either).
        QCOMPARE(window->menuBar()->actions().size(), 8);
        // The counts are checked in every row, so an added or missing entry fails each row instead
        // of one.
        QCOMPARE(window->findChild<QMenu*>(QStringLiteral("File"))->actions().size(), 5);
        QCOMPARE(window->findChild<QMenu*>(QStringLiteral("rep"))->actions().size(), 7);
        QCOMPARE(window->findChild<QMenu*>(QStringLiteral("db"))->actions().size(), 4);
        auto* toolbar = window->findChild<QToolBar*>(QStringLiteral("Toolbar1"));
        QCOMPARE(toolbar->actions().size(), 11);

        QAction* action = nullptr;
        // Toolbar positions start at 1 and QToolBar::actions() starts at 0, hence position − 1.
        if (container == QLatin1String("menubar"))
            action = window->menuBar()->actions().at(position);
        else if (container == QLatin1String("Toolbar1"))
            action = toolbar->actions().at(position - 1);
        else
            action = window->findChild<QMenu*>(container)->actions().at(position);
        // An entry that opens a menu is named by its menu's objectName; other entries are named by
        // the action's own objectName.
        QCOMPARE(action->menu() ? action->menu()->objectName() : action->objectName(), name);
        QCOMPARE(action->text(), caption);
        QCOMPARE(action->menu() != nullptr, opensMenu);

        if (container == QLatin1String("Toolbar1")) {
            QCOMPARE(action, window->toolbarButton(position));
            QCOMPARE(action->property("key").toString(), key);
            QCOMPARE(action->property("picture").toInt(), picture);
            const QSize size(24, 24);
            // Pictures are numbered from 1 in imageList2, so picture p is entry p − 1. The icon is
            // compared as a 24×24 image.
            QCOMPARE(action->icon().pixmap(size).toImage(),
                     ToolbarImages::imageList2().at(picture - 1).pixmap(size).toImage());

            // The tooltip the button shows when the pointer rests on it.
            QToolTip::hideText();
            // QTRY waits until an earlier tooltip is really gone, so the visibility read at 443
            // reflects only the event sent below.
            QTRY_VERIFY(!QToolTip::isVisible());
            QWidget* widget = toolbar->widgetForAction(action);
            const QPoint centre = widget->rect().center();
            // A synthetic ToolTip help event at the button's centre, with local and global
            // positions, stands in for the pointer resting there.
            QHelpEvent rest(QEvent::ToolTip, centre, widget->mapToGlobal(centre));
            QApplication::sendEvent(widget, &rest);
            QCOMPARE(QToolTip::isVisible() ? QToolTip::text() : QString(), tooltip);
            QToolTip::hideText();
        }

        QCOMPARE(action->isEnabled(), before);
        // Each row then makes a project to check the entry's state after; init's organisation
        // answer handles the prompt that New Project raises.
        newProjectVia(fx->path(QStringLiteral("plan.qrm")));
        QVERIFY(fx->session().hasProject());
        QCOMPARE(action->isEnabled(), after);
    }

    void newProjectFollowsTheChosenName_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("created"); // empty: nothing happens
        QTest::newRow("cancelled") << QString() << QString();
        // A name without an extension is refused and nothing is created. Other extensions get
        // ".qrm" appended, and the check is case-sensitive: plan.QRM becomes plan.QRM.qrm.
        QTest::newRow("no extension") << "plan" << QString();
        QTest::newRow("qrm") << "plan.qrm"
                             << "plan.qrm";
        QTest::newRow("txt") << "plan.txt"
                             << "plan.txt.qrm";
        QTest::newRow("upper-case QRM") << "plan.QRM"
                                        << "plan.QRM.qrm";
    }
    void newProjectFollowsTheChosenName()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, created);
        QSignalSpy org(&workbench->projectFiles(), &ProjectFileCommands::organisationDetailsRequested);
        dialogs->setNextFileName(chosen.isEmpty() ? QString() : fx->path(chosen));
        // Read before the trigger. With no project and a cleared recent list, this is the folder
        // that the dialog must be offered.
        const QString start = workbench->projectFiles().startFolder(); // no project yet: documents or home
        trigger(QStringLiteral("Np"));
        QCOMPARE(dialogs->calls().size(), 1);
        QVERIFY(dialogs->calls().first().save);
        QCOMPARE(dialogs->calls().first().title, QStringLiteral("New Project"));
        QCOMPARE(dialogs->calls().first().folder, start);
        // The program folder must never be offered for saving.
        QVERIFY(dialogs->calls().first().folder != test::programDir());
        QCOMPARE(dialogs->calls().first().filter, QStringLiteral("project File (*.qrm)"));
        // Neither the refused nor the accepted names raise a message box.
        QVERIFY(messages->shown().isEmpty());
        if (created.isEmpty()) {
            QVERIFY(!fx->session().hasProject());
            QCOMPARE(org.count(), 0);
            // No file is left behind in the fixture's folder when nothing is created.
            QCOMPARE(QDir(fx->dir.path()).entryList(QDir::Files).size(), 0);
            verifyProjectCommands(false);
            return;
        }
        QCOMPARE(fx->session().projectPath(), fx->path(created));
        // readBack must succeed, so the created file is a readable project.
        QVERIFY(test::readBack(fx->path(created)));
        // The organisation details are asked for once, after a project is created.
        QCOMPARE(org.count(), 1);
        verifyProjectCommands(true);
    }

    void newOverTheOpenProjectAsksOnceMore_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("Cancel") << int(QMessageBox::Cancel);
        QTest::newRow("OK") << int(QMessageBox::Ok);
    }
    void newOverTheOpenProjectAsksOnceMore()
    {
        QFETCH(int, answer);
        // The asset row added next makes a replacement visible: a fresh template copy does not
        // have it.
        const QString path = newProjectVia(fx->path(QStringLiteral("plan.qrm")));
        {
            // The scope closes the recordset before the project is replaced.
            store::Recordset rs(fx->db(), QStringLiteral("select * from asset"));
            rs.AddNew();
            rs.setField(0, QStringLiteral("mine"));
            QVERIFY(rs.Update());
        }
        QSignalSpy org(&workbench->projectFiles(), &ProjectFileCommands::organisationDetailsRequested);
        // Queued for the confirmation that New Project asks when the chosen file is the open
        // project.
        messages->setNextAnswer(QMessageBox::StandardButton(answer));
        newProjectVia(path);
        QCOMPARE(messages->shown().size(), 1);
        verifyMessage(0, QStringLiteral("Please confirm once again"), QMessageBox::Question,
                      QMessageBox::Ok | QMessageBox::Cancel);
        auto back = test::readBack(path);
        store::Recordset mine(back.get(), QStringLiteral("select * from asset where asset_name = ?"),
                              { QStringLiteral("mine") });
        if (answer == QMessageBox::Cancel) {
            // After Cancel, the project commands are off, yet the file keeps its row.
            verifyProjectCommands(false);
            QCOMPARE(org.count(), 0);
            QCOMPARE(mine.RecordCount(), 1); // nothing replaced
        } else {
            verifyProjectCommands(true);
            QCOMPARE(org.count(), 1);
            // After OK, the file is a fresh template copy at the same path.
            QCOMPARE(mine.RecordCount(), 0); // a fresh copy of the template
            QCOMPARE(fx->session().projectPath(), path);
        }
    }

    void openProjectShowsTheNoticeThenTheTree()
    {
        const QString path = newProjectVia(fx->path(QStringLiteral("plan.qrm")));
        // The session is released and the commands disabled, which leaves the file on disk with no
        // project open, as after a fresh start.
        fx->session().release();
        window->disableProjectCommands();
        QSignalSpy tree(&workbench->projectFiles(), &ProjectFileCommands::projectTreeRequested);
        dialogs->setNextFileName(path);
        bool treeShown = false;
        bool enabledWhileTreeShown = true;
        // Arranged before the trigger, because opening blocks in the tree's modal loop until the
        // timer closes the tree.
        closeTreeWhenShown([&] {
            treeShown = true;
            enabledWhileTreeShown = window->command(QStringLiteral("EP"))->isEnabled();
        });
        // Toolbar button 2 is Open.
        window->toolbarButton(2)->trigger();
        QVERIFY(treeShown);
        // The change-control notice is the first message: New Project raised none.
        verifyMessage(0, ProjectFileCommands::changeControlNotice(), QMessageBox::Information, QMessageBox::Ok);
        const auto& open = dialogs->calls().last();
        QVERIFY(!open.save);
        QCOMPARE(open.title, QStringLiteral("Open Project"));
        // With a project made just before, its folder is offered.
        QCOMPARE(open.folder, fx->dir.path()); // the folder of the project made just before
        QCOMPARE(open.filter, QStringLiteral("project File (*.qrm)"));
        QCOMPARE(tree.count(), 1);
        QVERIFY(!enabledWhileTreeShown); // the commands follow once the tree is closed
        QCOMPARE(fx->session().projectPath(), path);
        verifyProjectCommands(true);
    }

    // New Project and Open Project open in the folder of the project open or opened last, the
    // first of those still there; without one, in the user's documents folder, else at home.
    void theProjectDialogsOpenWhereTheLastProjectWas_data()
    {
        QTest::addColumn<bool>("documents"); // the home folder has a documents folder
        QTest::addColumn<QStringList>("recent"); // below the test's folder; the first exists
        QTest::addColumn<bool>("open"); // a project is open, in the folder "open"
        QTest::addColumn<QString>("expected"); // below the test's folder
        // Expected folders are relative to the test's temporary root. "gone" is never created, so
        // the rows with "gone" show a vanished folder being skipped.
        QTest::newRow("nothing yet, documents") << true << QStringList() << false << "home/Documents";
        QTest::newRow("nothing yet, no documents") << false << QStringList() << false << "home";
        QTest::newRow("a recent project") << true << QStringList{ "work/plan.qrm", "old/plan.qrm" } << false << "work";
        QTest::newRow("a recent project whose folder has gone")
            << true << QStringList{ "gone/plan.qrm", "old/plan.qrm" } << false << "old";
        QTest::newRow("only projects whose folders have gone")
            << false << QStringList{ "gone/plan.qrm" } << false << "home";
        QTest::newRow("the project open") << true << QStringList{ "work/plan.qrm" } << true << "open";
    }
    void theProjectDialogsOpenWhereTheLastProjectWas()
    {
        QFETCH(bool, documents);
        QFETCH(QStringList, recent);
        QFETCH(bool, open);
        QFETCH(QString, expected);
        // A private root with home, work, old and open, so HOME and the recent paths can point at
        // real or missing folders.
        QTemporaryDir root;
        const QDir dir(root.path());
        for (const char* folder : { "home", "work", "old", "open" })
            QVERIFY(dir.mkpath(QLatin1String(folder)));
        if (documents)
            QVERIFY(dir.mkpath(QStringLiteral("home/Documents")));
        const QByteArray home = qgetenv("HOME");
        // The guard restores HOME when the test ends, including an early return from a failed
        // check.
        const auto restore = qScopeGuard([home] { qputenv("HOME", home); });
        qputenv("HOME", QFile::encodeName(dir.filePath(QStringLiteral("home"))));
        // Added in reverse, so the list's first entry is added last and becomes the most recent.
        for (auto it = recent.crbegin(); it != recent.crend(); ++it)
            RecentProjects::add(dir.filePath(*it));
        if (open) {
            newProjectVia(dir.filePath(QStringLiteral("open/plan.qrm")));
            QVERIFY(fx->session().hasProject());
        }
        // Dialog calls made by the New in the "open" row are counted out, so the next two calls
        // are read by index.
        const qsizetype before = dialogs->calls().size();
        // An empty name cancels each dialog; only the folder each dialog was offered matters here.
        dialogs->setNextFileName(QString());
        trigger(QStringLiteral("Np"));
        dialogs->setNextFileName(QString());
        trigger(QStringLiteral("op"));
        QCOMPARE(dialogs->calls().size(), before + 2);
        const auto& created = dialogs->calls().at(before);
        const auto& opened = dialogs->calls().at(before + 1);
        QCOMPARE(created.title, QStringLiteral("New Project"));
        QCOMPARE(opened.title, QStringLiteral("Open Project"));
        // New and Open offer the same folder in every row.
        QCOMPARE(created.folder, dir.filePath(expected));
        QCOMPARE(opened.folder, dir.filePath(expected));
    }

    void openingAMissingFileKeepsThePreviousProject()
    {
        const QString path = newProjectVia(fx->path(QStringLiteral("plan.qrm")));
        dialogs->setNextFileName(fx->path(QStringLiteral("gone.qrm")));
        trigger(QStringLiteral("op"));
        // The notice comes first, at index 0, and the refusal second.
        QCOMPARE(messages->shown().size(), 2);
        verifyMessage(1, QStringLiteral(" Project doenot exists"), QMessageBox::Critical, QMessageBox::Ok);
        // The previous project stays current, with its commands enabled.
        QCOMPARE(fx->session().projectPath(), path);
        QVERIFY(fx->session().hasProject());
        verifyProjectCommands(true);
    }

    void openingABadFileNamesTheFileAndTheReason()
    {
        const QString bad = fx->path(QStringLiteral("notes.qrm"));
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("meeting notes");
        f.close();
        dialogs->setNextFileName(bad);
        trigger(QStringLiteral("op"));
        // The path in the message uses native separators, as in every refusal below.
        verifyMessage(1,
                      QStringLiteral("The project \"%1\" could not be opened: it is not a Korvane project file.")
                          .arg(QDir::toNativeSeparators(bad)),
                      QMessageBox::Critical, QMessageBox::Ok);
        verifyProjectCommands(false);
        QVERIFY(!fx->session().hasProject());
    }

    void openingANewerProjectNamesBothSchemasAndKeepsThePreviousOne()
    {
        const QString path = newProjectVia(fx->path(QStringLiteral("plan.qrm")));
        QByteArray image;
        store::StoreError error;
        // The project's contents are read with the current password, their schema entry is set to
        // 3, and the result is written back sealed as a separate file.
        QVERIFY(store::ProjectDatabase::readImage(path, store::DatabasePassword::current(), &image, &error));
        const QString newer = fx->path(QStringLiteral("newer.qrm"));
        QVERIFY(test::writeSealed(
            newer, test::alteredImage(image, QByteArray("UPDATE korvane_meta SET value = '3' WHERE key = 'schema'"))));
        dialogs->setNextFileName(newer);
        trigger(QStringLiteral("op"));
        QCOMPARE(messages->shown().size(), 2);
        // The message names both the file's schema (3) and the highest schema this program reads
        // (2).
        verifyMessage(
            1,
            QStringLiteral("The project \"%1\" could not be opened: it was made by a newer Korvane (schema 3); "
                           "this one reads up to schema 2.")
                .arg(QDir::toNativeSeparators(newer)),
            QMessageBox::Critical, QMessageBox::Ok);
        QCOMPARE(fx->session().projectPath(), path);
        QVERIFY(fx->session().hasProject());
        verifyProjectCommands(true);
    }

    void newWithoutTemplateSaysSoAndCreatesNothing()
    {
        const QString path = newProjectVia(fx->path(QStringLiteral("plan.qrm")));
        // A second workbench over a folder with no template. It shares the session and the
        // recorders, so its messages land in the same list.
        Workbench other(fx->session(), *messages, *dialogs, fx->path(QStringLiteral("empty-program-dir")),
                        passphrases.get());
        dialogs->setNextFileName(fx->path(QStringLiteral("second.qrm")));
        other.mainWindow().command(QStringLiteral("Np"))->trigger();
        // Only one message: second.qrm does not exist, so no confirmation comes before the
        // failure.
        QCOMPARE(messages->shown().size(), 1);
        // Only the start is compared; the rest of the reason is not checked here.
        QVERIFY(messages->shown().first().text.startsWith(
            QStringLiteral("The project \"%1\" could not be created: "
                           "the project template")
                .arg(QDir::toNativeSeparators(fx->path(QStringLiteral("second.qrm"))))));
        QCOMPARE(messages->shown().first().icon, QMessageBox::Critical);
        // No file is created, and the first project stays current.
        QVERIFY(!QFile::exists(fx->path(QStringLiteral("second.qrm"))));
        QCOMPARE(fx->session().projectPath(), path);
    }

    // Whatever fails, a project is either current and working with its commands on, or there is none
    // and they are off.
    void aFailedNewKeepsTheProjectAndItsCommands_data()
    {
        QTest::addColumn<bool>("projectBefore");
        QTest::addColumn<QString>("target"); // "missing folder", or "open project" (replaced, without template)
        QTest::newRow("into a missing folder, no project") << false << "missing folder";
        QTest::newRow("into a missing folder, a project open") << true << "missing folder";
        QTest::newRow("over the open project, the template gone") << true << "open project";
    }
    void aFailedNewKeepsTheProjectAndItsCommands()
    {
        QFETCH(bool, projectBefore);
        QFETCH(QString, target);
        // A program folder whose template can be taken away.
        const QString programDir = fx->path(QStringLiteral("program"));
        QVERIFY(QDir().mkpath(programDir + QLatin1String("/bin")));
        const QString templateCopy = programDir + QLatin1String("/bin/plenk.vat");
        QVERIFY(QFile::copy(test::templatePath(), templateCopy));
        Workbench bench(fx->session(), *messages, *dialogs, programDir, passphrases.get());
        MainWindow& main = bench.mainWindow();
        const QString open = fx->path(QStringLiteral("plan.qrm"));
        if (projectBefore) {
            dialogs->setNextFileName(open);
            main.command(QStringLiteral("Np"))->trigger();
            QVERIFY(fx->session().hasProject());
            QVERIFY(main.command(QStringLiteral("EP"))->isEnabled());
            store::Recordset rs(fx->db(), QStringLiteral("select * from asset"));
            rs.AddNew();
            rs.setField(0, QStringLiteral("mine"));
            QVERIFY(rs.Update());
        }
        // Cleared so that the last message shown after the trigger is the failure.
        messages->clear();

        // By default the target is inside folders that do not exist.
        QString chosen = fx->path(QStringLiteral("no/such/folder/new.qrm"));
        QString reason = QStringLiteral("the folder \"%1\" does not exist")
                             .arg(QDir::toNativeSeparators(fx->path(QStringLiteral("no/such/folder"))));
        if (target == QLatin1String("open project")) {
            QVERIFY(QFile::remove(templateCopy));
            chosen = open;
            // Here the template path appears as given, without native separators.
            reason = QStringLiteral("the project template \"%1\" is missing or unusable").arg(templateCopy);
            // OK answers the confirmation over the open project, so creation goes ahead and fails
            // on the missing template.
            messages->setNextAnswer(QMessageBox::Ok);
        }
        dialogs->setNextFileName(chosen);
        main.command(QStringLiteral("Np"))->trigger();
        const auto& failure = messages->shown().last();
        QCOMPARE(failure.icon, QMessageBox::Critical);
        // The failure offers OK alone, with a critical icon.
        QCOMPARE(failure.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY2(failure.text.startsWith(QStringLiteral("The project \"%1\" could not be created: %2")
                                             .arg(QDir::toNativeSeparators(chosen), reason)),
                 qPrintable(failure.text));

        // Whatever the cause, the session keeps exactly the state it had before.
        QCOMPARE(fx->session().hasProject(), projectBefore);
        for (const QString& name : ProjectCommandNames)
            QVERIFY2(main.command(name)->isEnabled() == projectBefore, qPrintable(name));
        if (projectBefore) {
            QCOMPARE(fx->session().projectPath(), open);
            // The project still works, and its file is as it was.
            store::Recordset rs(fx->db(), QStringLiteral("select * from asset"));
            rs.AddNew();
            rs.setField(0, QStringLiteral("after"));
            QVERIFY(rs.Update());
            auto back = test::readBack(open);
            QCOMPARE(store::Recordset(back.get(), QStringLiteral("select * from asset where asset_name = ?"),
                                      { QStringLiteral("mine") })
                         .RecordCount(),
                     1);
        }
    }

    void processSoaAsksThenOpensTheJustification_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("OK") << int(QMessageBox::Ok);
        QTest::newRow("Cancel") << int(QMessageBox::Cancel);
    }
    void processSoaAsksThenOpensTheJustification()
    {
        QFETCH(int, answer);
        newProjectVia(fx->path(QStringLiteral("plan.qrm")));
        QWidget* shownOver = nullptr;
        // Form3 is answered with "La&ter", and the form's parent is recorded to check where it
        // appeared.
        test::ModalAnswer justification(QStringLiteral("Form3"), [&](QWidget* form) {
            shownOver = form->parentWidget();
            form->findChild<QPushButton*>(QStringLiteral("Command3"))->click(); // "La&ter"
        });
        messages->setNextAnswer(QMessageBox::StandardButton(answer));
        // Toolbar button 6 is Process SOA; its question is answered with the queued button.
        window->toolbarButton(6)->trigger();
        verifyMessage(0, soa::SoaCommands::processSoaQuestion(), QMessageBox::Question,
                      QMessageBox::Ok | QMessageBox::Cancel);
        // The justification form appears only after OK, and then over the main window.
        QCOMPARE(justification.answered(), answer == QMessageBox::Ok ? 1 : 0);
        if (answer == QMessageBox::Ok)
            QCOMPARE(shownOver, window);
    }

    // "Master" adds to the lists; the risk editor offers the new entry the next time it opens.
    void masterDataFeedsTheRiskEditor()
    {
        newProjectVia(fx->path(QStringLiteral("plan.qrm")));
        QWidget* shownOver = nullptr;
        // Form7 gets "Server room" typed into Combo2, then Command1 and Command2 clicked in that
        // order.
        test::ModalAnswer master(QStringLiteral("Form7"), [&](QWidget* form) {
            shownOver = form->parentWidget();
            form->findChild<QComboBox*>(QStringLiteral("Combo2"))->setCurrentText(QStringLiteral("Server room"));
            form->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
            form->findChild<QPushButton*>(QStringLiteral("Command2"))->click();
        });
        window->toolbarButton(8)->trigger();
        QCOMPARE(master.answered(), 1);
        QCOMPARE(shownOver, window);
        QVERIFY(messages->shown().isEmpty());
        // The tree's signal is emitted directly, so the risk editor opens without the tree being
        // shown.
        Q_EMIT workbench->projectTree().riskEditorRequested();
        QVERIFY(workbench->riskEditor());
        auto* assets = workbench->riskEditor()->findChild<QComboBox*>(QStringLiteral("Combo1"));
        // The new entry is the last item of the editor's asset list.
        QCOMPARE(assets->itemText(assets->count() - 1), QStringLiteral("Server room"));
    }

    void exitAsksBeforeQuitting_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("answer");
        QTest::newRow("menu, No") << "menu" << int(QMessageBox::No);
        QTest::newRow("menu, Yes") << "menu" << int(QMessageBox::Yes);
        QTest::newRow("button 11, Yes") << "button" << int(QMessageBox::Yes);
        // The close button goes through the window's close, which asks the same question.
        QTest::newRow("close button, No") << "close" << int(QMessageBox::No);
    }
    void exitAsksBeforeQuitting()
    {
        QFETCH(QString, how);
        QFETCH(int, answer);
        const QString path = newProjectVia(fx->path(QStringLiteral("plan.qrm")));
        messages->setNextAnswer(QMessageBox::StandardButton(answer));
        if (how == QLatin1String("menu"))
            trigger(QStringLiteral("Exit"));
        else if (how == QLatin1String("button"))
            window->toolbarButton(11)->trigger();
        else
            window->close();
        verifyMessage(0, QStringLiteral("Would you like to Quit"), QMessageBox::Question,
                      QMessageBox::Yes | QMessageBox::No);
        // The window stays visible only if the answer was No.
        QCOMPARE(window->isVisible(), answer == QMessageBox::No);
        // Either way the project stays current.
        QCOMPARE(fx->session().projectPath(), path);
    }

    void theProgramEndsWhenTheMainWindowClosesOverAnOpenTree()
    {
        newProjectVia(fx->path(QStringLiteral("plan.qrm")));
        // The tree is shown modeless, so the main window can be closed while it is open.
        workbench->projectTree().showModeless();
        QVERIFY(QTest::qWaitForWindowExposed(workbench->projectTree().window()));
        // Closed with Yes from inside the application's event loop, as a user would: the platform
        // reports the last window closed (upon which the application quits) only there.
        QSignalSpy lastWindowClosed(qApp, &QGuiApplication::lastWindowClosed);
        // Runs inside exec below: it answers Yes, closes the main window, then asks exec to
        // return.
        QTimer::singleShot(0, this, [&] {
            messages->setNextAnswer(QMessageBox::Yes);
            window->close();
            QApplication::exit();
        });
        QApplication::exec();
        // This test program goes on: the quit that the close asked for is not delivered.
        QCoreApplication::removePostedEvents(qApp, QEvent::Quit);
        // Closing the main window over the open tree ends with a last-window-closed signal,
        // emitted exactly once.
        QCOMPARE(lastWindowClosed.count(), 1);
        QCOMPARE(messages->shown().size(), 1);
        verifyMessage(0, QStringLiteral("Would you like to Quit"), QMessageBox::Question,
                      QMessageBox::Yes | QMessageBox::No);
    }

    void splashGivesWayOnAKeyOrAClick_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("key") << "key";
        QTest::newRow("click on the window") << "window";
        QTest::newRow("click on the title") << "Label15";
        QTest::newRow("click on the version") << "Label16";
    }
    void splashGivesWayOnAKeyOrAClick()
    {
        QFETCH(QString, how);
        // The splash loads its logo from the program folder's bin directory.
        SplashWindow splash(test::programDir() + QStringLiteral("/bin/logo.gif"));
        QSignalSpy proceed(&splash, &SplashWindow::proceed);
        splash.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        QCOMPARE(splash.findChild<QLabel*>(QStringLiteral("Label16"))->text(), QStringLiteral("Version1.0"));
        QCOMPARE(
            splash.findChild<QLabel*>(QStringLiteral("Label15"))->text(),
            QStringLiteral("Risk assessment,  RTP and  ISMS Document preparation tool kit and  per ISO/IEC 27001"));
        // A key, a click 5 pixels in from the bottom-left corner, or a click on either label; each
        // must give way.
        if (how == QLatin1String("key"))
            QTest::keyClick(&splash, Qt::Key_Space);
        else if (how == QLatin1String("window"))
            QTest::mouseClick(&splash, Qt::LeftButton, {}, QPoint(5, splash.height() - 5));
        else
            QTest::mouseClick(splash.findChild<QLabel*>(how), Qt::LeftButton);
        // proceed is emitted exactly once, and the splash hides itself.
        QCOMPARE(proceed.count(), 1);
        QVERIFY(!splash.isVisible());
    }

    void splashHasAFixedToolWindowBorderCentredOnTheScreen()
    {
        SplashWindow splash(test::programDir() + QStringLiteral("/bin/logo.gif"));
        const Qt::WindowFlags flags = splash.windowFlags();
        // A tool window, so it is not listed in the task bar.
        QCOMPARE(splash.windowType(), Qt::Tool); // not in the task bar
        QVERIFY(!flags.testFlag(Qt::FramelessWindowHint));
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowTitleHint));
        // No title-bar button is allowed; the flag that fails is printed in hex.
        for (Qt::WindowType button :
             { Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint,
               Qt::WindowMaximizeButtonHint, Qt::WindowContextHelpButtonHint })
            QVERIFY2(!flags.testFlag(button), qPrintable(QString::number(button, 16)));
        // Equal minimum and maximum sizes make the window fixed in size.
        QCOMPARE(splash.minimumSize(), splash.maximumSize());
        splash.show();
        QVERIFY(QTest::qWaitForWindowExposed(&splash));
        // The frame, title bar included, is centred in the available area of the screen the window
        // is on.
        QCOMPARE(splash.frameGeometry().center(), splash.screen()->availableGeometry().center());
    }

    // korvane PROJECT.qrm: once the splash gives way, the project opens as Open Project opens one,
    // with its notice, and a missing or damaged file is refused with Open Project's own messages.
    void aProjectNamedFromOutsideOpensAfterTheSplash_data()
    {
        QTest::addColumn<QString>("file"); // a project, a file that is not there, a damaged one
        QTest::addColumn<QString>("message"); // the refusal after the notice; %1: the file
        QTest::newRow("a project") << "plan.qrm" << QString();
        QTest::newRow("missing") << "gone.qrm"
                                 << " Project doenot exists";
        QTest::newRow("damaged") << "notes.qrm"
                                 << "The project \"%1\" could not be opened: it is not a Korvane project file.";
    }
    void aProjectNamedFromOutsideOpensAfterTheSplash()
    {
        QFETCH(QString, file);
        QFETCH(QString, message);
        // A real project is made, then released with its commands off, so the start below begins
        // with no project open.
        const QString plan = newProjectVia(fx->path(QStringLiteral("plan.qrm")));
        fx->session().release();
        window->disableProjectCommands();
        {
            QFile notes(fx->path(QStringLiteral("notes.qrm")));
            QVERIFY(notes.open(QIODevice::WriteOnly));
            // A 13-byte text file with a .qrm name is the damaged project.
            QCOMPARE(notes.write("meeting notes"), qint64(13));
        }
        // Whether any message comes while the splash still stands.
        struct WatchingMessages : ScriptedMessageBoxes {
            // Called before each message is recorded, while the splash state can still be
            // observed.
            std::function<void()> beforeShow;
            QMessageBox::StandardButton show(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                             QMessageBox::StandardButtons buttons) override
            {
                beforeShow();
                return ScriptedMessageBoxes::show(parent, icon, text, buttons);
            }
        };
        auto watching = std::make_unique<WatchingMessages>();
        bool splashStood = false;
        // Latches true if any message arrives while the splash is still visible.
        watching->beforeShow = [this, &splashStood] { splashStood = splashStood || workbench->splash()->isVisible(); };
        // The workbench is rebuilt over the watching recorder, and window is repointed at its main
        // window.
        messages = std::move(watching);
        workbench
            = std::make_unique<Workbench>(fx->session(), *messages, *dialogs, test::programDir(), passphrases.get());
        window = &workbench->mainWindow();
        const QString path = fx->path(file);
        bool treeShown = false;
        // Only a successful open shows the tree, so only that row arranges to close it.
        if (message.isEmpty())
            closeTreeWhenShown([&] { treeShown = true; });
        // Dialog calls are counted so the test can show that a named file opens without a file
        // dialog.
        const int dialogCalls = dialogs->calls().size();
        workbench->start(path);
        QVERIFY(QTest::qWaitForWindowExposed(workbench->splash()));
        // The splash waits: nothing is asked until it gives way.
        QVERIFY(messages->shown().isEmpty()); // nothing before the splash gives way
        QTest::keyClick(workbench->splash(), Qt::Key_A);
        QVERIFY(window->isVisible());
        // QTRY because the messages come from event processing after the key press.
        QTRY_VERIFY(!messages->shown().isEmpty());
        QVERIFY(!splashStood);
        verifyMessage(0, ProjectFileCommands::changeControlNotice(), QMessageBox::Information, QMessageBox::Ok);
        QCOMPARE(dialogs->calls().size(), dialogCalls); // no file dialog
        if (message.isEmpty()) {
            QCOMPARE(messages->shown().size(), 1);
            QVERIFY(treeShown);
            QVERIFY(fx->session().hasProject());
            // The database opened is the project made at the start, since the row's file is
            // plan.qrm.
            QCOMPARE(fx->session().database()->path(), plan);
            verifyProjectCommands(true);
        } else {
            QCOMPARE(messages->shown().size(), 2);
            verifyMessage(1, message.arg(QDir::toNativeSeparators(path)), QMessageBox::Critical, QMessageBox::Ok);
            QVERIFY(!fx->session().hasProject());
            verifyProjectCommands(false);
        }
    }

    // Looks up recent0 to recent(Max+1), so a list longer than Max would show here.
    QStringList recentShown()
    {
        QStringList shown;
        for (int i = 0; i < RecentProjects::Max + 2; ++i)
            if (QAction* a = window->command(QStringLiteral("recent%1").arg(i)))
                shown << a->data().toString();
        // Each entry's data is its full path, in menu order.
        return shown;
    }
    // Makes n closed projects r0.qrm... and opens each in turn; their paths, first opened first.
    QStringList openInTurn(int n)
    {
        QStringList paths;
        for (int i = 0; i < n; ++i) {
            // Each project is created and then released, so all of them exist as closed files
            // before any is opened.
            paths << newProjectVia(fx->path(QStringLiteral("r%1.qrm").arg(i)));
            fx->session().release();
        }
        for (const QString& path : paths) {
            // Each open shows the modal tree, so a closer is arranged before every trigger.
            closeTreeWhenShown([] {});
            dialogs->setNextFileName(path);
            trigger(QStringLiteral("op"));
        }
        return paths;
    }

    // The File menu lists the projects last opened, the latest first, after its own commands and a
    // separator; a project opened again moves to the front; there are never more than eight.
    void recentProjectsFollowTheOpenedOnes()
    {
        QCOMPARE(recentShown(), QStringList());
        QStringList paths = openInTurn(10);
        QStringList expected;
        // Ten were opened; only the last eight remain, latest first: paths 9 down to 2.
        for (int i = 9; i >= 2; --i)
            expected << paths[i];
        QCOMPARE(recentShown(), expected);
        const QList<QAction*> entries = window->findChild<QMenu*>(QStringLiteral("File"))->actions();
        // The five commands, a separator, then eight recent entries.
        QCOMPARE(entries.size(), 5 + 1 + 8);
        QVERIFY(entries[5]->isSeparator());
        QCOMPARE(entries[6]->objectName(), QStringLiteral("recent0"));
        // Captions number from 1 ("&1 ") while objectNames number from 0, and the path uses native
        // separators.
        QCOMPARE(entries[6]->text(), QStringLiteral("&1 ") + QDir::toNativeSeparators(paths[9]));

        // Chosen from the menu, a project opens as Open Project opens it, and goes first.
        closeTreeWhenShown([] {});
        const int shownBefore = messages->shown().size();
        // recent4 is the fifth entry, expected[4] = paths[9 − 4] = paths[5].
        window->command(QStringLiteral("recent4"))->trigger();
        QCOMPARE(fx->session().database()->path(), paths[5]);
        verifyMessage(shownBefore, ProjectFileCommands::changeControlNotice(), QMessageBox::Information,
                      QMessageBox::Ok);
        expected.removeAll(paths[5]);
        // Opening it moves it to the front; the others keep their order.
        expected.prepend(paths[5]);
        QCOMPARE(recentShown(), expected);

        // Kept in the settings: the next session lists them as they were.
        workbench.reset();
        workbench
            = std::make_unique<Workbench>(fx->session(), *messages, *dialogs, test::programDir(), passphrases.get());
        window = &workbench->mainWindow();
        // The rebuilt workbench reads the same list back from the settings.
        QCOMPARE(recentShown(), expected);
    }

    // An entry whose file has gone is taken off the list when chosen, with a message, and nothing opens.
    void aRecentProjectThatHasGoneIsDropped()
    {
        // Three opened give the list r2, r1, r0, so recent1 is paths[1].
        const QStringList paths = openInTurn(3);
        fx->session().release();
        // The file is deleted after the menu was built, so the entry still shows.
        QVERIFY(QFile::remove(paths[1]));
        const int shownBefore = messages->shown().size();
        window->command(QStringLiteral("recent1"))->trigger();
        QCOMPARE(messages->shown().size(), shownBefore + 1);
        verifyMessage(shownBefore,
                      QStringLiteral("The project \"%1\" is no longer there; it is taken off the recent projects.")
                          .arg(QDir::toNativeSeparators(paths[1])),
                      QMessageBox::Warning, QMessageBox::Ok);
        QVERIFY(!fx->session().hasProject());
        // The entry is gone from both the menu and the stored list, and the remaining two keep
        // their order.
        QCOMPARE(recentShown(), QStringList({ paths[2], paths[0] }));
        QCOMPARE(RecentProjects::list(), QStringList({ paths[2], paths[0] }));
        // With two entries left, no recent2 command exists.
        QVERIFY(!window->command(QStringLiteral("recent2")));
    }

    void startsWithTheSplashThenTheMainWindow()
    {
        // Hidden first, so the test can check that start shows only the splash.
        window->hide();
        workbench->start();
        SplashWindow* splash = workbench->splash();
        QVERIFY(QTest::qWaitForWindowExposed(splash));
        QVERIFY(!window->isVisible());
        QTest::keyClick(splash, Qt::Key_A);
        QVERIFY(!splash->isVisible());
        QVERIFY(window->isVisible());
        // The main window appears maximised, with no project open.
        QVERIFY(window->isMaximized());
        verifyProjectCommands(false);
    }
};

QTEST_MAIN(TestMainWindow)
#include "TestMainWindow.moc"
