#pragma once

#include <QList>
#include <QMainWindow>

class QAction;
class QMdiArea;
class QToolBar;

namespace korvane::store {
class ProjectSession;
}
namespace korvane::soa {
class SoaCommands;
}
namespace korvane::tree {
class ProjectTree;
}
namespace korvane::widgets {
class FileDialogs;
class MessageBoxes;
}

namespace korvane::shell {

class ProjectFileCommands;

// The frame of the program: a multiple-document window whose menus and toolbar start every command.
// Commands that need a project are disabled until one is current.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(store::ProjectSession& session, widgets::MessageBoxes& messages, widgets::FileDialogs& dialogs,
               const QString& programDir, QWidget* parent = nullptr);
    ~MainWindow() override;

    store::ProjectSession& session() { return m_session; }
    widgets::MessageBoxes& messages() { return m_messages; }
    widgets::FileDialogs& fileDialogs() { return m_dialogs; }
    ProjectFileCommands& projectFiles() { return *m_projectFiles; }
    soa::SoaCommands& soa() { return *m_soa; }
    tree::ProjectTree& projectTree() { return *m_tree; }
    const QString& programDir() const { return m_programDir; }
    QMdiArea* workspace() const { return m_workspace; }

    // The menu item or toolbar button of that objectName.
    QAction* command(const QString& objectName) const;
    // Toolbar button 1 to 11.
    QAction* toolbarButton(int position) const;

    void enableProjectCommands();
    void disableProjectCommands();

Q_SIGNALS:
    // Commands whose windows live in other subsystems; the application wires them.
    void projectTreeRequested();
    void organisationDetailsRequested();
    void soaRequested();
    void processSoaRequested();
    void reportGroupingRequested();
    void reportRequested(const QString& name);
    void traceabilityRequested();
    void procedureGeneratorRequested();
    void masterDataRequested();
    void helpRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QAction* addMenuCommand(QMenu* menu, const char* name, const QString& caption);
    QAction* addTitleCommand(const char* name, const QString& caption);
    void buildMenus();
    void buildToolbar();

    store::ProjectSession& m_session;
    widgets::MessageBoxes& m_messages;
    widgets::FileDialogs& m_dialogs;
    QString m_programDir;
    ProjectFileCommands* m_projectFiles;
    soa::SoaCommands* m_soa;
    tree::ProjectTree* m_tree;
    QMdiArea* m_workspace;
    QToolBar* m_toolbar = nullptr;
    QList<QAction*> m_toolbarButtons;
    QList<QAction*> m_projectCommands;
    QAction* m_import = nullptr;
};

} // namespace korvane::shell
