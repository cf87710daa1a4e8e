#include "FileDialogs.h"
#include "HelpBrowser.h"
#include "HelpSearch.h"
#include "HelpViewer.h"
#include "MainWindow.h"
#include "MessageBoxes.h"
#include "ProcedureGenerator.h"
#include "ProjectTree.h"
#include "RiskEditor.h"
#include "TestSupport.h"
#include "Workbench.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>

using namespace korvane;
using help::HelpBrowser;
using help::HelpViewer;

namespace
{

void writePage(const QString& path, const QString& title, const QString& body)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("<html><head><title>%1</title></head><body>%2</body></html>").arg(title, body).toUtf8());
}

} // namespace

// The help viewer over a small help folder of its own, and the help as the main window shows it.
class TestHelpViewer : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> programDir;
    std::unique_ptr<HelpViewer> viewer;

    QString helpFile(const QString& name) const
    {
        return QDir(programDir->path()).filePath(QStringLiteral("help/") + name);
    }
    QString shownFile() const { return viewer->browser()->source().toLocalFile(); }
    void settle()
    {
        QTRY_VERIFY(!viewer->browser()->isBusy());
        QTRY_VERIFY(!viewer->timer()->isActive());
    }

private Q_SLOTS:
    void initTestCase() { test::initTestEnvironment(); }
    void init()
    {
        programDir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir(programDir->path()).mkdir(QStringLiteral("help")));
        writePage(helpFile(QStringLiteral("index.html")), QStringLiteral("Contents"),
                  QStringLiteral("<p><a href=\"method.html\">The risk method</a></p>"));
        writePage(helpFile(QStringLiteral("method.html")), QStringLiteral("The risk method"),
                  QStringLiteral("<p>A risk above the threshold of 7 needs treatment. The threshold is fixed.</p>"
                                 "<p>Markup such as &lt;b&gt; is text.</p>"));
        viewer = std::make_unique<HelpViewer>(programDir->path());
        viewer->show();
        settle();
    }
    void cleanup() { viewer.reset(); }

    // Opening: the start page, one address, and a caption from the page.
    void openingShowsTheStartPage()
    {
        QCOMPARE(viewer->objectName(), QStringLiteral("frmBrowser"));
        QCOMPARE(viewer->startingAddress(), helpFile(QStringLiteral("index.html")));
        QCOMPARE(viewer->addressBox()->count(), 1);
        QCOMPARE(viewer->addressBox()->itemText(0), viewer->startingAddress());
        QCOMPARE(viewer->addressBox()->currentText(), viewer->startingAddress());
        QCOMPARE(shownFile(), viewer->startingAddress());
        QCOMPARE(viewer->windowTitle(), QStringLiteral("Contents"));
        QCOMPARE(viewer->timer()->interval(), 5);
        const QStringList keys{ "Back", "Forward", "Stop", "Refresh", "Home", "Search" };
        for (const QString& key : keys) {
            QAction* button = viewer->button(key);
            QVERIFY2(button, qPrintable(key));
            QCOMPARE(button->toolTip(), key);
            QVERIFY(button->text() == key && !button->icon().isNull());
        }
        QCOMPARE(viewer->findChild<QToolBar*>(QStringLiteral("tbToolBar"))->iconSize(), QSize(24, 24));
    }

    // Every keystroke in the address box navigates to the text typed so far; an address that names
    // no page shows the browser's "not found" page, and no message.
    void typingNavigatesAtEveryKeystroke()
    {
        QSignalSpy starts(viewer->browser(), &HelpBrowser::navigationStarted);
        QLineEdit* box = viewer->addressBox()->lineEdit();
        box->clear();
        starts.clear();
        QTest::keyClicks(box, QStringLiteral("abc"));
        QCOMPARE(starts.size(), 3);
        QCOMPARE(starts.at(0).at(0).toUrl().toLocalFile(), helpFile(QStringLiteral("a")));
        QCOMPARE(starts.at(1).at(0).toUrl().toLocalFile(), helpFile(QStringLiteral("ab")));
        QCOMPARE(starts.at(2).at(0).toUrl().toLocalFile(), helpFile(QStringLiteral("abc")));
        settle();
        QCOMPARE(shownFile(), helpFile(QStringLiteral("abc")));
        QCOMPARE(viewer->windowTitle(), QStringLiteral("Page not found"));
        QVERIFY(viewer->browser()->toPlainText().contains(helpFile(QStringLiteral("abc"))));
        QCOMPARE(viewer->addressBox()->count(), 1); // the list never grows
    }

    // Home after a link: the address in the box, not the page the link led to.
    void homeReturnsToTheAddressInTheBox()
    {
        viewer->browser()->setSource(QUrl::fromLocalFile(helpFile(QStringLiteral("method.html"))));
        QCOMPARE(shownFile(), helpFile(QStringLiteral("method.html")));
        viewer->press(QStringLiteral("Home"));
        settle();
        QCOMPARE(shownFile(), viewer->startingAddress());
        QCOMPARE(viewer->windowTitle(), QStringLiteral("Contents"));
        viewer->press(QStringLiteral("Back"));
        QCOMPARE(shownFile(), helpFile(QStringLiteral("method.html")));
    }

    void backAndForwardWithNowhereToGoDoNothing()
    {
        const QUrl before = viewer->browser()->source();
        viewer->press(QStringLiteral("Back"));
        viewer->press(QStringLiteral("Forward"));
        settle();
        QCOMPARE(viewer->browser()->source(), before);
        QCOMPARE(viewer->windowTitle(), QStringLiteral("Contents"));
    }

    // While a page loads the caption reads "Working..."; Stop ends that at once, and the load.
    void stopEndsWorking()
    {
        viewer->openPage(QStringLiteral("method.html"));
        QVERIFY(viewer->browser()->isBusy());
        QVERIFY(viewer->timer()->isActive());
        viewer->tick();
        QCOMPARE(viewer->windowTitle(), HelpViewer::workingCaption());
        viewer->press(QStringLiteral("Stop"));
        QVERIFY(!viewer->browser()->isBusy());
        QVERIFY(!viewer->timer()->isActive());
        QCOMPARE(viewer->windowTitle(), QStringLiteral("Contents"));
        QTest::qWait(20);
        QCOMPARE(shownFile(), viewer->startingAddress());
    }

    // The help's own search page: a word lists the pages that hold it, linked, with the words around it.
    void theSearchPageFindsAWord()
    {
        viewer->press(QStringLiteral("Search"));
        settle();
        auto* find = viewer->findChild<QLineEdit*>(QStringLiteral("txtFind"));
        QVERIFY(find->isVisible());
        QCOMPARE(viewer->windowTitle(), help::HelpSearch::title());
        QTest::keyClicks(find, QStringLiteral("THRESHOLD"));
        QTest::keyClick(find, Qt::Key_Return);
        settle();
        const QString page = viewer->browser()->toHtml();
        QVERIFY2(page.contains(QUrl::fromLocalFile(helpFile(QStringLiteral("method.html"))).toString()),
                 qPrintable(page));
        const QString shown = viewer->browser()->toPlainText();
        QVERIFY(shown.contains(QStringLiteral("1 page holds THRESHOLD")));
        QVERIFY(shown.contains(QStringLiteral("A risk above the threshold of 7")));
        QVERIFY(!shown.contains(QStringLiteral("Contents")));
        // Markup in a page is text in the results.
        find->setText(QStringLiteral("<b>"));
        QTest::keyClick(find, Qt::Key_Return);
        settle();
        QVERIFY(viewer->browser()->toPlainText().contains(QStringLiteral("Markup such as <b> is text.")));
        // Back leaves the search page, and its box.
        viewer->press(QStringLiteral("Home"));
        settle();
        QVERIFY(!find->isVisible());
    }

    // "&Help" shows one viewer inside the main window, and brings it forward when it is open; F1 opens
    // the guide at the page of the window it is pressed in.
    void theHelpInTheMainWindow()
    {
        test::ProjectFixture fx;
        fx.newProject();
        widgets::ScriptedMessageBoxes messages;
        widgets::ScriptedFileDialogs dialogs;
        shell::Workbench workbench(fx.session(), messages, dialogs, test::programDir());
        shell::MainWindow& main = workbench.mainWindow();
        main.show();
        main.enableProjectCommands();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        main.command(QStringLiteral("help"))->trigger();
        HelpViewer* shownViewer = workbench.helpViewer();
        QVERIFY(shownViewer);
        QCOMPARE(main.workspace()->subWindowList().size(), 1);
        QTRY_COMPARE(shownViewer->browser()->source().toLocalFile(),
                     QDir(test::programDir()).filePath(QStringLiteral("help/index.html")));
        main.command(QStringLiteral("help"))->trigger();
        QCOMPARE(main.workspace()->subWindowList().size(), 1);
        QCOMPARE(workbench.helpViewer(), shownViewer);

        // F1 with the viewer the active child: the page on the viewer.
        QTest::keyClick(shownViewer->browser(), Qt::Key_F1);
        QTRY_COMPARE(shownViewer->browser()->source().fragment(), QStringLiteral("viewer"));
        QCOMPARE(shownViewer->browser()->source().fileName(), QStringLiteral("index.html"));

        // F1 in a modal window: its page, in a help window over it that takes input.
        QString page;
        bool overTheModal = false;
        test::ModalAnswer generator(QStringLiteral("Form11"), [&](QWidget* form11) {
            QTest::keyClick(form11, Qt::Key_F1);
            auto* own = form11->findChild<HelpViewer*>();
            if (own) {
                QTRY_VERIFY(!own->browser()->isBusy());
                page = own->browser()->source().fileName();
                overTheModal = own->isWindow() && own->parentWidget() == form11 && own->isVisible();
                own->close();
            }
            static_cast<QDialog*>(form11)->reject();
        });
        main.command(QStringLiteral("p_g"))->trigger();
        QCOMPARE(generator.answered(), 1);
        QCOMPARE(page, QStringLiteral("procedures.html"));
        QVERIFY(overTheModal);

        // F1 in a window of its own, not modal: its page, over it.
        Q_EMIT workbench.projectTree().riskEditorRequested();
        QWidget* editor = workbench.riskEditor();
        QVERIFY(editor);
        QTest::keyClick(editor, Qt::Key_F1);
        auto* own = editor->findChild<HelpViewer*>();
        QVERIFY(own && own->isWindow() && own->isVisible());
        QTRY_COMPARE(own->browser()->source().fileName(), QStringLiteral("risk-editor.html"));
        QTest::keyClick(editor, Qt::Key_F1);
        QCOMPARE(editor->findChildren<HelpViewer*>().size(), 1); // the same window again
        QCOMPARE(main.workspace()->subWindowList().size(), 1);
        QVERIFY(messages.shown().isEmpty());
    }
};

QTEST_MAIN(TestHelpViewer)
#include "TestHelpViewer.moc"
