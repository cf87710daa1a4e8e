#include "ProjectTree.h"

#include "ProjectTreeWindow.h"
#include "WindowPlacement.h"

#include <QEventLoop>
#include <QTreeWidget>

namespace korvane::tree {

ProjectTree::ProjectTree(store::ProjectSession& session, std::function<void()> checking123, QWidget* owner)
    : QObject(owner)
    , m_session(session)
    , m_checking123(std::move(checking123))
    , m_owner(owner)
{
}

ProjectTree::~ProjectTree()
{
    delete m_window.data();
}

ProjectTreeWindow* ProjectTree::window()
{
    if (!m_window) {
        m_window = new ProjectTreeWindow(m_session, m_checking123, m_owner);
        ProjectTreeWindow* created = m_window;
        connect(created, &ProjectTreeWindow::closed, this, [this, created] {
            if (m_window == created)
                m_window.clear();
        });
        connect(created, &ProjectTreeWindow::addRequested, this, &ProjectTree::openRiskEditor);
        connect(created, &ProjectTreeWindow::editRequested, this, &ProjectTree::openRiskEditor);
    }
    return m_window;
}

namespace {

void showMaximized(ProjectTreeWindow* w)
{
    widgets::WindowPlacement::fillOwnerScreen(w);
    w->showMaximized();
    w->activateWindow();
}

} // namespace

void ProjectTree::showModal()
{
    ProjectTreeWindow* w = window();
    w->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    connect(w, &ProjectTreeWindow::closed, &loop, &QEventLoop::quit);
    showMaximized(w);
    loop.exec();
}

void ProjectTree::showModeless()
{
    ProjectTreeWindow* w = window();
    w->setWindowModality(Qt::NonModal);
    showMaximized(w);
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
