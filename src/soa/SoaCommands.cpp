/*
 * Menu commands for the Statement of Applicability, owned by the given window through the QObject
 * parent. statementOfApplicability runs the control selection check before asking for the report,
 * so the report reads fresh marks. processSoa asks for confirmation and, on OK, requests the
 * omission justification.
 */
#include "SoaCommands.h"

#include "MessageBoxes.h"
#include "ProjectSession.h"

namespace korvane::soa
{

SoaCommands::SoaCommands(store::ProjectSession& session, widgets::MessageBoxes& messages, QWidget* window)
    : QObject(window), m_session(session), m_messages(messages), m_window(window)
{
}

QString SoaCommands::processSoaQuestion()
{
    return QStringLiteral("Would you like to proceed to enter reason for exculding few of the controls");
}

ControlSelectionCheck::Result SoaCommands::runControlSelectionCheck()
{
    const auto result = ControlSelectionCheck::run(m_session.database());
    // The check records at most one unmatched recommendation per run, so at most one message is
    // shown.
    if (result.unmatched)
        m_messages.show(m_window, QMessageBox::Information, ControlSelectionCheck::unmatchedMessage(), QMessageBox::Ok);
    return result;
}

void SoaCommands::statementOfApplicability()
{
    runControlSelectionCheck();
    Q_EMIT soaReportRequested();
}

void SoaCommands::processSoa()
{
    if (m_messages.show(m_window, QMessageBox::Question, processSoaQuestion(), QMessageBox::Ok | QMessageBox::Cancel)
        == QMessageBox::Ok)
        Q_EMIT omissionJustificationRequested();
}

} // namespace korvane::soa
