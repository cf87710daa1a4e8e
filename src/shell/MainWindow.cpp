/*
 * Builds the program's frame: an MDI workspace as the central widget, a menu bar and a toolbar,
 * with each command turned into one of the window's signals for others to answer. Every action
 * gets an objectName, and command() finds actions by that name through findChildren. Each toolbar
 * button triggers the menu action it names, so both paths emit the same signal. The actions that
 * need a project are gathered in m_projectCommands and switched together, and they start disabled.
 * setRecentProjects rebuilds the tail of the File menu, and closing the window asks for
 * confirmation through MessageBoxes.
 */
#include "MainWindow.h"

#include "MessageBoxes.h"
#include "ToolbarImages.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QMdiArea>
#include <QMenuBar>
#include <QToolBar>
#include <utility>

namespace korvane::shell
{

// The workspace is created in the initializer list as a child of the window, so Qt's parent
// ownership deletes it with the window.
MainWindow::MainWindow(widgets::MessageBoxes& messages, QWidget* parent)
    : QMainWindow(parent), m_messages(messages), m_workspace(new QMdiArea(this))
{
    setObjectName(QStringLiteral("MDIForm1"));
    setWindowTitle(QStringLiteral("Korvane"));
    m_workspace->setObjectName(QStringLiteral("Workspace"));
    m_workspace->setBackground(palette().brush(QPalette::Dark));
    setCentralWidget(m_workspace);
    resize(1024, 720);

    // buildMenus must run before buildToolbar, because each toolbar button finds its menu twin
    // through command() by objectName. disableProjectCommands comes last because m_projectCommands
    // is filled by both builders.
    buildMenus();
    buildToolbar();
    disableProjectCommands();
}

MainWindow::~MainWindow() = default;

// The objectName set here is the key that command() later searches for, and it is the name the
// toolbar's twin entries refer to.
QAction* MainWindow::addMenuCommand(QMenu* menu, const char* name, const QString& caption)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    return action;
}

void MainWindow::setRecentProjects(const QStringList& paths)
{
    // std::exchange leaves m_recent empty and hands back the old separator and entries, so each
    // call replaces the previous list instead of adding to it.
    for (QAction* old : std::exchange(m_recent, {})) {
        m_fileMenu->removeAction(old);
        old->setObjectName(QString()); // gone from command() at once; deleted once its signal returns
        old->deleteLater();
    }
    if (paths.isEmpty())
        return;
    m_recent << m_fileMenu->addSeparator();
    for (int i = 0; i < paths.size(); ++i) {
        // The number is the entry's accelerator; a path's own ampersands are shown as typed.
        QString shown = QDir::toNativeSeparators(paths[i]);
        shown.replace(QLatin1Char('&'), QLatin1String("&&"));
        // Example: a path "C:/a&b/p" as the first entry becomes the caption "&1 C:\a&&b\p" on
        // Windows, shown as "1 C:\a&b\p" with the 1 underlined; its objectName is recent0 and its
        // data keeps the path as given.
        QAction* action = m_fileMenu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(shown));
        action->setObjectName(QStringLiteral("recent%1").arg(i));
        action->setData(paths[i]);
        // The lambda captures its own copy of the path, so the signal carries the text this entry
        // was built from, whatever happens later to the list that was passed in.
        const QString path = paths[i];
        connect(action, &QAction::triggered, this, [this, path] { Q_EMIT recentProjectRequested(path); });
        m_recent << action;
    }
}

QAction* MainWindow::addTitleCommand(const char* name, const QString& caption)
{
    // A menu-bar title that acts by itself, without a menu under it.
    QAction* action = menuBar()->addAction(caption);
    action->setObjectName(QLatin1String(name));
    return action;
}

void MainWindow::buildMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File"));
    m_fileMenu = file;
    QAction* np = addMenuCommand(file, "Np", QStringLiteral("&New Project"));
    np->setShortcut(QKeySequence::New);
    connect(np, &QAction::triggered, this, &MainWindow::newProjectRequested);
    QAction* op = addMenuCommand(file, "op", QStringLiteral("&Open Project"));
    op->setShortcut(QKeySequence::Open);
    connect(op, &QAction::triggered, this, &MainWindow::openProjectRequested);
    QAction* ep = addMenuCommand(file, "EP", QStringLiteral("&Edit Project"));
    connect(ep, &QAction::triggered, this, &MainWindow::projectTreeRequested);
    QAction* ir = addMenuCommand(file, "importRegister", QStringLiteral("&Import risk register..."));
    connect(ir, &QAction::triggered, this, &MainWindow::importRegisterRequested);
    QAction* cp = addMenuCommand(file, "changePassphrase", QStringLiteral("Change &passphrase..."));
    connect(cp, &QAction::triggered, this, &MainWindow::changePassphraseRequested);

    QMenu* rep = menuBar()->addMenu(QStringLiteral("&Reports"));
    rep->setObjectName(QStringLiteral("rep"));
    QAction* soa = addMenuCommand(rep, "soa", QStringLiteral("Statement of &Applicability (SOA)"));
    connect(soa, &QAction::triggered, this, &MainWindow::soaRequested);
    QAction* rtp = addMenuCommand(rep, "RTP", QStringLiteral("&Risk Assessment and RTP report"));
    connect(rtp, &QAction::triggered, this, &MainWindow::reportGroupingRequested);
    QList<QAction*> reports;
    reports << addMenuCommand(rep, "CL", QStringLiteral("&Check List "));
    reports << addMenuCommand(rep, "Docu", QStringLiteral("ISMS &Docuements"));
    reports << addMenuCommand(rep, "sp", QStringLiteral("Sa&mple policy"));
    reports << addMenuCommand(rep, "SS", QStringLiteral("Sample &Scope"));
    reports << addMenuCommand(rep, "IP", QStringLiteral("ISMS &Procedures"));
    // Each report action emits reportRequested with its own objectName (CL, Docu, sp, SS or IP),
    // so one signal serves all five.
    for (QAction* report : reports) {
        const QString name = report->objectName();
        connect(report, &QAction::triggered, this, [this, name] { Q_EMIT reportRequested(name); });
    }

    QAction* psoa = addTitleCommand("PSOA", QStringLiteral("&Process SOA"));
    connect(psoa, &QAction::triggered, this, &MainWindow::processSoaRequested);
    QAction* trace = addTitleCommand("trace1", QStringLiteral("&Traceability of Documents"));
    connect(trace, &QAction::triggered, this, &MainWindow::traceabilityRequested);
    QAction* pg = addTitleCommand("p_g", QStringLiteral("Producedure &generator"));
    connect(pg, &QAction::triggered, this, &MainWindow::procedureGeneratorRequested);

    QMenu* db = menuBar()->addMenu(QStringLiteral("Databases"));
    db->setObjectName(QStringLiteral("db"));
    QAction* mu = addMenuCommand(db, "MU", QStringLiteral("&Master update"));
    connect(mu, &QAction::triggered, this, &MainWindow::masterDataRequested);
    QAction* od = addMenuCommand(db, "OD", QStringLiteral("&Organisation data"));
    connect(od, &QAction::triggered, this, &MainWindow::organisationDetailsRequested);
    m_import = addMenuCommand(db, "Import", QStringLiteral("Import"));
    QAction* sd = addMenuCommand(db, "SD", QStringLiteral("Statement of Applicability &details..."));
    sd->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    connect(sd, &QAction::triggered, this, &MainWindow::soaDetailsRequested);

    QAction* help = addTitleCommand("help", QStringLiteral("&Help"));
    // F1 is every window's key for its own page of the guide (the workbench answers it).
    connect(help, &QAction::triggered, this, &MainWindow::helpRequested);
    QAction* exit = addTitleCommand("Exit", QStringLiteral("E&xit"));
    connect(exit, &QAction::triggered, this, &MainWindow::close);

    // These are the sixteen menu actions that need a project. New Project, Open Project, Help,
    // Exit and the recent entries are not among them and are never switched here; Import is also
    // absent and is switched off separately in disableProjectCommands.
    m_projectCommands = { ep, soa, rtp,        psoa,       trace,      mu, reports[0], reports[1],
                          od, pg,  reports[2], reports[3], reports[4], sd, ir,         cp };
}

void MainWindow::buildToolbar()
{
    m_toolbar = addToolBar(QStringLiteral("Toolbar"));
    m_toolbar->setObjectName(QStringLiteral("Toolbar1"));
    m_toolbar->setMovable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setIconSize(QSize(24, 24));

    const QList<QIcon> imageList2 = ToolbarImages::imageList2();

    // Each row gives a button's caption, its "key" property (null leaves it empty), its tooltip
    // (null suppresses it), its image in imageList2 counted from 1, and the objectName of the menu
    // action it triggers.
    struct Button {
        const char* caption;
        const char* key;
        const char* tooltip;
        int icon;
        const char* twin; // the menu command it runs
    };
    const Button buttons[] = {
        { "&New", "New", "Create a new ISMS project", 1, "Np" },
        { "&Open", "open", "Open the existing project", 2, "op" },
        { "&Edit", "Edit1", "Add/Modfy Asset details", 3, "EP" },
        { "S&OA", "soa", "Statement of Applicability report", 4, "soa" },
        { "&View", "View", "Risk assessment Report", 7, "RTP" },
        { "Process SOA", "PSOA", "Click this button to update reason for ommision of controls", 8, "PSOA" },
        { "Trace", nullptr, "Document traceability", 9, "trace1" },
        { "Master", nullptr, "Add & Update Treats and Vulnerabilities", 10, "MU" },
        { "&Help", nullptr, "Help on Korvane", 6, "help" },
        { "ORG", nullptr, "Edit organisation details", 10, "OD" },
        { "E&xit", "Exit", nullptr, 5, "Exit" },
    };
    // The position counts from 1, so the objectNames run from Toolbar1Button1 to Toolbar1Button11
    // and match the numbering toolbarButton() uses.
    int position = 0;
    for (const Button& b : buttons) {
        ++position;
        // b.icon counts from 1, hence the -1; Master and ORG both use image 10.
        QAction* action = m_toolbar->addAction(imageList2.at(b.icon - 1), QString::fromLatin1(b.caption));
        action->setObjectName(QStringLiteral("Toolbar1Button%1").arg(position));
        action->setProperty("key", b.key ? QString::fromLatin1(b.key) : QString());
        action->setProperty("position", position);
        action->setProperty("picture", b.icon); // its image in ImageList2, from 1
        if (b.tooltip)
            action->setToolTip(QString::fromLatin1(b.tooltip));
        else // Qt would show the caption instead
            withoutToolTip(m_toolbar->widgetForAction(action));
        QAction* twin = command(QLatin1String(b.twin));
        // The button only triggers its menu twin, so both start the one signal connected in
        // buildMenus.
        connect(action, &QAction::triggered, twin, &QAction::trigger);
        m_toolbarButtons << action;
    }
    // Positions 3 to 8 and 10 are Edit, SOA, View, Process SOA, Trace, Master and ORG, which are
    // switched with the menu commands; New, Open, Help and Exit are left as they are.
    for (int p : { 3, 4, 5, 6, 7, 8, 10 })
        m_projectCommands << m_toolbarButtons.at(p - 1);
}

QAction* MainWindow::command(const QString& objectName) const
{
    // findChildren searches every descendant, so menu actions are found as well; the first match
    // is returned, and null when no child has that name.
    const QList<QAction*> all = findChildren<QAction*>(objectName);
    return all.isEmpty() ? nullptr : all.first();
}

QAction* MainWindow::toolbarButton(int position) const
{
    // Positions count from 1 like the objectNames; 0, a negative number or anything past the last
    // button gives null.
    return position >= 1 && position <= m_toolbarButtons.size() ? m_toolbarButtons.at(position - 1) : nullptr;
}

void MainWindow::enableProjectCommands()
{
    for (QAction* a : std::as_const(m_projectCommands))
        a->setEnabled(true);
}

void MainWindow::disableProjectCommands()
{
    for (QAction* a : std::as_const(m_projectCommands))
        a->setEnabled(false);
    m_import->setEnabled(false);
}

void MainWindow::withoutToolTip(QWidget* button)
{
    // The button is remembered so that eventFilter can tell it apart from other watched objects.
    m_withoutToolTip << button;
    button->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true swallows the tooltip event for the listed buttons only; every other event and
    // every other object goes on to the base filter.
    if (event->type() == QEvent::ToolTip && m_withoutToolTip.contains(watched))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Every close, including the one started by the Exit command, is asked through MessageBoxes;
    // only Yes lets the window close, and any other answer ignores the event so the window stays
    // open.
    const auto answer = m_messages.show(this, QMessageBox::Question, QStringLiteral("Would you like to Quit"),
                                        QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes)
        event->accept();
    else
        event->ignore();
}

} // namespace korvane::shell
