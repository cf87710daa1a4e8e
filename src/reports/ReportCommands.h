#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace korvane::store
{
class ProjectSession;
}
namespace korvane::widgets
{
class MessageBoxes;
}

namespace korvane::reports
{

class ReportEngine;
struct ReportError;

// The program's report commands. Each asks the report engine for its report: the template below
// the program's folder, the project and the database password, the preview maximised with its two
// options off (not for the risk assessment reports of the grouping window, which keep what the last
// report left). Nothing else is asked: no record selection, sort order or parameter.
//
// A report the user asked for by name says why when it cannot be made; the risk assessment reports
// stay silent.
class ReportCommands : public QObject
{
    Q_OBJECT
public:
    ReportCommands(ReportEngine& engine, store::ProjectSession& session, widgets::MessageBoxes& messages,
                   const QString& programDir, QWidget* window);

    static QString failureMessage(const ReportError& error);

public Q_SLOTS:
    void soaReport();
    // The risk assessment and treatment plan, grouped by asset description or by asset type.
    void riskAssessmentByAssetDescription();
    void riskAssessmentByAssetType();
    void checkList();
    void ismsDocuments();
    void samplePolicy();
    void sampleScope();
    void ismsProcedures();
    // The risk editor's "Report".
    void riskRegisterReport();
    // The traceability register's "&Print" and "&Audit Check list".
    void traceabilityReport();
    void auditCheckList();
    // The procedure generator's "&Print".
    void procedureReport();
    // A report of the Reports menu by the objectName of its item: "CL", "Docu", "sp", "SS" or "IP".
    void menuReport(const QString& name);

private:
    enum class Options { Sent, Kept };
    enum class Failure { Reported, Ignored };
    void run(const QString& reportTemplate, Options options, Failure failure);

    ReportEngine& m_engine;
    store::ProjectSession& m_session;
    widgets::MessageBoxes& m_messages;
    QString m_programDir;
    QWidget* m_window;
};

} // namespace korvane::reports
