#pragma once

#include "ReportEngine.h"

#include <QPointer>
#include <QString>
#include <memory>

namespace korvane::store
{
class ProjectSession;
}
namespace korvane::soa
{
class SoaCommands;
}
namespace korvane::tree
{
class ProjectTree;
}
namespace korvane::risk
{
class RiskEditor;
}
namespace korvane::reports
{
class GroupOptionWindow;
class ReportCommands;
class ReportPreview;
} // namespace korvane::reports
namespace korvane::help
{
class HelpViewer;
}
namespace korvane::widgets
{
class FileDialogs;
class MessageBoxes;
} // namespace korvane::widgets

namespace korvane::shell
{

class MainWindow;
class PassphrasePrompts;
class ProjectFileCommands;
class SplashWindow;

// The program's windows and commands, and the one place that wires them to each other. The main
// window and the working windows only ask for one another through their signals; the workbench
// connects each request to the window or command that answers it. Every window is created with the
// main window as its owner: it opens over it, and the program ends when the main window closes.
// A window joins by being created here with that owner and wired in a wire...() of its own.
class Workbench
{
public:
    // passphrases: the questions for a project's passphrase; null, the program's own windows.
    Workbench(store::ProjectSession& session, widgets::MessageBoxes& messages, widgets::FileDialogs& dialogs,
              const QString& programDir, PassphrasePrompts* passphrases = nullptr);
    ~Workbench();
    Workbench(const Workbench&) = delete;
    Workbench& operator=(const Workbench&) = delete;

    // Gives the application its names for its settings, and no display name.
    static void nameApplication();

    // The start-up road: the splash window, which gives way to the main window on a click or a key.
    // A project named from outside (korvane PROJECT.qrm) is then opened as Open Project opens one.
    void start(const QString& projectPath = QString());
    // The main window, maximised.
    void showMainWindow();

    MainWindow& mainWindow() const { return *m_main; }
    ProjectFileCommands& projectFiles() const { return *m_projectFiles; }
    soa::SoaCommands& soa() const { return *m_soa; }
    tree::ProjectTree& projectTree() const { return *m_tree; }
    // The splash window once start() has shown it.
    SplashWindow* splash() const { return m_splash.get(); }
    // The risk assessment editor while it is open.
    risk::RiskEditor* riskEditor() const;
    reports::ReportEngine& reportEngine() const { return *m_reportEngine; }
    reports::ReportCommands& reports() const { return *m_reports; }
    // The grouping window of the risk assessment report while it is open.
    reports::GroupOptionWindow* groupOption() const;
    // The help viewer inside the main window while it is open.
    help::HelpViewer* helpViewer() const;
    // Shows the help viewer inside the main window (a new one at the start page, or the open one
    // brought forward).
    help::HelpViewer* showHelp();

private:
    void wireProjectFiles();
    void wireSoa();
    void wireProjectTree();
    void showSoaDetails(QWidget* over, const QString& ref);
    void wireRiskEditor();
    void openRiskEditor();
    void wireOrganisationDetails();
    void showOrganisationDetails(bool afterNewProject);
    void wireTraceability();
    void wireProcedures();
    void wireHelp();
    void wireReports();
    void wireImport();
    // A report's preview: over the main window, or over the modal window the report was asked from.
    reports::ReportPreview* openReportPreview(const reports::ReportEngine::PreviewWindow& window);
    void openGroupOption();

    store::ProjectSession& m_session;
    widgets::MessageBoxes& m_messages;
    widgets::FileDialogs& m_dialogs;

    QString m_programDir;
    std::unique_ptr<PassphrasePrompts> m_ownPassphrases; // when none was given
    std::unique_ptr<MainWindow> m_main;
    // Owned by the main window.
    ProjectFileCommands* m_projectFiles;
    QString m_startProject; // opened once the main window shows, then forgotten
    soa::SoaCommands* m_soa;
    tree::ProjectTree* m_tree;
    reports::ReportEngine* m_reportEngine;
    reports::ReportCommands* m_reports;
    std::unique_ptr<SplashWindow> m_splash;
    QPointer<risk::RiskEditor> m_riskEditor;
    QPointer<reports::GroupOptionWindow> m_groupOption;
    QPointer<help::HelpViewer> m_help;
};

} // namespace korvane::shell
