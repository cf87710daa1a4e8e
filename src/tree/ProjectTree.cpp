#include "ProjectTree.h"

#include "ProjectSession.h"
#include "ProjectTreeWindow.h"
#include "WindowPlacement.h"

#include <QEventLoop>
#include <QTreeWidget>

namespace korvane::tree
{

ProjectTree::ProjectTree(store::ProjectSession& session, std::function<void()> runControlSelectionCheck, QWidget* owner)
    : QObject(owner), m_session(session), m_controlSelectionCheck(std::move(runControlSelectionCheck)), m_owner(owner)
{
    // The tree shows one project: another project closes it, and the next showing builds it anew.
    connect(&m_session, &store::ProjectSession::projectChanged, this, [this] {
        if (m_window)
            m_window->close();
    });
}

ProjectTree::~ProjectTree()
{
    delete m_window.data();
}

ProjectTreeWindow* ProjectTree::window()
{
    if (!m_window) {
        m_window = new ProjectTreeWindow(m_session, m_controlSelectionCheck, m_owner);
        ProjectTreeWindow* created = m_window;
        connect(created, &ProjectTreeWindow::closed, this, [this, created] {
            if (m_window == created)
                m_window.clear();
        });
        connect(created, &ProjectTreeWindow::addRequested, this, &ProjectTree::openRiskEditor);
        connect(created, &ProjectTreeWindow::editRequested, this, &ProjectTree::openRiskEditor);
        connect(created, &ProjectTreeWindow::controlActivated, this,
                [this, created](const QString& ref) { Q_EMIT soaDetailsRequested(created, ref); });
    }
    return m_window;
}

void ProjectTree::present(Qt::WindowModality modality)
{
    ProjectTreeWindow* w = window();
    // Qt takes a modality into account only as the window appears: a window shown with another one
    // is hidden first and shown again.
    if (w->windowModality() != modality) {
        w->hide();
        w->setWindowModality(modality);
    }
    widgets::WindowPlacement::fillOwnerScreen(w);
    w->showMaximized();
    w->raise();
    w->activateWindow();
}

void ProjectTree::showModal()
{
    if (m_modal) {
        // A modal show waits for this window already; another loop would only stack on it.
        present(Qt::ApplicationModal);
        return;
    }
    ProjectTreeWindow* w = window();
    QEventLoop loop;
    connect(w, &ProjectTreeWindow::closed, &loop, &QEventLoop::quit);
    connect(w, &QObject::destroyed, &loop, &QEventLoop::quit);
    present(Qt::ApplicationModal);
    const QPointer<ProjectTree> alive(this);
    m_modal = true;
    loop.exec();
    if (alive)
        m_modal = false;
}

void ProjectTree::showModeless()
{
    // While a modal show waits for the window, it stays modal until it closes.
    present(m_modal ? Qt::ApplicationModal : Qt::NonModal);
}

void ProjectTree::reloadAfterChange()
{
    ProjectTreeWindow* w = window();
    w->treeView()->viewport()->update();
    w->refreshtree();
    w->Loadtreedomains();
}

void ProjectTree::openRiskEditor()
{
    if (m_window)
        m_window->close();
    Q_EMIT riskEditorRequested();
}

} // namespace korvane::tree
