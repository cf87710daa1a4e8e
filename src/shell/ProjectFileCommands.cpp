#include "ProjectFileCommands.h"

#include "FileDialogs.h"
#include "MessageBoxes.h"
#include "ProjectSession.h"

#include <QDir>
#include <QFileInfo>

namespace korvane::shell
{

using store::StoreError;

ProjectFileCommands::ProjectFileCommands(store::ProjectSession& session, widgets::MessageBoxes& messages,
                                         widgets::FileDialogs& dialogs, const QString& programDir, QWidget* window)
    : QObject(window),
      m_session(session),
      m_messages(messages),
      m_dialogs(dialogs),
      m_programDir(programDir),
      m_window(window)
{
}

QString ProjectFileCommands::changeControlNotice()
{
    return QStringLiteral("Since the project is likely to be modified, Please ensure that the proper change control "
                          "approval has been obtained as per the ISMS requirements");
}

QString ProjectFileCommands::templatePath() const
{
    return QDir(m_programDir).filePath(QStringLiteral("bin/plenk.vat"));
}

void ProjectFileCommands::reportFailure(const QString& verb, const QString& path, const StoreError& error)
{
    m_messages.show(m_window, QMessageBox::Critical,
                    QStringLiteral("The project \"%1\" could not be %2: %3.")
                        .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), verb, error.message),
                    QMessageBox::Ok);
}

void ProjectFileCommands::NewProject()
{
    const QString chosen = m_dialogs.saveFileName(m_window, QStringLiteral("New Project"), m_programDir, fileFilter());
    if (!store::ProjectSession::isAcceptedName(chosen))
        return;
    const QString path = store::ProjectSession::projectPathFor(chosen);

    // The commands are switched on only once the project exists: a failed copy leaves the previous
    // project current with its commands as they were.
    StoreError error;
    if (m_session.createFromTemplate(templatePath(), path, &error)) {
        Q_EMIT projectCommandsEnabled(true);
        Q_EMIT organisationDetailsRequested();
        return;
    }
    if (error.code != store::FileInUse) {
        reportFailure(QStringLiteral("created"), path, error);
        return;
    }
    // The chosen file is the project open now.
    const auto answer = m_messages.show(m_window, QMessageBox::Question, QStringLiteral("Please confirm once again"),
                                        QMessageBox::Ok | QMessageBox::Cancel);
    if (answer != QMessageBox::Ok) {
        Q_EMIT projectCommandsEnabled(false);
        m_session.setProjectPath(path);
        return;
    }
    error.clear();
    if (!m_session.recreateOpenProject(templatePath(), path, &error)) {
        reportFailure(QStringLiteral("created"), path, error);
        return;
    }
    Q_EMIT projectCommandsEnabled(true);
    Q_EMIT organisationDetailsRequested();
}

void ProjectFileCommands::OpenProject()
{
    m_messages.show(m_window, QMessageBox::Information, changeControlNotice(), QMessageBox::Ok);
    const QString chosen = m_dialogs.openFileName(m_window, QStringLiteral("Open Project"), m_programDir, fileFilter());
    if (!store::ProjectSession::isAcceptedName(chosen))
        return;
    StoreError error;
    if (!m_session.open(chosen, &error)) {
        if (error.code == store::FileNotFound)
            m_messages.show(m_window, QMessageBox::Critical, QStringLiteral(" Project doenot exists"), QMessageBox::Ok);
        else
            reportFailure(QStringLiteral("opened"), chosen, error);
        return;
    }
    Q_EMIT projectTreeRequested();
    Q_EMIT projectCommandsEnabled(true);
}

} // namespace korvane::shell
