/*
 * Carries out New Project, Open Project, opening a given path and Change Passphrase against a
 * ProjectSession. It asks the user only through the MessageBoxes, FileDialogs and
 * PassphrasePrompts seams. Outcomes leave through signals: projectCommandsEnabled switches the
 * window's project commands, projectOpened and projectTreeRequested follow a successful open, and
 * organisationDetailsRequested follows a created project. Failures are shown with the text of the
 * store's StoreError.
 */
#include "ProjectFileCommands.h"

#include "FileDialogs.h"
#include "MessageBoxes.h"
#include "PassphrasePrompts.h"
#include "ProjectSession.h"
#include "RecentProjects.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace korvane::shell
{

using store::Secret;
using store::StoreError;

namespace
{

// A project file as the messages name it.
QString shownPath(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

} // namespace

ProjectFileCommands::ProjectFileCommands(store::ProjectSession& session, widgets::MessageBoxes& messages,
                                         widgets::FileDialogs& dialogs, PassphrasePrompts& passphrases,
                                         const QString& programDir, QWidget* window)
    : QObject(window),
      m_session(session),
      m_messages(messages),
      m_dialogs(dialogs),
      m_passphrases(passphrases),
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
    // A fixed file under the bin directory of the program folder is the template from which every
    // new project is created.
    return QDir(m_programDir).filePath(QStringLiteral("bin/plenk.vat"));
}

QString ProjectFileCommands::startFolder() const
{
    // Candidates are tried in order: the current project first, then the recent list, and the
    // first one whose folder still exists wins. For example, with the current project in a deleted
    // folder and a recent one in D:\work, the dialog starts in D:\work; with no usable candidate
    // it falls back to Documents, then to the home folder.
    QStringList projects = RecentProjects::list();
    if (!m_session.projectPath().isEmpty())
        projects.prepend(m_session.projectPath());
    for (const QString& project : std::as_const(projects)) {
        const QFileInfo folder(QFileInfo(project).absolutePath());
        if (folder.isDir())
            return folder.absoluteFilePath();
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

void ProjectFileCommands::reportFailure(const QString& verb, const QString& path, const StoreError& error)
{
    // The message names the project by its absolute native path and ends with the store's own
    // reason.
    m_messages.show(m_window, QMessageBox::Critical,
                    QStringLiteral("The project \"%1\" could not be %2: %3.").arg(shownPath(path), verb, error.message),
                    QMessageBox::Ok);
}

void ProjectFileCommands::NewProject()
{
    const QString chosen = m_dialogs.saveFileName(m_window, QStringLiteral("New Project"), startFolder(), fileFilter());
    if (!store::ProjectSession::isAcceptedName(chosen))
        return;
    // This path from projectPathFor, not the raw text chosen in the dialog, is what the passphrase
    // question, the creation and every message use.
    const QString path = store::ProjectSession::projectPathFor(chosen);
    Secret passphrase;
    if (!m_passphrases.askNew(m_window, shownPath(path), &passphrase))
        return;

    // The commands are switched on only once the project exists: a failed copy leaves the previous
    // project current with its commands as they were.
    StoreError error;
    if (m_session.createFromTemplate(templatePath(), path, passphrase, &error)) {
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
    // Declining switches the project commands off and only records the path on the session.
    if (answer != QMessageBox::Ok) {
        Q_EMIT projectCommandsEnabled(false);
        m_session.setProjectPath(path);
        return;
    }
    // The error is cleared so that the FileInUse code from the first attempt cannot appear in the
    // report of the second attempt.
    error.clear();
    if (!m_session.recreateOpenProject(templatePath(), path, passphrase, &error)) {
        reportFailure(QStringLiteral("created"), path, error);
        return;
    }
    Q_EMIT projectCommandsEnabled(true);
    Q_EMIT organisationDetailsRequested();
}

void ProjectFileCommands::OpenProject()
{
    m_messages.show(m_window, QMessageBox::Information, changeControlNotice(), QMessageBox::Ok);
    const QString chosen
        = m_dialogs.openFileName(m_window, QStringLiteral("Open Project"), startFolder(), fileFilter());
    if (!store::ProjectSession::isAcceptedName(chosen))
        return;
    openChosen(chosen);
}

void ProjectFileCommands::OpenProjectFile(const QString& path)
{
    m_messages.show(m_window, QMessageBox::Information, changeControlNotice(), QMessageBox::Ok);
    if (!path.isEmpty())
        openChosen(QFileInfo(path).absoluteFilePath());
}

void ProjectFileCommands::openChosen(const QString& chosen)
{
    // A project with a passphrase is asked for it at once, before any key is derived. A file whose
    // header cannot be read is left to the open below, which says why.
    bool passphrase = false;
    StoreError error;
    // isOpenProject is tested first, so the project that is already open skips the header read and
    // goes straight to open(). When the flag read fails, error is cleared in the else branch
    // before open() fills it.
    if (!m_session.isOpenProject(chosen) && store::ProjectDatabase::readPassphraseFlag(chosen, &passphrase, &error)
        && passphrase) {
        // openWithPassphrase has already reported any failure, or the user cancelled, so returning
        // here emits none of the signals below.
        if (!openWithPassphrase(chosen))
            return;
    } else if (error.clear(); !m_session.open(chosen, &error)) {
        // A missing file gets its own message; every other error goes through reportFailure.
        if (error.code == store::FileNotFound)
            m_messages.show(m_window, QMessageBox::Critical, QStringLiteral(" Project doenot exists"), QMessageBox::Ok);
        else
            reportFailure(QStringLiteral("opened"), chosen, error);
        return;
    }
    // Only a successful open reaches this point, and the path sent out is the one the opened
    // database reports.
    Q_EMIT projectOpened(m_session.database()->path());
    Q_EMIT projectTreeRequested();
    Q_EMIT projectCommandsEnabled(true);
}

QString ProjectFileCommands::wrongPassphraseMessage(const QString& path)
{
    return QStringLiteral("The passphrase is not right for %1.").arg(shownPath(path));
}

bool ProjectFileCommands::openWithPassphrase(const QString& path)
{
    // Loops until the project opens, the question is cancelled, or an error other than
    // WrongPassword occurs; each wrong passphrase gets a warning and then the question again.
    for (;;) {
        Secret passphrase;
        if (!m_passphrases.askOpen(m_window, shownPath(path), &passphrase))
            return false;
        StoreError error;
        if (m_session.open(path, &passphrase, &error))
            return true;
        if (error.code != store::WrongPassword) {
            reportFailure(QStringLiteral("opened"), path, error);
            return false;
        }
        m_messages.show(m_window, QMessageBox::Warning, wrongPassphraseMessage(path), QMessageBox::Ok);
    }
}

void ProjectFileCommands::ChangePassphrase()
{
    store::ProjectDatabase* db = m_session.database();
    if (!db)
        return;
    const QString path = db->path();
    // hasPassphrase is read once, before any question, and decides both which fields the dialog
    // shows and whether the current passphrase is checked.
    const bool hasPassphrase = db->hasPassphrase();
    Secret passphrase;
    // passphrase lives outside the loop so the new one from the accepted round survives the break;
    // current is fresh in each round.
    for (;;) {
        Secret current;
        if (!m_passphrases.askChange(m_window, shownPath(path), hasPassphrase, &current, &passphrase))
            return;
        if (!hasPassphrase)
            break;
        StoreError error;
        // With a passphrase set, the typed current one is checked against the file; a wrong one
        // warns and asks again, and any other error ends the command.
        if (db->isSealedWith(current, &error))
            break;
        if (error.code != store::WrongPassword) {
            m_messages.show(m_window, QMessageBox::Critical,
                            QStringLiteral("The passphrase of the project \"%1\" could not be checked: %2.")
                                .arg(shownPath(path), error.message),
                            QMessageBox::Ok);
            return;
        }
        m_messages.show(m_window, QMessageBox::Warning, wrongPassphraseMessage(path), QMessageBox::Ok);
    }
    // An empty new passphrase means going back to the database password: with none before there is
    // nothing to change, otherwise the user must confirm it with OK.
    if (passphrase.isEmpty()) {
        if (!hasPassphrase)
            return; // none before, none after
        const auto answer = m_messages.show(
            m_window, QMessageBox::Warning,
            QStringLiteral("Without a passphrase, the project \"%1\" is sealed with the database password again, "
                           "which every Korvane knows: it is then protected only against accidental reading.")
                .arg(shownPath(path)),
            QMessageBox::Ok | QMessageBox::Cancel);
        if (answer != QMessageBox::Ok)
            return;
    }
    StoreError error;
    if (!m_session.changePassphrase(passphrase, &error)) {
        m_messages.show(m_window, QMessageBox::Critical,
                        QStringLiteral("The passphrase of the project \"%1\" could not be changed: %2. The project "
                                       "file is as it was, with its old passphrase.")
                            .arg(shownPath(path), error.message),
                        QMessageBox::Ok);
        return;
    }
    m_messages.show(
        m_window, QMessageBox::Information,
        passphrase.isEmpty()
            ? QStringLiteral("The project \"%1\" is now sealed with the database password.").arg(shownPath(path))
            : QStringLiteral("The passphrase of the project \"%1\" is changed.").arg(shownPath(path)),
        QMessageBox::Ok);
}

} // namespace korvane::shell
