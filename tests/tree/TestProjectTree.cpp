/*
 * Qt Test suite that drives the project tree window against a freshly created project database.
 * Before each test, init builds a fixture project, scripted message boxes, SOA commands and a
 * ProjectTree whose callback runs the control selection check. cleanup tears them down again.
 * Tests read nodes through their key and image roles, press the right mouse button over nodes and
 * trigger menu actions. Several tests also build a Workbench to reach the tree through main window
 * toolbar buttons and to check modality. The scripted message boxes record every message shown, so
 * a test can count how often the check ran.
 */
#include "FileDialogs.h"
#include "MainWindow.h"
#include "MessageBoxes.h"
#include "ProjectTree.h"
#include "ProjectTreeWindow.h"
#include "ReportEngine.h"
#include "SoaCommands.h"
#include "TestProjectData.h"
#include "TestSupport.h"
#include "Workbench.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

using namespace korvane;
using tree::ProjectTreeWindow;

// Each private slot is one test case; QTest calls init before and cleanup after each of them, so
// every case starts from a new project.
class TestProjectTree : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::ProjectFixture> fx;
    // Records each message shown, with its text and icon, and answers questions with a scripted
    // answer; tests count check runs by the number of messages recorded here.
    std::unique_ptr<widgets::ScriptedMessageBoxes> messages;
    // Parent widget handed to the SOA commands; it is reset only after the commands that hold it.
    std::unique_ptr<QWidget> owner;
    std::unique_ptr<soa::SoaCommands> soa;
    // Holds the tree window while it exists; window() creates it on demand, and exists() tells
    // whether it is currently open.
    std::unique_ptr<tree::ProjectTree> tree;

    store::ProjectDatabase* db() { return fx->db(); }
    // QVERIFY returns only from this helper on failure, so the calling test goes on running, but
    // the failure is still recorded for the case.
    void addAsset(const QString& type, const QString& id, const QString& name, const QString& recommended = QString())
    {
        QVERIFY(test::addRegisterRow(db(), type, id, name, recommended));
    }
    // Reads the icon name stored on a node, such as "yes" or "non", instead of comparing pixmaps.
    static QString image(QTreeWidgetItem* item) { return item->data(0, ProjectTreeWindow::ImageRole).toString(); }
    // Reads the lookup key that node() finds a node by, which can differ from the text shown.
    static QString key(QTreeWidgetItem* item) { return item->data(0, ProjectTreeWindow::KeyRole).toString(); }
    // Collects the keys of the direct children in display order, so one comparison checks both
    // which children exist and their order.
    static QStringList childKeys(QTreeWidgetItem* item)
    {
        QStringList keys;
        for (int i = 0; i < item->childCount(); ++i)
            keys << key(item->child(i));
        return keys;
    }
    void rightPressOver(ProjectTreeWindow* w, const QString& overKey)
    {
        // The node is scrolled into view first; otherwise visualItemRect could lie outside the
        // viewport and the press would land on another row or on nothing.
        QTreeWidget* view = w->treeView();
        QTreeWidgetItem* over = w->node(overKey);
        view->scrollToItem(over);
        // Only a press is sent, with no release; the tests expect the asset menu to be open right
        // after it.
        QTest::mousePress(view->viewport(), Qt::RightButton, {}, view->visualItemRect(over).center());
    }

    // A click on a toolbar button of the main window as the platform delivers it, so that a modal
    // window blocks it.
    static void clickToolbarButton(shell::MainWindow& main, int position)
    {
        // The toolbar is found by object name, so renaming it breaks every test that clicks
        // through it.
        const auto* toolbar = main.findChild<QToolBar*>(QStringLiteral("Toolbar1"));
        QWidget* button = toolbar->widgetForAction(main.toolbarButton(position));
        // The click is sent to the main window's platform window rather than to the button widget,
        // so it takes the same path as a real click and a modal window can swallow it; the button
        // centre is mapped into main window coordinates for that reason.
        QTest::mouseClick(main.windowHandle(), Qt::LeftButton, {}, button->mapTo(&main, button->rect().center()));
    }

private Q_SLOTS:
    void initTestCase() { test::initTestEnvironment(); }
    void init()
    {
        // A new project per test keeps rows added by one case out of the next.
        fx = std::make_unique<test::ProjectFixture>();
        fx->newProject();
        messages = std::make_unique<widgets::ScriptedMessageBoxes>();
        owner = std::make_unique<QWidget>();
        soa = std::make_unique<soa::SoaCommands>(fx->session(), *messages, owner.get());
        // The tree reaches the SOA check only through this callback, which is why the message
        // counts in later tests depend on how often the tree calls it.
        tree = std::make_unique<tree::ProjectTree>(fx->session(), [this] { soa->runControlSelectionCheck(); });
    }
    void cleanup()
    {
        // The tree goes first because its callback calls into soa, and soa goes before owner
        // because it was built with the owner widget as parent.
        tree.reset();
        soa.reset();
        owner.reset();
        fx.reset();
    }

    // The catalogue part of the tree is fixed: root "f" has the children "a" (assets), "d"
    // (domains) and "s" (documents), in that order.
    void showsCatalogueAssetsAndDocuments()
    {
        ProjectTreeWindow* w = tree->window();
        QCOMPARE(w->objectName(), QStringLiteral("risk1"));
        QCOMPARE(w->windowTitle(), QStringLiteral("ADD/MODIFY ASSETS,CONTROLS AND ISMS DOCUMENTS"));
        QCOMPARE(w->treeView()->objectName(), QStringLiteral("TreeView1"));
        QTreeWidgetItem* root = w->node(QStringLiteral("f"));
        QCOMPARE(root->text(0), QStringLiteral("ISMS ISO/IEC27001"));
        QCOMPARE(image(root), QStringLiteral("sof"));
        QCOMPARE(childKeys(root), QStringList({ QStringLiteral("a"), QStringLiteral("d"), QStringLiteral("s") }));
        QCOMPARE(w->node(QStringLiteral("a"))->childCount(), 0); // empty register

        // The domain node "A" sits under "d" and holds the four control groups A.5 to A.8.
        QTreeWidgetItem* domain = w->node(QStringLiteral("A"));
        QCOMPARE(domain->parent(), w->node(QStringLiteral("d")));
        QCOMPARE(image(domain), QStringLiteral("ass"));
        QCOMPARE(childKeys(domain),
                 QStringList(
                     { QStringLiteral("A.5"), QStringLiteral("A.6"), QStringLiteral("A.7"), QStringLiteral("A.8") }));
        QTreeWidgetItem* organizational = w->node(QStringLiteral("A.5"));
        QCOMPARE(image(organizational), QStringLiteral("phy"));
        // Group A.5 holds 37 controls, and each control's text comes from the joined control text
        // of the database.
        QCOMPARE(organizational->childCount(), 37);
        QCOMPARE(organizational->child(0)->text(0), test::joinedControl(db(), 1));
        QCOMPARE(image(organizational->child(0)), QStringLiteral("non"));

        // The documents node gets one child per row of the docu table, and each type node is keyed
        // by column 1 of its row.
        store::Recordset types(db(), QStringLiteral("select * from docu"));
        QCOMPARE(w->node(QStringLiteral("s"))->childCount(), types.RecordCount());
        QCOMPARE(image(w->node(types.text(1))), QStringLiteral("inf"));
        QVERIFY(!w->isVisible()); // created by a call, not shown
    }

    void assetMenuHoldsItsItemsInOrder()
    {
        // The menu bar holds a single entry, the Asset menu, whose items are checked against the
        // table below by name, caption and starting enabled state.
        ProjectTreeWindow* w = tree->window();
        const QList<QAction*> bar = w->menuBar()->actions();
        QCOMPARE(bar.size(), 1);
        QCOMPARE(bar.first()->menu(), w->assetMenu());
        QCOMPARE(w->assetMenu()->objectName(), QStringLiteral("Asset"));
        QCOMPARE(w->assetMenu()->title(), QStringLiteral("A&sset"));
        struct Item {
            const char* name;
            const char* caption;
            bool enabled;
        };
        // Only Add and Exit start enabled; Edit, Copy, Delete and Paste start disabled.
        const QList<Item> table = {
            { "Add", "&Add", true },        { "Edit", "&Edit", false },   { "Copy", "&Copy", false },
            { "Delete", "&Delete", false }, { "Paste", "&Paste", false }, { "Exit", "&Exit", true },
        };
        const QList<QAction*> items = w->assetMenu()->actions();
        QCOMPARE(items.size(), table.size()); // nothing between them either
        for (int i = 0; i < table.size(); ++i) {
            QCOMPARE(items.at(i)->objectName(), QLatin1String(table.at(i).name));
            QCOMPARE(items.at(i)->text(), QLatin1String(table.at(i).caption));
            QCOMPARE(items.at(i)->isEnabled(), table.at(i).enabled);
        }
    }

    // Type nodes appear in the order their type first occurs in the register, not sorted:
    // Physical, Information, then the third type, even though Physical occurs again later.
    void assetsGroupByTypeInRegisterOrder()
    {
        addAsset(QStringLiteral("Physical"), QStringLiteral("P1"), QStringLiteral("Laptop"));
        addAsset(QStringLiteral("Information"), QStringLiteral("I1"), QStringLiteral("Laptop"));
        addAsset(QStringLiteral("Physical"), QStringLiteral("P2"), QStringLiteral("Laptop"));
        // Quotes and a non-ASCII character in both the type and the name check that the values
        // reach the tree unchanged.
        addAsset(QStringLiteral("Kunden'daten ✓"), QStringLiteral("K1"), QStringLiteral("O'Neil files"));
        ProjectTreeWindow* w = tree->window();
        QCOMPARE(childKeys(w->node(QStringLiteral("a"))),
                 QStringList(
                     { QStringLiteral("Physical"), QStringLiteral("Information"), QStringLiteral("Kunden'daten ✓") }));
        QTreeWidgetItem* physical = w->node(QStringLiteral("Physical"));
        // An asset node is keyed by id followed by name, so two assets both named "Laptop" stay
        // apart as "P1Laptop" and "P2Laptop".
        QCOMPARE(childKeys(physical), QStringList({ QStringLiteral("P1Laptop"), QStringLiteral("P2Laptop") }));
        QCOMPARE(physical->child(0)->text(0), QStringLiteral("Laptop"));
        QCOMPARE(physical->child(1)->text(0), QStringLiteral("Laptop"));
        QCOMPARE(image(physical->child(0)), QStringLiteral("inf"));
        QCOMPARE(w->node(QStringLiteral("K1O'Neil files"))->parent(), w->node(QStringLiteral("Kunden'daten ✓")));
    }

    // A register row with a null asset type must not create a type node with an empty key, and its
    // asset must not appear anywhere.
    void aRowWithoutAssetTypeAddsNoNode()
    {
        addAsset(QStringLiteral("Physical"), QStringLiteral("P1"), QStringLiteral("Safe"));
        {
            store::Recordset rs(db(), QStringLiteral("select * from master"));
            QVERIFY(rs.AddNew());
            QVERIFY(rs.setField(1, QVariant())); // asset_type null
            QVERIFY(rs.setField(2, QStringLiteral("P9")));
            QVERIFY(rs.setField(3, QStringLiteral("Nameless")));
            QVERIFY(rs.Update());
        }
        addAsset(QStringLiteral("Physical"), QStringLiteral("P2"), QStringLiteral("Desk"));
        ProjectTreeWindow* w = tree->window();
        QCOMPARE(childKeys(w->node(QStringLiteral("a"))), QStringList({ QStringLiteral("Physical") }));
        QCOMPARE(childKeys(w->node(QStringLiteral("Physical"))),
                 QStringList({ QStringLiteral("P1Safe"), QStringLiteral("P2Desk") }));
        // No node with an empty key may exist, which would be the case if the null type had been
        // read as an empty string.
        QVERIFY(!w->node(QString()));
        QVERIFY(!w->node(QStringLiteral("P9Nameless")));
    }

    // An asset whose recommended text equals the joined text of control 2 marks A.5.2 "yes", while
    // an unrecommended control such as A.5.3 stays "non".
    void controlAndDocumentMarks()
    {
        addAsset(QStringLiteral("Information"), QStringLiteral("I1"), QStringLiteral("CRM"),
                 test::joinedControl(db(), 2));
        // Column 9 of the first document row is set to true and that of the second to null; the
        // first is expected to show "yes" and the second "non".
        store::Recordset docs(db(), QStringLiteral("select * from docu_details"));
        const QString inPlace = docs.text(1);
        QVERIFY(docs.Edit() && docs.setField(9, true) && docs.Update());
        docs.MoveNext();
        const QString empty = docs.text(1);
        QVERIFY(docs.Edit() && docs.setField(9, QVariant()) && docs.Update());
        ProjectTreeWindow* w = tree->window();
        QCOMPARE(image(w->node(QStringLiteral("A.5.2"))), QStringLiteral("yes"));
        QCOMPARE(image(w->node(QStringLiteral("A.5.3"))), QStringLiteral("non"));
        QCOMPARE(image(w->node(inPlace)), QStringLiteral("yes"));
        QCOMPARE(image(w->node(empty)), QStringLiteral("non"));
    }

    // After opening, lastAdded is the last child of the last document type, and only the path to
    // it (f, s and that type) is expanded.
    void openingShowsTheLastDocumentOnly()
    {
        addAsset(QStringLiteral("Information"), QStringLiteral("I1"), QStringLiteral("CRM"));
        ProjectTreeWindow* w = tree->window();
        store::Recordset types(db(), QStringLiteral("select * from docu"));
        types.MoveLast();
        QTreeWidgetItem* lastType = w->node(types.text(1));
        QCOMPARE(w->lastAdded(), lastType->child(lastType->childCount() - 1));
        for (const char* expanded : { "f", "s" })
            QVERIFY(w->node(QLatin1String(expanded))->isExpanded());
        QVERIFY(lastType->isExpanded());
        // The asset branch stays collapsed even though it holds an asset.
        for (const char* collapsed : { "a", "d", "Information" })
            QVERIFY(!w->node(QLatin1String(collapsed))->isExpanded());
    }

    void rightButtonFollowsTheSelectedNode_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<bool>("menu");
        QTest::addColumn<bool>("add");
        QTest::addColumn<bool>("edit");
        // Before each press the Edit menu was the last shown: Add off, Edit on.
        QTest::newRow("root") << "f" << true << true << false;
        QTest::newRow("Assets") << "a" << true << true << false;
        QTest::newRow("asset id with W") << "W7Server" << true << false << true;
        QTest::newRow("asset id with w") << "w8Server" << false << false << true;
        QTest::newRow("type Information") << "Information" << true << false << true;
        QTest::newRow("type Others") << "Others" << false << false << true;
        QTest::newRow("Security domains") << "d" << false << false << true;
        QTest::newRow("ISMS Documents") << "s" << false << false << true;
    }
    void rightButtonFollowsTheSelectedNode()
    {
        QFETCH(QString, selected);
        QFETCH(bool, menu);
        QFETCH(bool, add);
        QFETCH(bool, edit);
        // Both assets share the name "Server"; only the id's first letter, "W" or "w", differs, so
        // the rows check that the comparison is case sensitive.
        addAsset(QStringLiteral("Information"), QStringLiteral("W7"), QStringLiteral("Server"));
        addAsset(QStringLiteral("Others"), QStringLiteral("w8"), QStringLiteral("Server"));
        ProjectTreeWindow* w = tree->window();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QTreeWidget* view = w->treeView();
        w->node(QStringLiteral("a"))->setExpanded(true);
        w->node(QStringLiteral("Information"))->setExpanded(true);
        w->node(QStringLiteral("Others"))->setExpanded(true);

        // This first press over W7Server opens the menu and sets the known state described in the
        // data rows (Add off, Edit on) before the press under test.
        view->setCurrentItem(w->node(QStringLiteral("W7Server")));
        rightPressOver(w, QStringLiteral("W7Server"));
        QVERIFY(w->assetMenu()->isVisible());
        w->assetMenu()->hide();

        view->setCurrentItem(w->node(selected));
        rightPressOver(w, QStringLiteral("a")); // over another node: the selection decides
        QCOMPARE(view->currentItem(), w->node(selected));
        // treeid holds the first character of the selected key, for example "W" for "W7Server" and
        // "I" for "Information".
        QCOMPARE(w->treeid(), selected.left(1));
        QCOMPARE(w->assetMenu()->isVisible(), menu);
        QCOMPARE(w->findChild<QAction*>(QStringLiteral("Add"))->isEnabled(), add);
        QCOMPARE(w->findChild<QAction*>(QStringLiteral("Edit"))->isEnabled(), edit);
        // Copy, Delete and Paste stay disabled for every selection.
        for (const char* never : { "Copy", "Delete", "Paste" })
            QVERIFY(!w->findChild<QAction*>(QLatin1String(never))->isEnabled());
        w->assetMenu()->hide();
    }

    // A reload adds nodes for new rows to the existing window but removes nothing and leaves
    // existing marks as they were.
    void aReloadOnlyAdds()
    {
        addAsset(QStringLiteral("Information"), QStringLiteral("I1"), QStringLiteral("CRM"));
        ProjectTreeWindow* w = tree->window();
        {
            store::Recordset rs(db(), QStringLiteral("select * from master"));
            // Delete removes the row the recordset is on, here the first row, I1CRM, while the
            // window still shows it.
            QVERIFY(rs.Delete());
        }
        addAsset(QStringLiteral("Physical"), QStringLiteral("P1"), QStringLiteral("Safe"),
                 test::joinedControl(db(), 1));
        tree->reloadAfterChange();
        // The reload keeps the same window object instead of building a new one.
        QCOMPARE(tree->window(), w);
        QVERIFY(w->node(QStringLiteral("I1CRM"))); // deleted, still shown
        QVERIFY(w->node(QStringLiteral("P1Safe"))); // new, added
        QCOMPARE(w->lastAdded(), w->node(QStringLiteral("P1Safe")));
        QVERIFY(w->node(QStringLiteral("Physical"))->isExpanded());
        QCOMPARE(image(w->node(QStringLiteral("A.5.1"))), QStringLiteral("non")); // mark not redrawn

        // Closing drops the window; the next window() rebuilds from the database, so the deleted
        // asset is gone and A.5.1 now shows the mark of the new recommendation.
        w->close();
        QVERIFY(!tree->exists());
        ProjectTreeWindow* fresh = tree->window();
        QVERIFY(!fresh->node(QStringLiteral("I1CRM")));
        QCOMPARE(image(fresh->node(QStringLiteral("A.5.1"))), QStringLiteral("yes"));
    }

    void theCheckRunsTwiceOnOpeningAndFourTimesOnAReloadThatCreates()
    {
        // The recommended value "None" matches no control, so each run of the check shows the
        // unmatched message.
        addAsset(QStringLiteral("Information"), QStringLiteral("I1"), QStringLiteral("CRM"), QStringLiteral("None"));
        tree->window();
        QCOMPARE(messages->shown().size(), 2);
        QCOMPARE(messages->shown().first().text, soa::ControlSelectionCheck::unmatchedMessage());
        QCOMPARE(messages->shown().first().icon, QMessageBox::Information);
        tree->window()->close();
        messages->clear();
        // The window is closed here, so the reload has to create it, and the check then shows its
        // message four times while the window stays hidden.
        tree->reloadAfterChange();
        QCOMPARE(messages->shown().size(), 4);
        QVERIFY(tree->exists());
        QVERIFY(!tree->window()->isVisible());
    }

    void addAndEditCloseTheTreeBeforeTheEditorOpens_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("selected");
        // Add is tried with the Assets node selected and Edit with a type node, the selections
        // under which each item is enabled.
        QTest::newRow("Add") << "Add"
                             << "a";
        QTest::newRow("Edit") << "Edit"
                              << "Information";
    }
    void addAndEditCloseTheTreeBeforeTheEditorOpens()
    {
        QFETCH(QString, item);
        QFETCH(QString, selected);
        addAsset(QStringLiteral("Information"), QStringLiteral("I1"), QStringLiteral("CRM"));
        tree->showModeless();
        ProjectTreeWindow* w = tree->window();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->treeView()->setCurrentItem(w->node(selected));
        rightPressOver(w, selected);
        bool treeGoneFirst = false;
        // This slot is connected before the spy and runs while the signal is emitted, so it sees
        // whether the tree was already gone when the editor was requested.
        connect(tree.get(), &tree::ProjectTree::riskEditorRequested, this, [&] { treeGoneFirst = !tree->exists(); });
        QSignalSpy editor(tree.get(), &tree::ProjectTree::riskEditorRequested);
        QAction* action = w->findChild<QAction*>(item);
        QVERIFY(action->isEnabled());
        action->trigger();
        QCOMPARE(editor.count(), 1);
        QVERIFY(treeGoneFirst);
    }

    void exitClosesTheWindow()
    {
        tree->showModeless();
        QPointer<ProjectTreeWindow> w = tree->window();
        w->findChild<QAction*>(QStringLiteral("Exit"))->trigger();
        QVERIFY(!tree->exists());
        // The window object goes away only later, so QTRY lets the event loop run until the
        // guarded pointer becomes null.
        QTRY_VERIFY(w.isNull());
    }

    void mainWindowCommandsReachTheTreeAndTheCheck()
    {
        widgets::ScriptedFileDialogs dialogs;
        shell::Workbench workbench(fx->session(), *messages, dialogs, test::programDir());
        shell::MainWindow& main = workbench.mainWindow();
        main.enableProjectCommands();
        addAsset(QStringLiteral("Information"), QStringLiteral("I1"), QStringLiteral("CRM"), QStringLiteral("None"));

        QString shownCaption;
        bool modal = false;
        // trigger below blocks inside the modal tree's loop, so this zero-delay timer fires while
        // the tree is shown; it records the title and modality and closes the window to end the
        // loop.
        QTimer::singleShot(0, this, [&] {
            QWidget* w = QApplication::activeModalWidget();
            QVERIFY(w);
            shownCaption = w->windowTitle();
            modal = w->isModal() && w->isMaximized();
            w->close();
        });
        main.toolbarButton(3)->trigger();
        QCOMPARE(shownCaption, ProjectTreeWindow::caption());
        QVERIFY(modal);
        QCOMPARE(messages->shown().size(), 2); // the check ran twice while the tree was built

        messages->clear();
        main.toolbarButton(4)->trigger(); // SOA: the check, then the report (whose messages are its own)
        QVERIFY(!messages->shown().isEmpty());
        QCOMPARE(messages->shown().first().text, soa::ControlSelectionCheck::unmatchedMessage());
        // Waits for the report started by the SOA command to finish, so the test does not end
        // while it is still running.
        QTRY_VERIFY(!workbench.reportEngine().isBusy());

        messages->clear();
        // Answering Cancel stops Process SOA after its question, so exactly one message is
        // expected.
        messages->setNextAnswer(QMessageBox::Cancel);
        main.toolbarButton(6)->trigger(); // Process SOA: the question only
        QCOMPARE(messages->shown().size(), 1);
        QCOMPARE(messages->shown().first().text, soa::SoaCommands::processSoaQuestion());
    }

    void editProjectOverATreeShownNotModalMakesItModal()
    {
        widgets::ScriptedFileDialogs dialogs;
        shell::Workbench workbench(fx->session(), *messages, dialogs, test::programDir());
        shell::MainWindow& main = workbench.mainWindow();
        main.enableProjectCommands();
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QSignalSpy help(&main, &shell::MainWindow::helpRequested);
        // The tree is first shown modeless, so a click on the main window's button 9 still emits
        // helpRequested.
        workbench.projectTree().showModeless();
        QWidget* w = workbench.projectTree().window();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        clickToolbarButton(main, 9);
        QCOMPARE(help.count(), 1); // not modal: the main window still acts

        QString modalWhileShown;
        bool visibleWhileModal = false;
        QTimer::singleShot(0, this, [&] {
            const QWidget* modal = QApplication::activeModalWidget();
            // Records the active modal widget as the tree's object name, another widget's object
            // name, or "none" if there is none.
            modalWhileShown = modal == w ? w->objectName() : modal ? modal->objectName() : QStringLiteral("none");
            visibleWhileModal = w->isVisible();
            // This click is made while the tree is modal, so it is expected to be blocked and the
            // help count to stay at 1.
            clickToolbarButton(main, 9);
            w->close();
        });
        clickToolbarButton(main, 3); // "&Edit"
        QCOMPARE(modalWhileShown, QStringLiteral("risk1"));
        QVERIFY(visibleWhileModal);
        QCOMPARE(help.count(), 1); // the click on the main window went nowhere
        QVERIFY(!workbench.projectTree().exists());
    }

    void aSecondModalRequestRunsNoLoopOfItsOwn()
    {
        widgets::ScriptedFileDialogs dialogs;
        shell::Workbench workbench(fx->session(), *messages, dialogs, test::programDir());
        workbench.mainWindow().enableProjectCommands();
        tree::ProjectTree& tree = workbench.projectTree();
        bool openAfterSecondRequest = false;
        bool stillModal = false;
        // The EP command opens the tree modally and blocks; this timer fires inside that loop and
        // makes a second modal request while the first is still running.
        QTimer::singleShot(0, this, [&] {
            // Were the second request to run a loop of its own, this close would end it before the
            // request returned.
            QTimer::singleShot(0, this, [&] {
                // The inner timer closes the tree once, which ends the first request's loop; the
                // guard avoids touching a tree that is already gone.
                if (tree.exists())
                    tree.window()->close();
            });
            tree.showModal();
            // These values are read only after the second request returns; they are true only if
            // it returned while the tree was still open and still the modal window.
            openAfterSecondRequest = tree.exists() && tree.window()->isVisible();
            stillModal = tree.exists() && QApplication::activeModalWidget() == tree.window();
        });
        workbench.mainWindow().command(QStringLiteral("EP"))->trigger();
        QVERIFY(openAfterSecondRequest);
        QVERIFY(stillModal);
        QVERIFY(!tree.exists()); // closed once, and both requests are over
    }
};

// QTEST_MAIN supplies main with an application object; the moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestProjectTree)
#include "TestProjectTree.moc"
