#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace korvane::store
{
class ProjectSession;
struct StoreError;
} // namespace korvane::store

namespace korvane::widgets
{
class FileDialogs;
class MessageBoxes;
} // namespace korvane::widgets

namespace korvane::shell
{

class PassphrasePrompts;

// New Project, Open Project and Change passphrase: the file dialog, the passphrase, the copy of the
// template, the open, and the questions and refusals around them. The windows that follow (organisation details after
// New, the project tree after Open) are asked for through signals whose receivers show them modally.
class ProjectFileCommands : public QObject
{
    Q_OBJECT
public:
    ProjectFileCommands(store::ProjectSession& session, widgets::MessageBoxes& messages, widgets::FileDialogs& dialogs,
                        PassphrasePrompts& passphrases, const QString& programDir, QWidget* window);

    static QString fileFilter() { return QStringLiteral("project File (*.qrm)"); }
    static QString changeControlNotice();
    QString templatePath() const;

    void NewProject();
    void OpenProject();
    // Open Project on a file named from outside (the command line): the same notice, questions and
    // refusals, without the file dialog.
    void OpenProjectFile(const QString& path);
    void ChangePassphrase();

    // What a wrong passphrase for the project at path says.
    static QString wrongPassphraseMessage(const QString& path);
    // The folder New Project and Open Project open in: that of the project open or opened last
    // (the first of those still there), else the user's documents folder, else the home folder.
    QString startFolder() const;

Q_SIGNALS:
    // true: a project is current and its commands act; false: back to no commands.
    void projectCommandsEnabled(bool enabled);
    void organisationDetailsRequested();
    void projectTreeRequested();
    // A project was opened from its file (Open Project or from outside); path is the file itself.
    void projectOpened(const QString& path);

private:
    void reportFailure(const QString& verb, const QString& path, const store::StoreError& error);
    // Opens a project that has a passphrase, asking for it until it is right or the question is
    // cancelled. True when the project was opened.
    bool openWithPassphrase(const QString& path);
    // Opens the project file chosen or named, and says why not.
    void openChosen(const QString& chosen);

    store::ProjectSession& m_session;
    widgets::MessageBoxes& m_messages;
    widgets::FileDialogs& m_dialogs;
    PassphrasePrompts& m_passphrases;
    QString m_programDir;
    QWidget* m_window;
};

} // namespace korvane::shell
