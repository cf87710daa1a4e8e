/*
 * Turns each report command into one request to the report engine. run() resolves the template
 * against the program's folder and takes the project path and password. When a database is open it
 * also takes a copy of its sealing key. It sets the preview to open maximised, then passes the
 * request to the engine with or without a failure handler. The public slots differ only in three
 * things: the template, whether preview options are sent, and whether a failure is shown.
 * menuReport picks one of them by the menu item's name.
 */
#include "ReportCommands.h"

#include "DatabasePassword.h"
#include "MessageBoxes.h"
#include "ProjectSession.h"
#include "ReportEngine.h"

#include <QDir>

namespace korvane::reports
{

namespace
{

// The templates, below the program's folder.
const QString SoaTemplate = QStringLiteral("bin/soa.cat");
const QString RiskByDescriptionTemplate = QStringLiteral("bin/nea.cat");
const QString RiskByTypeTemplate = QStringLiteral("bin/neatype.cat");
const QString CheckListTemplate = QStringLiteral("bin/check.cat");
const QString DocumentsTemplate = QStringLiteral("bin/docu.cat");
const QString PolicyTemplate = QStringLiteral("bin/policy.cat");
const QString ScopeTemplate = QStringLiteral("bin/scope.cat");
const QString ProceduresTemplate = QStringLiteral("bin/procedur.cat");

} // namespace

ReportCommands::ReportCommands(ReportEngine& engine, store::ProjectSession& session, widgets::MessageBoxes& messages,
                               const QString& programDir, QWidget* window)
    : QObject(window),
      m_engine(engine),
      m_session(session),
      m_messages(messages),
      m_programDir(programDir),
      m_window(window)
{
    setObjectName(QStringLiteral("reportCommands"));
}

QString ReportCommands::failureMessage(const ReportError& error)
{
    return QStringLiteral("The report could not be made: ") + error.message();
}

void ReportCommands::run(const QString& reportTemplate, Options options, Failure failure)
{
    ReportRequest request;
    // For example, a program folder of /opt/k and bin/soa.cat give /opt/k/bin/soa.cat, so the
    // template never depends on the working directory.
    request.templatePath = QDir::cleanPath(QDir(m_programDir).absoluteFilePath(reportTemplate));
    request.projectPath = m_session.projectPath();
    request.password = store::DatabasePassword::current();
    // With no open database the request's key stays as default-constructed.
    if (m_session.database())
        request.key = m_session.database()->sealingKeyCopy();
    // Kept sends no preview options, so the engine reuses the outline and whole-page settings the
    // previous report left.
    if (options == Options::Sent)
        request.previewOptions = PreviewOptions{ .outline = false, .wholePage = false };
    request.windowState = ReportRequest::WindowState::Maximised;
    // The engine skips an empty handler, so Failure::Ignored means a failed report shows nothing.
    ReportEngine::FailureHandler onFailure;
    if (failure == Failure::Reported) {
        // The engine may call this later, from a failure signal, so it reaches the message boxes
        // and window through this.
        onFailure = [this](const ReportError& error) {
            m_messages.show(m_window, QMessageBox::Critical, failureMessage(error), QMessageBox::Ok);
        };
    }
    m_engine.run(request, onFailure);
}

void ReportCommands::soaReport()
{
    run(SoaTemplate, Options::Sent, Failure::Reported);
}

void ReportCommands::riskAssessmentByAssetDescription()
{
    run(RiskByDescriptionTemplate, Options::Kept, Failure::Ignored);
}

void ReportCommands::riskAssessmentByAssetType()
{
    run(RiskByTypeTemplate, Options::Kept, Failure::Ignored);
}

void ReportCommands::checkList()
{
    run(CheckListTemplate, Options::Sent, Failure::Reported);
}

void ReportCommands::ismsDocuments()
{
    run(DocumentsTemplate, Options::Sent, Failure::Reported);
}

void ReportCommands::samplePolicy()
{
    run(PolicyTemplate, Options::Sent, Failure::Reported);
}

void ReportCommands::sampleScope()
{
    run(ScopeTemplate, Options::Sent, Failure::Reported);
}

void ReportCommands::ismsProcedures()
{
    run(ProceduresTemplate, Options::Sent, Failure::Reported);
}

void ReportCommands::riskRegisterReport()
{
    // Same template as riskAssessmentByAssetDescription, but here the preview options are sent.
    run(RiskByDescriptionTemplate, Options::Sent, Failure::Ignored);
}

void ReportCommands::traceabilityReport()
{
    run(DocumentsTemplate, Options::Sent, Failure::Reported);
}

void ReportCommands::auditCheckList()
{
    run(CheckListTemplate, Options::Sent, Failure::Reported);
}

void ReportCommands::procedureReport()
{
    run(ProceduresTemplate, Options::Sent, Failure::Reported);
}

void ReportCommands::menuReport(const QString& name)
{
    // Names are compared case-sensitively; any other name runs no report.
    if (name == QLatin1String("CL"))
        checkList();
    else if (name == QLatin1String("Docu"))
        ismsDocuments();
    else if (name == QLatin1String("sp"))
        samplePolicy();
    else if (name == QLatin1String("SS"))
        sampleScope();
    else if (name == QLatin1String("IP"))
        ismsProcedures();
}

} // namespace korvane::reports
