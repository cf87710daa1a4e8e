#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace korvane::store
{
class ProjectSession;
}

namespace korvane::tree
{

class ProjectTreeWindow;

// Owns the project tree window between its creation and its close. A call on a window that does not
// exist creates it hidden, which builds the whole tree; showing a hidden window reuses it. The window
// is a window of its own, owned by the given owner (the main window).
class ProjectTree : public QObject
{
    Q_OBJECT
public:
    ProjectTree(store::ProjectSession& session, std::function<void()> runControlSelectionCheck,
                QWidget* owner = nullptr);
    ~ProjectTree() override;

    bool exists() const { return !m_window.isNull(); }
    // The window, created hidden when it does not exist.
    ProjectTreeWindow* window();

    // Shows the window maximised and modal, and returns once the user has closed it. A window shown
    // not modal is shown again, modal. While one modal show waits, another only brings the window up.
    void showModal();
    // Shows the window maximised, not modal (or brings it up while a modal show waits for it).
    void showModeless();

    // What the risk editor does after each change of the register: repaint the tree view (creating
    // the window when needed), refreshtree, then Loadtreedomains, without showing the window.
    void reloadAfterChange();

Q_SIGNALS:
    // "&Add" or "&Edit": the window has been closed; the risk editor is to open.
    void riskEditorRequested();
    // A control of the tree was double-clicked: its details in the Statement of Applicability, over
    // the tree window.
    void soaDetailsRequested(QWidget* over, const QString& ref);

private:
    void present(Qt::WindowModality modality);
    void openRiskEditor();

    store::ProjectSession& m_session;
    std::function<void()> m_controlSelectionCheck;
    QWidget* m_owner;
    QPointer<ProjectTreeWindow> m_window;
    bool m_modal = false; // a modal show waits for the window to close
};

} // namespace korvane::tree
