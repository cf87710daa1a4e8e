#include "ProjectDatabase.h"

#include "AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>

namespace korvane::store {

namespace {

bool readWholeFile(const QString& path, QByteArray* bytes, StoreError* error)
{
    QFile file(path);
    if (!file.exists()) {
        setError(error, FileNotFound, QStringLiteral("the file does not exist"));
        return false;
    }
    if (QFileInfo(path).isDir()) {
        setError(error, NotAProject, QStringLiteral("it is a folder, not a project file"));
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, IoError, QStringLiteral("the file cannot be read: %1").arg(file.errorString()));
        return false;
    }
    *bytes = file.readAll();
    return true;
}

} // namespace

ProjectDatabase::~ProjectDatabase()
{
    m_statements.clear();
    m_db.reset();
    if (m_lock)
        m_lock->unlock();
}

QString ProjectDatabase::lockPathFor(const QString& projectPath)
{
    return projectPath + QLatin1String(".lock");
}

bool ProjectDatabase::isLockedElsewhere(const QString& projectPath)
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
    auto lock = std::make_unique<QLockFile>(lockPathFor(path));
    // A lock is given up only when its process is gone, never for its age.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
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
    m_statements.clear();
    if (!m_db) {
        sqlite3* raw = nullptr;
        const int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        m_db.reset(raw);
        if (rc != SQLITE_OK) {
            setError(error, DatabaseError, QStringLiteral("the database engine could not be started"));
            return false;
        }
        sqlite3_extended_result_codes(raw, 1);
    }
    const auto size = static_cast<sqlite3_int64>(image.size());
    auto* buffer = static_cast<unsigned char*>(sqlite3_malloc64(static_cast<sqlite3_uint64>(size)));
    if (!buffer && size > 0) {
        setError(error, DatabaseError, QStringLiteral("there is not enough memory to open the project"));
        return false;
    }
    memcpy(buffer, image.constData(), static_cast<size_t>(size));
    if (sqlite3_deserialize(m_db.get(), "main", buffer, size, size,
                            SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE)
        != SQLITE_OK) {
        setError(error, NotAProject, QStringLiteral("it does not hold a project database"));
        return false;
    }
    // Reading the schema is the first touch of the image: a page that is not SQLite fails here.
    if (!ProjectSchema::verify(m_db.get(), error))
        return false;
    m_savedImage = image;
    return true;
}

std::unique_ptr<ProjectDatabase> ProjectDatabase::fromImage(QByteArray image, StoreError* error)
{
    std::unique_ptr<ProjectDatabase> db(new ProjectDatabase);
    if (!db->load(image, error))
        return nullptr;
    return db;
}

bool ProjectDatabase::readImage(const QString& path, const QString& password, QByteArray* image, StoreError* error)
{
    QByteArray bytes;
    if (!readWholeFile(path, &bytes, error))
        return false;
    return SealedImage::unseal(bytes, password, image, nullptr, error);
}

std::unique_ptr<ProjectDatabase> ProjectDatabase::open(const QString& path, const QString& password,
                                                       StoreError* error)
{
    QByteArray bytes;
    if (!readWholeFile(path, &bytes, error))
        return nullptr;
    const QFileInfo info(path);
    if (!info.isWritable() || !QFileInfo(info.absolutePath()).isWritable()) {
        setError(error, ReadOnlyFile,
                 QStringLiteral("the file or its folder is read-only, and Korvane saves every change at once"));
        return nullptr;
    }
    QByteArray image;
    std::unique_ptr<SealingKey> key;
    if (!SealedImage::unseal(bytes, password, &image, &key, error))
        return nullptr;
    auto db = fromImage(std::move(image), error);
    if (!db || !db->lock(path, error))
        return nullptr;
    db->m_path = info.absoluteFilePath();
    db->m_key = std::move(key);
    return db;
}

std::unique_ptr<ProjectDatabase> ProjectDatabase::create(const QString& path, const QByteArray& image,
                                                         const QString& password, const KdfParams& kdf,
                                                         StoreError* error)
{
    auto db = fromImage(image, error);
    if (!db)
        return nullptr;
    auto key = SealingKey::derive(password, kdf, error);
    if (!key || !db->lock(path, error))
        return nullptr;
    if (!AtomicFile::write(path, SealedImage::seal(image, *key), error))
        return nullptr;
    db->m_path = QFileInfo(path).absoluteFilePath();
    db->m_key = std::move(key);
    return db;
}

QByteArray ProjectDatabase::serialize() const
{
    sqlite3_int64 size = 0;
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
    if (!AtomicFile::write(m_path, SealedImage::seal(image, *m_key), error))
        return false;
    m_savedImage = std::move(image);
    return true;
}

bool ProjectDatabase::beginTransaction(StoreError* error)
{
    if (m_transactionDepth == 0 && !exec("BEGIN")) {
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
    if (--m_transactionDepth > 0)
        return true;
    if (!exec("COMMIT")) {
        if (error)
            *error = lastSqliteError();
        exec("ROLLBACK");
        return false;
    }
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
    m_transactionDepth = 0;
    exec("ROLLBACK");
}

bool ProjectDatabase::write(const std::function<bool(StoreError*)>& op, StoreError* error)
{
    if (inTransaction())
        return op(error);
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
    auto it = m_statements.find(sql);
    if (it != m_statements.end()) {
        sqlite3_reset(it->second.get());
        sqlite3_clear_bindings(it->second.get());
        return it->second.get();
    }
    sqlite3_stmt* raw = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v3(m_db.get(), utf8.constData(), static_cast<int>(utf8.size()), SQLITE_PREPARE_PERSISTENT,
                           &raw, nullptr)
        != SQLITE_OK) {
        setError(error, InvalidSelection, QString::fromUtf8(sqlite3_errmsg(m_db.get())));
        sqlite3_finalize(raw);
        return nullptr;
    }
    m_statements.emplace(sql, StatementHandle(raw));
    return raw;
}

const std::vector<ColumnInfo>* ProjectDatabase::columns(const QString& table)
{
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
        cols.push_back({QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))),
                        ProjectSchema::kindOf(QString::fromUtf8(reinterpret_cast<const char*>(
                                                  sqlite3_column_text(stmt, 1))),
                                              sqlite3_column_int(stmt, 2) != 0)});
    }
    sqlite3_reset(stmt);
    if (cols.empty())
        return nullptr;
    return &m_columns.emplace(key, std::move(cols)).first->second;
}

StoreError ProjectDatabase::lastSqliteError() const
{
    StoreError error;
    const int rc = sqlite3_extended_errcode(m_db.get());
    if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY)
        error.set(DuplicateKey, QStringLiteral("The changes you requested to the table were not successful because "
                                               "they would create duplicate values in the index, primary key, or "
                                               "relationship."));
    else
        error.set(DatabaseError, QString::fromUtf8(sqlite3_errmsg(m_db.get())));
    return error;
}

Transaction::Transaction(ProjectDatabase* db, StoreError* error)
    : m_db(db)
{
    m_active = m_db && m_db->beginTransaction(error);
}

Transaction::~Transaction()
{
    if (m_active)
        m_db->rollbackTransaction();
}

bool Transaction::commit(StoreError* error)
{
    if (!m_active)
        return false;
    m_active = false;
    return m_db->commitTransaction(error);
}

} // namespace korvane::store
