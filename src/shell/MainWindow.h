#pragma once

#include <QList>
#include <QMainWindow>

class QAction;
class QMdiArea;
class QToolBar;

namespace korvane::widgets
{
class MessageBoxes;
}

namespace korvane::shell
{

// The frame of the program: a multiple-document window whose menus and toolbar start every command.
// It only asks, through its signals; the workbench says which window or command answers. Commands
// that need a project are disabled until one is current.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(widgets::MessageBoxes& messages, QWidget* parent = nullptr);
    ~MainWindow() override;

    QMdiArea* workspace() const { return m_workspace; }

    // The menu item or toolbar button of that objectName.
    QAction* command(const QString& objectName) const;
    // Toolbar button 1 to 11, with the properties "key", "position" and "picture" (its image in
    // ToolbarImages::imageList2(), counted from 1).
    QAction* toolbarButton(int position) const;

    void enableProjectCommands();
    void disableProjectCommands();
    // Lists paths at the end of the File menu, after a separator, as commands recent0, recent1...
    void setRecentProjects(const QStringList& paths);

Q_SIGNALS:
    void newProjectRequested();
    void openProjectRequested();
    void changePassphraseRequested();
    void projectTreeRequested();
    void organisationDetailsRequested();
    void soaRequested();
    void processSoaRequested();
    void reportGroupingRequested();
    void reportRequested(const QString& name);
    void traceabilityRequested();
    void procedureGeneratorRequested();
    void masterDataRequested();
    void soaDetailsRequested();
    void helpRequested();
    void importRegisterRequested();
    void recentProjectRequested(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QMenu* m_fileMenu = nullptr;
    QList<QAction*> m_recent; // the separator and the recent projects of the File menu
    QAction* addMenuCommand(QMenu* menu, const char* name, const QString& caption);
    QAction* addTitleCommand(const char* name, const QString& caption);
    void buildMenus();
    void buildToolbar();
    void withoutToolTip(QWidget* button);

    widgets::MessageBoxes& m_messages;
    QMdiArea* m_workspace;
    QToolBar* m_toolbar = nullptr;
    QList<QAction*> m_toolbarButtons;
    QList<QObject*> m_withoutToolTip; // toolbar buttons that show no tooltip
    QList<QAction*> m_projectCommands;
    QAction* m_import = nullptr;
};

} // namespace korvane::shell
