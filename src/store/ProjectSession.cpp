/*
 * Holds the current project's database and path, and carries out creating, recreating, opening,
 * resealing and releasing it. Each path that installs or drops a database goes through
 * replaceDatabase. That swaps the owned ProjectDatabase, bumps the generation counter and emits
 * projectChanged. The create and open paths set m_projectPath just before that call, so listeners
 * see the new path. Creation first reads the sealed template image through readTemplate. It then
 * seals the new file either with the database password and m_kdf or with a project passphrase and
 * m_passphraseKdf.
 */
#include "ProjectSession.h"

#include "DatabasePassword.h"

#include <QFileInfo>

namespace korvane::store
{

// New files start with KdfParams::standard() and passphrases with KdfParams::passphrase(). Both
// can be replaced through the setters.
ProjectSession::ProjectSession() : m_kdf(KdfParams::standard()), m_passphraseKdf(KdfParams::passphrase()) { }

ProjectSession::~ProjectSession() = default;

QString ProjectSession::projectPathFor(const QString& chosenName)
{
    // Case-sensitive: "audit" becomes "audit.qrm" and "audit.QRM" becomes "audit.QRM.qrm", while
    // "audit.qrm" is kept.
    if (chosenName.endsWith(QLatin1String(".qrm"), Qt::CaseSensitive))
        return chosenName;
    return chosenName + QLatin1String(".qrm");
}

bool ProjectSession::isAcceptedName(const QString& chosenName)
{
    if (chosenName.isEmpty())
        return false;
    // Only the file name is examined, not its directories. "audit.qrm" passes, while "audit",
    // ".qrm", "audit." and "/a.b/audit" fail.
    const QString name = QFileInfo(chosenName).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && dot < name.size() - 1;
}

bool ProjectSession::isOpenProject(const QString& path) const
{
    // False with no database open. Otherwise compares the ProjectDatabase::resolvedPath form of
    // path with the open database's path.
    return m_database && ProjectDatabase::resolvedPath(path) == m_database->path();
}

bool ProjectSession::readTemplate(const QString& templatePath, QByteArray* image, StoreError* error) const
{
    // The template is sealed with the built-in password; an installation that set its own may have
    // sealed its template with that one.
    StoreError templateError;
    const QString password = DatabasePassword::current();
    bool read = ProjectDatabase::readImage(templatePath, password, image, &templateError);
    // The built-in password is tried only after a wrong-password failure, and only if it differs
    // from the current one. Any other failure is reported at once.
    if (!read && templateError.code == WrongPassword && password != DatabasePassword::builtIn())
        read = ProjectDatabase::readImage(templatePath, DatabasePassword::builtIn(), image, &templateError);
    if (!read) {
        // FileNotFound is kept so a caller can tell a missing template apart. Every other failure
        // becomes NotAProject, with the template's absolute path and the underlying message.
        setError(error, templateError.code == FileNotFound ? FileNotFound : NotAProject,
                 QStringLiteral("the project template \"%1\" is missing or unusable: %2")
                     .arg(QFileInfo(templatePath).absoluteFilePath(), templateError.message));
    }
    return read;
}

bool ProjectSession::createFromTemplate(const QString& templatePath, const QString& path, StoreError* error)
{
    return createFromTemplate(templatePath, path, Secret(), error);
}

bool ProjectSession::createFromTemplate(const QString& templatePath, const QString& path, const Secret& passphrase,
                                        StoreError* error)
{
    // Checked before the template is read, so nothing is touched when path is the open project.
    if (isOpenProject(path)) {
        setError(error, FileInUse, QStringLiteral("it is the project open now"));
        return false;
    }
    QByteArray image;
    if (!readTemplate(templatePath, &image, error))
        return false;
    std::unique_ptr<ProjectDatabase> database;
    if (passphrase.isEmpty())
        database = ProjectDatabase::create(path, image, DatabasePassword::current(), m_kdf, error);
    else
        database = ProjectDatabase::create(path, image, passphrase, true, m_passphraseKdf, error);
    if (!database)
        return false;
    // Set before replaceDatabase emits projectChanged, so listeners read the new path.
    m_projectPath = path;
    replaceDatabase(std::move(database));
    return true;
}

bool ProjectSession::recreateOpenProject(const QString& templatePath, const QString& path, StoreError* error)
{
    return recreateOpenProject(templatePath, path, Secret(), error);
}

bool ProjectSession::recreateOpenProject(const QString& templatePath, const QString& path, const Secret& passphrase,
                                         StoreError* error)
{
    // A path other than the open project is an ordinary creation.
    if (!m_database || !isOpenProject(path))
        return createFromTemplate(templatePath, path, passphrase, error);
    // The open project is replaced while its lock is held, and only once the template has been read
    // and the new file written: whatever fails, the project open now stays open and whole.
    QByteArray image;
    if (!readTemplate(templatePath, &image, error))
        return false;
    std::unique_ptr<ProjectDatabase> database;
    if (passphrase.isEmpty())
        database = m_database->recreate(image, DatabasePassword::current(), m_kdf, error);
    else
        database = m_database->recreate(image, passphrase, true, m_passphraseKdf, error);
    if (!database)
        return false;
    m_projectPath = path;
    replaceDatabase(std::move(database));
    return true;
}

bool ProjectSession::open(const QString& path, const Secret* passphrase, StoreError* error)
{
    // Returning here neither bumps the generation nor emits projectChanged, so windows bound to
    // this project stay valid.
    if (isOpenProject(path)) {
        // Memory and file agree after every change: the open database already is that file.
        m_projectPath = path;
        return true;
    }
    auto database = passphrase ? ProjectDatabase::open(path, *passphrase, error)
                               : ProjectDatabase::open(path, DatabasePassword::current(), error);
    if (!database)
        return false;
    m_projectPath = path;
    replaceDatabase(std::move(database));
    return true;
}

bool ProjectSession::changePassphrase(const Secret& passphrase, StoreError* error)
{
    if (!m_database) {
        setError(error, DatabaseError, QStringLiteral("No project is open."));
        return false;
    }
    // An empty passphrase reseals under the current database password with m_kdf.
    if (passphrase.isEmpty())
        return m_database->reseal(Secret::fromText(DatabasePassword::current()), false, m_kdf, error);
    return m_database->reseal(passphrase, true, m_passphraseKdf, error);
}

void ProjectSession::release()
{
    // Acts only when a database is held, so a second release changes no generation and sends no
    // signal.
    if (m_database)
        replaceDatabase(nullptr);
}

void ProjectSession::replaceDatabase(std::unique_ptr<ProjectDatabase> database)
{
    // Assigning the unique_ptr destroys the previous database before the counter changes and the
    // signal goes out, so slots see only the new one.
    m_database = std::move(database);
    ++m_generation;
    Q_EMIT projectChanged();
}

} // namespace korvane::store
