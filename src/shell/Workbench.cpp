#include "Workbench.h"

#include "LogoFile.h"

#include "ContextHelp.h"
#include "GroupOptionWindow.h"
#include "HelpViewer.h"
#include "ImportWindow.h"
#include "MainWindow.h"
#include "MasterDataWindow.h"
#include "MessageBoxes.h"
#include "OmissionJustification.h"
#include "OrganisationDetailsWindow.h"
#include "PassphrasePrompts.h"
#include "ProcedureGenerator.h"
#include "ProjectFileCommands.h"
#include "ProjectSession.h"
#include "ProjectTree.h"
#include "RecentProjects.h"
#include "ReportCommands.h"
#include "ReportEngine.h"
#include "ReportPreview.h"
#include "RiskEditor.h"
#include "SoaCommands.h"
#include "SoaWindow.h"
#include "SplashWindow.h"
#include "TraceabilityRegister.h"
#include "WindowPlacement.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QWindow>
#include <utility>

namespace korvane::shell
{

Workbench::Workbench(store::ProjectSession& session, widgets::MessageBoxes& messages, widgets::FileDialogs& dialogs,
                     const QString& programDir, PassphrasePrompts* passphrases)
    : m_session(session),
      m_messages(messages),
      m_dialogs(dialogs),
      m_programDir(programDir),
      m_ownPassphrases(passphrases ? nullptr : std::make_unique<WidgetPassphrasePrompts>()),
      m_main(std::make_unique<MainWindow>(messages)),
      m_projectFiles(new ProjectFileCommands(session, messages, dialogs, passphrases ? *passphrases : *m_ownPassphrases,
                                             programDir, m_main.get())),
      m_soa(new soa::SoaCommands(session, messages, m_main.get())),
      m_tree(new tree::ProjectTree(
          session, [soa = m_soa] { soa->runControlSelectionCheck(); }, m_main.get())),
      m_reportEngine(new reports::ReportEngine(
          [this](const reports::ReportEngine::PreviewWindow& window) { return openReportPreview(window); },
          m_main.get())),
      m_reports(new reports::ReportCommands(*m_reportEngine, session, messages, programDir, m_main.get()))
{
    wireProjectFiles();
    wireSoa();
    wireProjectTree();
    wireRiskEditor();
    wireOrganisationDetails();
    wireTraceability();
    wireProcedures();
    wireHelp();
    wireReports();
    wireImport();
    // A report shows the project it was made from: another project closes its preview, which stops
    // a run still under way. The working windows close themselves.
    QObject::connect(&m_session, &store::ProjectSession::projectChanged, m_main.get(), [this] {
        for (reports::ReportPreview* preview : m_reportEngine->previews())
            preview->close();
    });
}

Workbench::~Workbench() = default;

void Workbench::nameApplication()
{
    QApplication::setOrganizationName(QStringLiteral("Korvane"));
    QApplication::setApplicationName(QStringLiteral("Korvane"));
    // No display name: the platform would add it to every window title ("... — Korvane"), and each
    // window shows its own title as it is.
}

void Workbench::wireProjectFiles()
{
    MainWindow* main = m_main.get();
    QObject::connect(main, &MainWindow::newProjectRequested, m_projectFiles, &ProjectFileCommands::NewProject);
    QObject::connect(main, &MainWindow::openProjectRequested, m_projectFiles, &ProjectFileCommands::OpenProject);
    QObject::connect(main, &MainWindow::changePassphraseRequested, m_projectFiles,
                     &ProjectFileCommands::ChangePassphrase);
    // The File menu's recent projects: each opened project goes first; one whose file has gone is
    // dropped, with a word why.
    main->setRecentProjects(RecentProjects::list());
    QObject::connect(m_projectFiles, &ProjectFileCommands::projectOpened, main, [main](const QString& path) {
        RecentProjects::add(path);
        main->setRecentProjects(RecentProjects::list());
    });
    QObject::connect(main, &MainWindow::recentProjectRequested, m_projectFiles, [this, main](const QString& path) {
        if (!QFileInfo::exists(path)) {
            RecentProjects::remove(path);
            main->setRecentProjects(RecentProjects::list());
            m_messages.show(
                main, QMessageBox::Warning,
                QStringLiteral("The project \"%1\" is no longer there; it is taken off the recent projects.")
                    .arg(QDir::toNativeSeparators(path)),
                QMessageBox::Ok);
            return;
        }
        m_projectFiles->OpenProjectFile(path);
    });
    QObject::connect(m_projectFiles, &ProjectFileCommands::projectCommandsEnabled, main, [main](bool enabled) {
        if (enabled)
            main->enableProjectCommands();
        else
            main->disableProjectCommands();
    });
}

void Workbench::wireSoa()
{
    QObject::connect(m_main.get(), &MainWindow::soaRequested, m_soa, &soa::SoaCommands::statementOfApplicability);
    QObject::connect(m_main.get(), &MainWindow::processSoaRequested, m_soa, &soa::SoaCommands::processSoa);
    // "Statement of Applicability &details...", and a control double-clicked in the tree.
    QObject::connect(m_main.get(), &MainWindow::soaDetailsRequested, m_main.get(),
                     [this] { showSoaDetails(m_main.get(), QString()); });
    QObject::connect(m_tree, &tree::ProjectTree::soaDetailsRequested, m_main.get(),
                     [this](QWidget* over, const QString& ref) { showSoaDetails(over, ref); });
    // Process SOA, once its question is answered OK: a reason for each control left out.
    QObject::connect(m_soa, &soa::SoaCommands::omissionJustificationRequested, m_main.get(), [this] {
        soa::OmissionJustification window(m_session, m_messages, m_main.get());
        window.exec();
    });
}

void Workbench::showSoaDetails(QWidget* over, const QString& ref)
{
    // The marks the window shows are the check's: it runs first, as before the SOA report.
    m_soa->runControlSelectionCheck();
    soa::SoaWindow window(m_session, m_messages, over);
    if (!ref.isEmpty())
        window.showControl(ref);
    window.exec();
}

void Workbench::wireProjectTree()
{
    // "&Edit Project" and its button, and Open Project once the project is open.
    QObject::connect(m_main.get(), &MainWindow::projectTreeRequested, m_tree, &tree::ProjectTree::showModal);
    QObject::connect(m_projectFiles, &ProjectFileCommands::projectTreeRequested, m_tree, &tree::ProjectTree::showModal);
}

void Workbench::wireRiskEditor()
{
    // "&Add" and "&Edit" of the tree: the tree has closed, the editor opens (or comes up as it is).
    QObject::connect(m_tree, &tree::ProjectTree::riskEditorRequested, m_main.get(), [this] { openRiskEditor(); });
}

void Workbench::openRiskEditor()
{
    // An editor that has closed is only waiting to be deleted (perhaps for a modal loop to end): the
    // editor asked for now is a new one.
    if (!m_riskEditor || m_riskEditor->isHidden()) {
        m_riskEditor = new risk::RiskEditor(m_session, m_messages, m_main.get());
        QObject::connect(m_riskEditor, &risk::RiskEditor::registerChanged, m_tree,
                         &tree::ProjectTree::reloadAfterChange);
        QObject::connect(m_riskEditor, &risk::RiskEditor::projectTreeRequested, m_tree,
                         &tree::ProjectTree::showModeless);
        QObject::connect(m_riskEditor, &risk::RiskEditor::reportRequested, m_reports,
                         &reports::ReportCommands::riskRegisterReport);
    }
    m_riskEditor->show();
    m_riskEditor->raise();
    m_riskEditor->activateWindow();
}

void Workbench::wireOrganisationDetails()
{
    // Right after New Project; and from "&Organisation data" and its button.
    QObject::connect(m_projectFiles, &ProjectFileCommands::organisationDetailsRequested, m_main.get(),
                     [this] { showOrganisationDetails(true); });
    QObject::connect(m_main.get(), &MainWindow::organisationDetailsRequested, m_main.get(),
                     [this] { showOrganisationDetails(false); });
    // "&Master update" and its button: the lists the risk editor offers.
    QObject::connect(m_main.get(), &MainWindow::masterDataRequested, m_main.get(), [this] {
        refdata::MasterDataWindow window(m_session, m_messages, m_main.get());
        window.exec();
    });
}

void Workbench::showOrganisationDetails(bool afterNewProject)
{
    using refdata::OrganisationDetailsWindow;
    OrganisationDetailsWindow window(
        afterNewProject ? OrganisationDetailsWindow::Kind::New : OrganisationDetailsWindow::Kind::Edit, m_session,
        m_messages, m_dialogs, QDir(m_programDir).filePath(QStringLiteral("bin/logo.gif")), m_main.get());
    QObject::connect(&window, &OrganisationDetailsWindow::saved, m_tree, &tree::ProjectTree::showModeless);
    window.exec();
}

void Workbench::wireTraceability()
{
    // "&Traceability of Documents" and its button: the register, modal over the main window.
    QObject::connect(m_main.get(), &MainWindow::traceabilityRequested, m_main.get(), [this] {
        trace::TraceabilityRegister window(m_session, m_messages, m_dialogs, m_main.get());
        // A document's status is its mark in the project tree.
        QObject::connect(&window, &trace::TraceabilityRegister::documentsChanged, m_tree,
                         &tree::ProjectTree::reloadAfterChange);
        QObject::connect(&window, &trace::TraceabilityRegister::traceabilityReportRequested, m_reports,
                         &reports::ReportCommands::traceabilityReport);
        QObject::connect(&window, &trace::TraceabilityRegister::auditCheckListRequested, m_reports,
                         &reports::ReportCommands::auditCheckList);
        window.exec();
    });
}

void Workbench::wireProcedures()
{
    // "Producedure &generator": modal over the main window.
    QObject::connect(m_main.get(), &MainWindow::procedureGeneratorRequested, m_main.get(), [this] {
        procedures::ProcedureGenerator window(m_session, m_messages, m_main.get());
        // A new document shows in the project tree.
        QObject::connect(&window, &procedures::ProcedureGenerator::documentsChanged, m_tree,
                         &tree::ProjectTree::reloadAfterChange);
        QObject::connect(&window, &procedures::ProcedureGenerator::procedureReportRequested, m_reports,
                         &reports::ReportCommands::procedureReport);
        window.exec();
    });
}

void Workbench::wireHelp()
{
    // "&Help" and its button: the viewer inside the main window, brought forward when it is open.
    QObject::connect(m_main.get(), &MainWindow::helpRequested, m_main.get(), [this] { showHelp(); });
    // F1 in any window: the guide at that window's page. In the main window, in its viewer; over any
    // other window in a help window of its own, which stays above that window (and takes input while
    // a modal window keeps the main window from it).
    auto* contextHelp = new help::ContextHelp(m_main.get());
    qApp->installEventFilter(contextHelp);
    QObject::connect(contextHelp, &help::ContextHelp::helpRequested, m_main.get(),
                     [this](QWidget* window, const QString& page) {
                         if (window == m_main.get()) {
                             showHelp()->openPage(page);
                             return;
                         }
                         // F1 in a help window of its own: its page on the viewer, in that window.
                         auto* viewer = qobject_cast<help::HelpViewer*>(window);
                         if (!viewer)
                             viewer = window->findChild<help::HelpViewer*>(QString(), Qt::FindDirectChildrenOnly);
                         if (!viewer) {
                             viewer = new help::HelpViewer(m_programDir, window);
                             viewer->setWindowFlag(Qt::Window);
                             viewer->setAttribute(Qt::WA_DeleteOnClose);
                             widgets::WindowPlacement::centreOnOwner(viewer);
                         }
                         viewer->show();
                         viewer->raise();
                         viewer->activateWindow();
                         viewer->openPage(page);
                     });
}

help::HelpViewer* Workbench::showHelp()
{
    QMdiArea* workspace = m_main->workspace();
    if (!m_help) {
        m_help = new help::HelpViewer(m_programDir);
        QMdiSubWindow* child = workspace->addSubWindow(m_help);
        child->setAttribute(Qt::WA_DeleteOnClose);
        child->setWindowIcon(m_main->toolbarButton(9)->icon()); // the Help button's picture
        child->resize(m_help->size());
    }
    auto* child = qobject_cast<QMdiSubWindow*>(m_help->parentWidget());
    child->show();
    workspace->setActiveSubWindow(child);
    child->raise();
    return m_help;
}

help::HelpViewer* Workbench::helpViewer() const
{
    return m_help;
}

void Workbench::wireReports()
{
    // "S&OA" and its button, once the control selection check has had its say.
    QObject::connect(m_soa, &soa::SoaCommands::soaReportRequested, m_reports, &reports::ReportCommands::soaReport);
    // The other items of the Reports menu, by name.
    QObject::connect(m_main.get(), &MainWindow::reportRequested, m_reports, &reports::ReportCommands::menuReport);
    // "&Risk Assessment and RTP report" and "&View": the grouping comes first.
    QObject::connect(m_main.get(), &MainWindow::reportGroupingRequested, m_main.get(), [this] { openGroupOption(); });
}

void Workbench::wireImport()
{
    // "&Import risk register...": modal over the main window. Rows that came in show in the editor's
    // grid and in the tree, whose reload rebuilds the control marks, as after "&Confirm".
    QObject::connect(m_main.get(), &MainWindow::importRegisterRequested, m_main.get(), [this] {
        import::ImportWindow window(m_session, m_messages, m_dialogs, m_main.get());
        QObject::connect(&window, &import::ImportWindow::registerChanged, m_main.get(), [this] {
            if (risk::RiskEditor* editor = riskEditor())
                editor->addtogrid();
            m_tree->reloadAfterChange();
        });
        window.exec();
    });
}

reports::ReportPreview* Workbench::openReportPreview(const reports::ReportEngine::PreviewWindow& window)
{
    auto* preview
        = new reports::ReportPreview(window.title, window.setup, window.options, m_messages, m_dialogs, m_main.get());
    // A report asked for from a modal window (the grouping window stays open for another choice) opens
    // over that window: the preview then takes input while the modal window is still open.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        preview->winId();
        preview->windowHandle()->setTransientParent(modal->windowHandle());
    }
    switch (window.windowState) {
    case reports::ReportRequest::WindowState::Maximised:
        widgets::WindowPlacement::fillOwnerScreen(preview);
        preview->showMaximized();
        break;
    case reports::ReportRequest::WindowState::Minimised:
        preview->showMinimized();
        break;
    case reports::ReportRequest::WindowState::Normal:
        widgets::WindowPlacement::centreOnOwner(preview);
        preview->show();
        break;
    }
    return preview;
}

void Workbench::openGroupOption()
{
    if (m_groupOption) {
        m_groupOption->raise();
        m_groupOption->activateWindow();
        return;
    }
    m_groupOption = new reports::GroupOptionWindow(m_session, m_messages, m_main.get());
    QObject::connect(m_groupOption, &reports::GroupOptionWindow::assetDescriptionReportRequested, m_reports,
                     &reports::ReportCommands::riskAssessmentByAssetDescription);
    QObject::connect(m_groupOption, &reports::GroupOptionWindow::assetTypeReportRequested, m_reports,
                     &reports::ReportCommands::riskAssessmentByAssetType);
    QObject::connect(m_groupOption, &QDialog::finished, m_groupOption, &QObject::deleteLater);
    m_groupOption->show();
}

reports::GroupOptionWindow* Workbench::groupOption() const
{
    return m_groupOption;
}

risk::RiskEditor* Workbench::riskEditor() const
{
    return m_riskEditor && !m_riskEditor->isHidden() ? m_riskEditor.data() : nullptr;
}

void Workbench::start(const QString& projectPath)
{
    m_startProject = projectPath;
    m_splash = std::make_unique<SplashWindow>(
        refdata::LogoFile(m_session, QDir(m_programDir).filePath(QStringLiteral("bin/logo.gif"))).image());
    QObject::connect(m_splash.get(), &SplashWindow::proceed, m_main.get(), [this] { showMainWindow(); });
    m_splash->show();
    m_splash->activateWindow();
    m_splash->setFocus();
}

void Workbench::showMainWindow()
{
    widgets::WindowPlacement::fillOwnerScreen(m_main.get());
    m_main->showMaximized();
    // The project named on the command line opens once the splash has gone: its notice would
    // otherwise run inside the click that dismisses the splash, before the splash closes.
    if (!m_startProject.isEmpty())
        QTimer::singleShot(0, m_main.get(), [this, path = std::exchange(m_startProject, QString())] {
            m_projectFiles->OpenProjectFile(path);
        });
}

} // namespace korvane::shell
