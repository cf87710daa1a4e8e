/*
 * Keeps one project as an in-memory SQLite database backed by a sealed file. open locks the file,
 * removes leftover temporaries, reads and unseals the bytes, loads them into a hardened connection
 * and migrates an older schema, saving the migrated result once. Each committed top-level
 * transaction serializes the database, seals it with the project's key and replaces the file
 * through AtomicFile. m_savedImage holds what was last written, so a failed save can reload it.
 * Nested work uses savepoints counted by m_transactionDepth, and the caches of prepared statements
 * and column lists are cleared whenever the connection or schema changes.
 */
#include "ProjectDatabase.h"

#include "AtomicFile.h"
#include "SchemaMigration.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QScopeGuard>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane::store
{

namespace
{

// Reads a project file whole. Only a regular file is read: a pipe or a device would block or never
// end. The size is checked before anything is read.
// With limit, at most that many bytes from the start (a header).
bool readWholeFile(const QString& path, QByteArray* bytes, StoreError* error, qint64 limit = -1)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK keeps open from waiting on a FIFO, which fstat then rejects as not a regular
    // file.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR)
            setError(error, FileNotFound, QStringLiteral("the file does not exist"));
        else
            setError(error, IoError,
                     QStringLiteral("the file cannot be read: %1").arg(QString::fromLocal8Bit(std::strerror(err))));
        return false;
    }
    // The descriptor is closed on every return path, including the error returns below.
    const auto closer = qScopeGuard([fd] { ::close(fd); });
    struct stat st {
    };
    if (::fstat(fd, &st) != 0) {
        setError(error, IoError, QStringLiteral("the file cannot be read"));
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        setError(error, NotAProject, QStringLiteral("it is a folder, not a project file"));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        setError(error, NotAProject, QStringLiteral("it is not a regular file"));
        return false;
    }
    if (st.st_size > SealedImage::MaxFileSize) {
        setError(error, NotAProject, SealedImage::tooLargeReason());
        return false;
    }
    // With a limit of 64 on a 10-byte file, 10 bytes are wanted. With no limit, the whole size
    // reported by fstat is read.
    const qint64 wanted = limit >= 0 ? std::min<qint64>(limit, st.st_size) : st.st_size;
    QByteArray data(static_cast<qsizetype>(wanted), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::read(fd, data.data() + done, static_cast<size_t>(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            setError(error, IoError,
                     QStringLiteral("the file cannot be read: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
            return false;
        }
        if (n == 0)
            break; // shorter than it was a moment ago: what is there is judged as it is
        done += n;
    }
    // done can be less than wanted if the file shrank, so the buffer is cut to what was actually
    // read.
    data.truncate(done);
    *bytes = std::move(data);
    return true;
}

// The engine settings for an image that came from a file: nothing in it may run code of its own
// or reach beyond the database, and a double-quoted word is never taken for a text value.
// Turns off what a project file has no use for and a crafted one could abuse: triggers, views,
// schema functions, extensions. False when the engine refuses a setting.
bool harden(sqlite3* db)
{
    const std::pair<int, int> settings[] = {
        { SQLITE_DBCONFIG_DEFENSIVE, 1 },
        { SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0 },
        { SQLITE_DBCONFIG_ENABLE_TRIGGER, 0 },
        { SQLITE_DBCONFIG_ENABLE_VIEW, 0 },
        { SQLITE_DBCONFIG_DQS_DML, 0 },
        { SQLITE_DBCONFIG_DQS_DDL, 0 },
        { SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0 },
    };
    // Each setting is read back through the out parameter. A value the engine did not take fails
    // the whole hardening.
    for (const auto& [option, value] : settings) {
        int now = -1;
        if (sqlite3_db_config(db, option, value, &now) != SQLITE_OK || now != value)
            return false;
    }
    return true;
}

// Why a project of an older schema could not be opened: it could not be migrated, or not saved.
QString migrationFailure(int fromVersion, const QString& cause)
{
    return QStringLiteral("it is of schema %1 and could not be brought up to schema %2: %3")
        .arg(fromVersion)
        .arg(ProjectSchema::CurrentVersion)
        .arg(cause);
}

// Deadline of the integrity check, polled by the engine's progress handler.
int pastDeadline(void* timer)
{
    // timer points at the pair that integrityCheck set up: its timer and the limit in
    // milliseconds. A non-zero return makes the engine interrupt the running statement.
    const auto* t = static_cast<const std::pair<QElapsedTimer, qint64>*>(timer);
    return t->first.elapsed() >= t->second ? 1 : 0;
}

} // namespace

ProjectDatabase::~ProjectDatabase()
{
    // Cached statements are finalized before the connection they belong to is released, and the
    // lock is given up last.
    m_statements.clear();
    m_db.reset();
    if (m_lock)
        m_lock->unlock();
}

QString ProjectDatabase::resolvedPath(const QString& path)
{
    QFileInfo info(path);
    // A link that names a file still to be created is followed to where that file will be.
    for (int hops = 0; info.isSymLink() && !info.exists() && hops < 16; ++hops)
        info = QFileInfo(info.symLinkTarget());
    // A path that exists resolves fully. Otherwise its folder is canonicalized and the name
    // appended, so a new file in a linked folder gets the folder's real path. When even the folder
    // is missing, the plain absolute path is returned.
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : QDir(folder).filePath(info.fileName());
}

QString ProjectDatabase::lockPathFor(const QString& projectPath)
{
    return resolvedPath(projectPath) + QLatin1String(".lock");
}

// A stale time of 0 keeps the lock of a live process from being taken over. If the lock can be
// taken, no holder exists, and it is released at once. LockFailedError means another holder; any
// other error, such as an unwritable folder, counts as not locked.
bool ProjectDatabase::isLocked(const QString& projectPath)
{
    QLockFile probe(lockPathFor(projectPath));
    probe.setStaleLockTime(0);
    if (probe.tryLock(0)) {
        probe.unlock();
        return false;
    }
    return probe.error() == QLockFile::LockFailedError;
}

bool ProjectDatabase::lock(const QString& path, StoreError* error)
{
    // The folder is checked first, so a missing folder is reported as such rather than as a lock
    // failure.
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (!folder.isDir()) {
        setError(error, IoError, AtomicFile::missingFolderReason(folder.filePath()));
        return false;
    }
    auto lock = std::make_unique<QLockFile>(lockPathFor(path));
    // A lock is given up only when its process is gone, never for its age.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        // LockFailedError means another holder. Any other lock error is reported as a read-only
        // folder.
        if (lock->error() == QLockFile::LockFailedError)
            setError(error, LockedElsewhere, QStringLiteral("it is open in another Korvane window"));
        else
            setError(error, ReadOnlyFile,
                     QStringLiteral("its folder is read-only, and Korvane saves every change at once"));
        return false;
    }
    m_lock = std::move(lock);
    return true;
}

bool ProjectDatabase::exec(const char* sql)
{
    return sqlite3_exec(m_db.get(), sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool ProjectDatabase::load(const QByteArray& image, StoreError* error)
{
    // The header is checked before any connection is opened, so bytes that are plainly no project
    // fail early.
    if (!ProjectSchema::checkImageHeader(image, error))
        return false;
    // Every image gets a connection of its own: the connection that held the previous one is only
    // let go once the new one has passed its checks.
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // db owns the new connection and closes it on every failure return; on success it replaces
    // m_db.
    SqliteHandle db(raw);
    if (rc != SQLITE_OK) {
        setError(error, DatabaseError, QStringLiteral("the database engine could not be started"));
        return false;
    }
    if (sqlite3_extended_result_codes(raw, 1) != SQLITE_OK || !harden(raw)
        || !ProjectSchema::keepTemporaryDataInMemory(raw)) {
        setError(error, DatabaseError,
                 QStringLiteral("the database engine could not be made safe to open the project"));
        return false;
    }
    const auto size = static_cast<sqlite3_int64>(image.size());
    // The engine must own the buffer to free and resize it (FREEONCLOSE, RESIZEABLE), so the bytes
    // are copied into memory from sqlite3_malloc64.
    auto* buffer = static_cast<unsigned char*>(sqlite3_malloc64(static_cast<sqlite3_uint64>(size)));
    if (!buffer) {
        setError(error, DatabaseError, QStringLiteral("there is not enough memory to open the project"));
        return false;
    }
    std::memcpy(buffer, image.constData(), static_cast<size_t>(size));
    if (sqlite3_deserialize(raw, "main", buffer, size, size,
                            SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE)
        != SQLITE_OK) {
        setError(error, NotAProject, QStringLiteral("it does not hold a project database"));
        return false;
    }
    // Reading the schema is the first touch of the image: a page that is not SQLite fails here.
    int version = 0;
    if (!ProjectSchema::verify(raw, error, &version))
        return false;
    // The caches are cleared before the old connection in m_db is released, because their
    // statements belong to it.
    m_statements.clear();
    m_statementUse.clear();
    m_columns.clear();
    m_db = std::move(db);
    m_savedImage = image;
    m_schemaVersion = version;
    return true;
}

bool ProjectDatabase::upgrade(StoreError* error)
{
    // The version before migration is kept for the error message that open gives when saving the
    // migrated project fails.
    m_originalSchemaVersion = m_schemaVersion;
    if (m_schemaVersion >= ProjectSchema::CurrentVersion)
        return true;
    StoreError why;
    int version = 0;
    // Migration and its verification run in one transaction. If any step fails, ROLLBACK leaves
    // the database at its old schema.
    if (!exec("BEGIN")) {
        why = lastSqliteError();
    } else if (!SchemaMigration::migrate(m_db.get(), m_schemaVersion, &why)
               || !ProjectSchema::verify(m_db.get(), &why, &version) || !exec("COMMIT")) {
        // When the failing step set no error of its own, the engine's last error is used.
        if (!why)
            why = lastSqliteError();
        exec("ROLLBACK");
    }
    if (why) {
        setError(error, why.code, migrationFailure(m_schemaVersion, why.message));
        return false;
    }
    // The tables changed under the statements and column lists read so far.
    m_statements.clear();
    m_statementUse.clear();
    m_columns.clear();
    m_schemaVersion = version;
    return true;
}

std::unique_ptr<ProjectDatabase> ProjectDatabase::fromImage(QByteArray image, StoreError* error, Kept kept)
{
    std::unique_ptr<ProjectDatabase> db(new ProjectDatabase);
    if (!db->load(image, error) || !db->upgrade(error))
        return nullptr;
    // The parameter's reference to the bytes is dropped; m_savedImage keeps its own.
    image = QByteArray();
    if (kept == Kept::Nothing) {
        db->m_savedImage = QByteArray();
        return db;
    }
    // With no file behind it, the image to go back to after a failed write is the migrated one.
    if (db->migratedOnOpen()) {
        db->m_savedImage = db->serialize();
        if (db->m_savedImage.isEmpty()) {
            setError(error, DatabaseError, QStringLiteral("the project could not be serialized"));
            return nullptr;
        }
    }
    return db;
}

bool ProjectDatabase::readImage(const QString& path, const Secret& password, QByteArray* image, StoreError* error,
                                const SealingKey* known)
{
    QByteArray bytes;
    // Unlike open, no lock is taken and writability is not checked; the file is only read.
    if (!readWholeFile(resolvedPath(path), &bytes, error))
        return false;
    return SealedImage::unseal(bytes, password, image, nullptr, error, known);
}

bool ProjectDatabase::readImage(const QString& path, const QString& password, QByteArray* image, StoreError* error,
                                const SealingKey* known)
{
    return readImage(path, Secret::fromText(password), image, error, known);
}

bool ProjectDatabase::readPassphraseFlag(const QString& path, bool* passphrase, StoreError* error)
{
    QByteArray header;
    // Only the first HeaderSize bytes are read, which is enough to tell whether the file is sealed
    // and whether it needs a passphrase.
    if (!readWholeFile(resolvedPath(path), &header, error, SealedImage::HeaderSize))
        return false;
    if (!SealedImage::looksSealed(header)) {
        setError(error, NotAProject, QStringLiteral("it is not a Korvane project file"));
        return false;
    }
    *passphrase = SealedImage::needsPassphrase(header);
    return true;
}

std::unique_ptr<SealingKey> ProjectDatabase::keyFor(const QString& path, const Secret& password, StoreError* error)
{
    QByteArray header;
    if (!readWholeFile(resolvedPath(path), &header, error, SealedImage::HeaderSize))
        return nullptr;
    return SealedImage::keyFor(header, password, error);
}

bool ProjectDatabase::isSealedWith(const Secret& password, StoreError* error) const
{
    if (!m_key) {
        setError(error, IoError, QStringLiteral("the project has no file"));
        return false;
    }
    return m_key->derivesFrom(password, error);
}

bool ProjectDatabase::reseal(const Secret& password, bool passphrase, const KdfParams& kdf, StoreError* error)
{
    if (!m_key || m_path.isEmpty()) {
        setError(error, IoError, QStringLiteral("the project has no file to be sealed"));
        return false;
    }
    // Resealing rewrites the file from m_savedImage. While a transaction is open, the database
    // holds changes that image does not have.
    if (m_transactionDepth > 0) {
        setError(error, DatabaseError, QStringLiteral("a change to the project is still under way"));
        return false;
    }
    auto key = SealingKey::derive(password, kdf, passphrase, error);
    // The file holds what was last saved; memory and file agree after every committed change.
    if (!key || !writeSealed(m_path, m_savedImage, *key, error))
        return false;
    // The new key replaces the old one only after the file was written with it, so a failed write
    // leaves file and key matching.
    m_key = std::move(key);
    return true;
}

std::shared_ptr<const SealingKey> ProjectDatabase::sealingKeyCopy() const
{
    return m_key ? std::shared_ptr<const SealingKey>(m_key->copy()) : nullptr;
}

std::unique_ptr<ProjectDatabase> ProjectDatabase::open(const QString& path, const QString& password, StoreError* error)
{
    return open(path, Secret::fromText(password), error);
}

std::unique_ptr<ProjectDatabase> ProjectDatabase::open(const QString& path, const Secret& password, StoreError* error)
{
    const QString target = resolvedPath(path);
    const QFileInfo info(target);
    if (!info.exists()) {
        setError(error, FileNotFound, QStringLiteral("the file does not exist"));
        return nullptr;
    }
    // Only a regular file is tested for writability; anything else is left for readWholeFile to
    // reject with its own reason. The folder must be writable too, because saving renames a new
    // file into it.
    if (info.isFile() && (!info.isWritable() || !QFileInfo(info.absolutePath()).isWritable())) {
        setError(error, ReadOnlyFile,
                 QStringLiteral("the file or its folder is read-only, and Korvane saves every change at once"));
        return nullptr;
    }
    std::unique_ptr<ProjectDatabase> db(new ProjectDatabase);
    QByteArray bytes;
    // Lock first, then read: a process that is saving and closing this project holds the lock until
    // its last save is on disk.
    if (!db->lock(target, error))
        return nullptr;
    // Stale temporaries are removed only while the lock is held, so no other process can be
    // mid-write.
    AtomicFile::removeStaleTemporaries(target);
    if (!readWholeFile(target, &bytes, error))
        return nullptr;
    QByteArray image;
    std::unique_ptr<SealingKey> key;
    // The key obtained while unsealing is kept, so every later save seals with it.
    if (!SealedImage::unseal(bytes, password, &image, &key, error) || !db->load(image, error) || !db->upgrade(error))
        return nullptr;
    db->m_path = target;
    db->m_key = std::move(key);
    // The migrated project is saved once, as every committed change is; a save that fails leaves
    // the file as it was and the project unopened.
    StoreError why;
    if (db->migratedOnOpen() && !db->save(&why)) {
        // The error names the schema the file had before migration, not the migrated one.
        setError(error, why.code, migrationFailure(db->m_originalSchemaVersion, why.message));
        return nullptr;
    }
    return db;
}

std::unique_ptr<ProjectDatabase> ProjectDatabase::withNewKey(const QByteArray& image, const Secret& password,
                                                             bool passphrase, const KdfParams& kdf, StoreError* error)
{
    // The image is loaded and migrated before the key is derived, so a bad image fails before any
    // key derivation runs.
    auto db = fromImage(image, error);
    if (!db)
        return nullptr;
    db->m_key = SealingKey::derive(password, kdf, passphrase, error);
    return db->m_key ? std::move(db) : nullptr;
}

bool ProjectDatabase::writeSealed(const QString& target, const QByteArray& image, const SealingKey& key,
                                  StoreError* error)
{
    const QByteArray sealed = SealedImage::seal(image, key, error);
    return !sealed.isEmpty() && AtomicFile::write(target, sealed, error);
}

std::unique_ptr<ProjectDatabase> ProjectDatabase::create(const QString& path, const QByteArray& image,
                                                         const QString& password, const KdfParams& kdf,
                                                         StoreError* error)
{
    return create(path, image, Secret::fromText(password), false, kdf, error);
}

std::unique_ptr<ProjectDatabase> ProjectDatabase::create(const QString& path, const QByteArray& image,
                                                         const Secret& password, bool passphrase, const KdfParams& kdf,
                                                         StoreError* error)
{
    const QString target = resolvedPath(path);
    // The key is derived and the image checked before the lock is taken. The file is written only
    // after the lock is held.
    auto db = withNewKey(image, password, passphrase, kdf, error);
    if (!db || !db->lock(target, error))
        return nullptr;
    AtomicFile::removeStaleTemporaries(target);
    // The image as the database holds it: an image of an older schema has been brought up to date.
    if (!db->writeSealed(target, db->m_savedImage, error))
        return nullptr;
    db->m_path = target;
    return db;
}

std::unique_ptr<ProjectDatabase> ProjectDatabase::recreate(const QByteArray& image, const QString& password,
                                                           const KdfParams& kdf, StoreError* error)
{
    return recreate(image, Secret::fromText(password), false, kdf, error);
}

std::unique_ptr<ProjectDatabase> ProjectDatabase::recreate(const QByteArray& image, const Secret& password,
                                                           bool passphrase, const KdfParams& kdf, StoreError* error)
{
    // Only a project that holds its lock and has a file can hand both over.
    if (!m_lock || m_path.isEmpty()) {
        setError(error, IoError, QStringLiteral("the project has no file to be replaced"));
        return nullptr;
    }
    auto db = withNewKey(image, password, passphrase, kdf, error);
    if (!db || !db->writeSealed(m_path, db->m_savedImage, error))
        return nullptr;
    db->m_path = m_path;
    // The lock moves to the new database, so the file stays locked throughout. This object's
    // m_lock is then empty, and its destructor unlocks nothing.
    db->m_lock = std::move(m_lock);
    return db;
}

QByteArray ProjectDatabase::serialize() const
{
    sqlite3_int64 size = 0;
    // Flags 0 makes the engine return a copy, which is freed here after copying. An empty result
    // means failure, and callers report it as an error.
    unsigned char* data = sqlite3_serialize(m_db.get(), "main", &size, 0);
    if (!data)
        return {};
    QByteArray image(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    sqlite3_free(data);
    return image;
}

bool ProjectDatabase::save(StoreError* error)
{
    if (!m_key || m_path.isEmpty()) {
        setError(error, IoError, QStringLiteral("the project has no file to be saved to"));
        return false;
    }
    QByteArray image = serialize();
    if (image.isEmpty()) {
        setError(error, DatabaseError, QStringLiteral("the project could not be serialized"));
        return false;
    }
    if (!writeSealed(m_path, image, error))
        return false;
    // m_savedImage is updated only after the file write succeeded, so it matches the file.
    m_savedImage = std::move(image);
    return true;
}

namespace
{

// Names follow the depth: the first nested transaction, opened at depth 1, uses "nest1".
QByteArray savepointName(int depth)
{
    return "nest" + QByteArray::number(depth);
}

} // namespace

bool ProjectDatabase::beginTransaction(StoreError* error)
{
    // Depth 0 opens a real transaction. Deeper calls open a savepoint named after the depth before
    // the increment, so the second call runs "SAVEPOINT nest1" and leaves depth 2.
    const QByteArray sql
        = m_transactionDepth == 0 ? QByteArray("BEGIN") : "SAVEPOINT " + savepointName(m_transactionDepth);
    if (!exec(sql)) {
        if (error)
            *error = lastSqliteError();
        return false;
    }
    ++m_transactionDepth;
    return true;
}

bool ProjectDatabase::commitTransaction(StoreError* error)
{
    if (m_transactionDepth == 0) {
        setError(error, DatabaseError, QStringLiteral("no transaction is open"));
        return false;
    }
    // Autocommit mode inside a counted transaction means the engine already rolled back. The depth
    // is reset so the next begin starts afresh.
    if (sqlite3_get_autocommit(m_db.get())) {
        // The engine ended the transaction itself after a severe error: its work is gone.
        m_transactionDepth = 0;
        setError(error, DatabaseError, QStringLiteral("the database engine rolled the changes back"));
        return false;
    }
    // A nested commit releases the savepoint of the new depth, the same name beginTransaction
    // used: at depth 2, nest1 is released and depth becomes 1. Nothing is saved yet.
    if (m_transactionDepth > 1) {
        --m_transactionDepth;
        if (!exec("RELEASE " + savepointName(m_transactionDepth))) {
            if (error)
                *error = lastSqliteError();
            return false;
        }
        return true;
    }
    // Depth is reset before COMMIT, so a failed commit leaves no stale depth, and the failure
    // rolls the transaction back.
    m_transactionDepth = 0;
    if (!exec("COMMIT")) {
        if (error)
            *error = lastSqliteError();
        exec("ROLLBACK");
        return false;
    }
    // If the file cannot be written, the database is reloaded from the last saved image, which
    // discards the committed change so memory matches the file again. The image is copied first
    // because load assigns m_savedImage.
    if (!save(error)) {
        const QByteArray saved = m_savedImage;
        load(saved, nullptr);
        return false;
    }
    return true;
}

void ProjectDatabase::rollbackTransaction()
{
    if (m_transactionDepth == 0)
        return;
    // Rolling back to a savepoint leaves it open, so it is released too, and the enclosing
    // transaction is as it was before.
    if (--m_transactionDepth > 0) {
        const QByteArray name = savepointName(m_transactionDepth);
        exec("ROLLBACK TO " + name);
        exec("RELEASE " + name);
        return;
    }
    exec("ROLLBACK");
}

bool ProjectDatabase::write(const std::function<bool(StoreError*)>& op, StoreError* error)
{
    // Inside an open transaction the write is a savepoint of its own: a write that fails halfway
    // (the row inserted, its read-back failed) leaves nothing behind in the enclosing transaction.
    if (!beginTransaction(error))
        return false;
    if (!op(error)) {
        rollbackTransaction();
        return false;
    }
    return commitTransaction(error);
}

sqlite3_stmt* ProjectDatabase::statement(const QString& sql, StoreError* error)
{
    // The cache is least-recently-used. A hit moves its entry to the front of m_statementUse and
    // resets the statement and its bindings for reuse.
    auto it = m_statements.find(sql);
    if (it != m_statements.end()) {
        m_statementUse.splice(m_statementUse.begin(), m_statementUse, it->second.use);
        sqlite3_stmt* stmt = it->second.handle.get();
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        return stmt;
    }
    sqlite3_stmt* raw = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const char* tail = nullptr;
    // A null raw with SQLITE_OK means the text held no statement (only blanks or a comment), which
    // is reported as an error too.
    if (sqlite3_prepare_v3(m_db.get(), utf8.constData(), static_cast<int>(utf8.size()), SQLITE_PREPARE_PERSISTENT, &raw,
                           &tail)
            != SQLITE_OK
        || !raw) {
        setError(error, InvalidSelection, QString::fromUtf8(sqlite3_errmsg(m_db.get())));
        sqlite3_finalize(raw);
        return nullptr;
    }
    StatementHandle handle(raw);
    // One statement per text: anything after it would be silently dropped.
    if (!QByteArray(tail).trimmed().isEmpty()) {
        setError(error, InvalidSelection, QStringLiteral("Only one statement may be run at a time."));
        return nullptr;
    }
    // When the cache is full, the least recently used statement at the back is evicted before the
    // new one goes in at the front.
    if (m_statements.size() >= StatementCacheSize) {
        m_statements.erase(m_statementUse.back());
        m_statementUse.pop_back();
    }
    m_statementUse.push_front(sql);
    m_statements.emplace(sql, CachedStatement{ std::move(handle), m_statementUse.begin() });
    return raw;
}

bool ProjectDatabase::integrityCheck(int timeLimitMs, QString* problem)
{
    // The pair lives on this stack frame; the guard below removes the handler before the frame
    // ends.
    std::pair<QElapsedTimer, qint64> deadline{ QElapsedTimer(), timeLimitMs };
    deadline.first.start();
    // The handler is polled every 1000 engine steps, so a limit of 5000 ms interrupts the check at
    // the first poll after five seconds.
    sqlite3_progress_handler(m_db.get(), 1000, &pastDeadline, &deadline);
    const auto restore = qScopeGuard([this] { sqlite3_progress_handler(m_db.get(), 0, nullptr, nullptr); });
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(m_db.get(), "PRAGMA integrity_check", -1, &raw, nullptr) != SQLITE_OK) {
        *problem = QString::fromUtf8(sqlite3_errmsg(m_db.get()));
        return false;
    }
    StatementHandle stmt(raw);
    QStringList found;
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW)
        found << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)));
    if (rc == SQLITE_INTERRUPT) {
        *problem = QStringLiteral("the integrity check did not finish within %1 seconds").arg(timeLimitMs / 1000.0);
        return false;
    }
    if (rc != SQLITE_DONE) {
        *problem = QString::fromUtf8(sqlite3_errmsg(m_db.get()));
        return false;
    }
    // A healthy database yields exactly one row, "ok".
    if (found == QStringList{ QStringLiteral("ok") })
        return true;
    // The engine reports a finding per row, some of them over several lines.
    *problem = found.join(QLatin1Char('\n')).split(QLatin1Char('\n'), Qt::SkipEmptyParts).join(QLatin1String("; "));
    return false;
}

const std::vector<ColumnInfo>* ProjectDatabase::columns(const QString& table)
{
    // Column lists are cached under the lower-case name, because table names in SQLite ignore
    // case.
    const QString key = table.toLower();
    auto it = m_columns.find(key);
    if (it != m_columns.end())
        return &it->second;
    StoreError ignored;
    sqlite3_stmt* stmt = statement(QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?)"), &ignored);
    if (!stmt)
        return nullptr;
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(stmt, 1, name.constData(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    std::vector<ColumnInfo> cols;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        cols.push_back(
            { QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))),
              ProjectSchema::kindOf(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1))),
                                    sqlite3_column_int(stmt, 2) != 0) });
    }
    // The cached statement is reset so it does not stay mid-query until its next use.
    sqlite3_reset(stmt);
    // A table the engine does not know yields no rows, so nullptr is returned and nothing is
    // cached.
    if (cols.empty())
        return nullptr;
    return &m_columns.emplace(key, std::move(cols)).first->second;
}

StoreError ProjectDatabase::lastSqliteError() const
{
    StoreError error;
    const int rc = sqlite3_extended_errcode(m_db.get());
    // Only unique and primary key violations map to DuplicateKey with a fixed text. Every other
    // error carries the engine's own message.
    if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY)
        error.set(DuplicateKey,
                  QStringLiteral("The changes you requested to the table were not successful because "
                                 "they would create duplicate values in the index, primary key, or "
                                 "relationship."));
    else
        error.set(DatabaseError, QString::fromUtf8(sqlite3_errmsg(m_db.get())));
    return error;
}

Transaction::Transaction(ProjectDatabase* db, StoreError* error) : m_db(db)
{
    if (!m_db) {
        setError(error, DatabaseError, QStringLiteral("No project is open."));
        return;
    }
    m_liveness = m_db->liveness();
    // m_depth is the depth this transaction reached, so 2 when it opened inside one other
    // transaction; commit and the destructor compare against it.
    m_active = m_db->beginTransaction(error);
    m_depth = m_db->transactionDepth();
}

Transaction::~Transaction()
{
    // An inactive or committed transaction does nothing. An expired liveness means the database is
    // gone, so m_db must not be touched.
    if (!m_active || m_liveness.expired())
        return;
    // Whatever it began, and anything still open inside it, is undone.
    while (m_db->transactionDepth() >= m_depth)
        m_db->rollbackTransaction();
}

bool Transaction::commit(StoreError* error)
{
    if (!m_active)
        return false;
    // Marking it inactive first means the destructor never undoes it afterwards, whether the
    // commit succeeds or not.
    m_active = false;
    if (m_liveness.expired()) {
        setError(error, ObjectInvalid, QStringLiteral("Object invalid or no longer set."));
        return false;
    }
    // The depth must be the one this transaction opened: lower means it was ended elsewhere, and
    // higher means an inner transaction is still open. In either case everything from this level
    // down is rolled back.
    if (m_db->transactionDepth() != m_depth) {
        setError(error, DatabaseError,
                 m_db->transactionDepth() < m_depth ? QStringLiteral("the transaction has already ended")
                                                    : QStringLiteral("a transaction inside it is still open"));
        while (m_db->transactionDepth() >= m_depth)
            m_db->rollbackTransaction();
        return false;
    }
    return m_db->commitTransaction(error);
}

} // namespace korvane::store
