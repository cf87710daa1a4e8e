#pragma once

#include "ControlSelectionCheck.h"

#include <QObject>

class QWidget;

namespace korvane::store
{
class ProjectSession;
}
namespace korvane::widgets
{
class MessageBoxes;
}

namespace korvane::soa
{

// The main window's SOA routines: the control selection check with its message, the SOA command
// and the Process SOA command.
class SoaCommands : public QObject
{
    Q_OBJECT
public:
    SoaCommands(store::ProjectSession& session, widgets::MessageBoxes& messages, QWidget* window);

    // Runs the check on the current project and shows its message when a recommendation matched no
    // control.
    ControlSelectionCheck::Result runControlSelectionCheck();
    // Runs the check, then asks for the SOA report.
    void statementOfApplicability();
    // Asks, then opens the omission justification.
    void processSoa();

    static QString processSoaQuestion();

Q_SIGNALS:
    void soaReportRequested();
    void omissionJustificationRequested();

private:
    store::ProjectSession& m_session;
    widgets::MessageBoxes& m_messages;
    QWidget* m_window;
};

} // namespace korvane::soa
