#pragma once

#include "ProjectDatabase.h"
#include "ProjectSession.h"

#include "MessageBoxes.h"

#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>

namespace korvane::test
{

// Settings in test mode, the application's names set, and the built-in database password.
void initTestEnvironment();

// The built program folder (executables, bin/plenk.vat, bin/logo.gif, help/).
QString programDir();
QString templatePath();
QString sourceDir();

// A fresh folder with a session whose new projects are sealed with the cheapest key derivation.
class ProjectFixture
{
public:
    ProjectFixture();
    QString path(const QString& name) const;
    // Creates a project file from the template and makes it the session's current project.
    QString newProject(const QString& name = QStringLiteral("fixture.qrm"));
    store::ProjectSession& session() { return m_session; }
    store::ProjectDatabase* db() { return m_session.database(); }

    QTemporaryDir dir;

private:
    store::ProjectSession m_session;
};

// A file of tests/fixtures copied into folder (under its own name unless as is given); the path of
// the copy, empty when the copy failed.
QString copyFixture(const QString& name, const QString& folder, const QString& as = QString());
// A plain project image changed by sql (several statements), as a crafted or older file would hold
// it; no check of the result. Empty when the image cannot be read or sql fails.
QByteArray alteredImage(const QByteArray& image, const QByteArray& sql);
// Writes image to path sealed with the current database password and the cheapest key derivation.
bool writeSealed(const QString& path, const QByteArray& image);
// The whole contents of a file; empty when it cannot be read.
QByteArray fileBytes(const QString& path);

// The project file as it is on disk, read independently of any open session (no lock taken).
std::unique_ptr<store::ProjectDatabase> readBack(const QString& path, const QString& password = {});

// What a run of the built korvane-cli gave.
struct CliRun {
    int code = -1;
    QString out;
    QString err;
};

// Runs the built korvane-cli with args, its settings kept in configDir rather than the user's.
CliRun runCli(const QStringList& args, const QString& configDir);
// The same with more variables in its environment ("NAME=value") and input for its stdin (a pipe).
CliRun runCli(const QStringList& args, const QString& configDir, const QStringList& environment,
              const QByteArray& input);

// The text of a PDF as poppler's pdftotext reads it, with its options before the file (such as
// "-layout", or "-f N -l N" for pages N to N); ligatures ("ﬁ") spelt as letters. Empty when it fails.
QString pdfText(const QString& pdf, const QStringList& options = {});

// One member of a zip file (such as a workbook's "xl/workbook.xml") as UTF-8 text, as unzip reads
// it. Empty when it fails.
QString unzipped(const QString& zip, const QString& member);

// Row count of a table, straight from SQLite.
int countRows(store::ProjectDatabase* db, const QString& table);

// While it lives, answers a modal window: whenever the window of that objectName is the active modal
// window, act runs on it (once per showing). For windows that run their own event loop (exec()).
class ModalAnswer
{
public:
    ModalAnswer(const QString& objectName, std::function<void(QWidget*)> act);
    int answered() const { return m_answered; }

private:
    QTimer m_poll;
    int m_answered = 0;
};

// While it lives, no file of this process may grow past bytes: a write beyond fails (EFBIG), as on
// a full disk, whoever runs the test (a read-only folder does not stop the superuser).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool isSet() const { return m_set; }

private:
    qint64 m_saved[2] = { 0, 0 }; // the soft and hard limit before
    void (*m_handler)(int) = nullptr;
    bool m_set = false;
};

// Checks the message shown at index: the application's title, the text, icon and buttons exactly.
void verifyMessage(const widgets::ScriptedMessageBoxes& messages, int index, const QString& text,
                   QMessageBox::Icon icon, QMessageBox::StandardButtons buttons);

} // namespace korvane::test
