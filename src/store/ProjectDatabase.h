#pragma once

#include "ProjectSchema.h"
#include "SealedImage.h"
#include "SqliteHandles.h"
#include "StoreError.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QLockFile;

namespace korvane::store
{

struct ColumnInfo {
    QString name;
    ColumnKind kind;
};

// One open project: the decrypted SQLite image in memory, the project file it is saved to, the key
// that seals it and the lock that keeps other Korvane processes from writing the same file.
//
// Every committed change is saved before the call that made it returns: an autocommitted write is
// committed and saved at once; inside an explicit transaction the save happens when the outermost
// transaction commits. When a save fails, the database in memory is put back to the last saved
// state, so memory and file agree.
//
// The project file is known by the path it resolves to: a symbolic link is followed, so the lock and
// every save concern the file itself and the link stays a link.
class ProjectDatabase
{
public:
    ~ProjectDatabase();
    ProjectDatabase(const ProjectDatabase&) = delete;
    ProjectDatabase& operator=(const ProjectDatabase&) = delete;

    // Opens the project file at path with the database password. The lock is taken before the file
    // is read, so a process that is still saving the file finishes before this one reads it.
    // A project of an older schema is brought up to the current one, in one transaction, and saved
    // once; when that fails the file stays as it was and the open fails. A project of a newer schema
    // is refused (NewerSchema).
    // password is the database password, or the project's own passphrase when it has one.
    static std::unique_ptr<ProjectDatabase> open(const QString& path, const Secret& password, StoreError* error);
    static std::unique_ptr<ProjectDatabase> open(const QString& path, const QString& password, StoreError* error);

    // Writes a new project file at path holding image (a project database), sealed with a key freshly
    // derived from password, and opens it. An existing file is replaced atomically. passphrase: the
    // password is a passphrase of the project's own, and the header says so.
    static std::unique_ptr<ProjectDatabase> create(const QString& path, const QByteArray& image, const Secret& password,
                                                   bool passphrase, const KdfParams& kdf, StoreError* error);
    static std::unique_ptr<ProjectDatabase> create(const QString& path, const QByteArray& image,
                                                   const QString& password, const KdfParams& kdf, StoreError* error);

    // Replaces this project's file by a new one holding image, keeping the lock throughout, and
    // returns the database over the new file. On failure this database and its file stay as they
    // were, lock included.
    std::unique_ptr<ProjectDatabase> recreate(const QByteArray& image, const Secret& password, bool passphrase,
                                              const KdfParams& kdf, StoreError* error);
    std::unique_ptr<ProjectDatabase> recreate(const QByteArray& image, const QString& password, const KdfParams& kdf,
                                              StoreError* error);

    // Reads a sealed file (a project or the template) and returns its plain image. known, when given,
    // is the key that sealed the file, which spares deriving it from password again.
    static bool readImage(const QString& path, const Secret& password, QByteArray* image, StoreError* error,
                          const SealingKey* known = nullptr);
    static bool readImage(const QString& path, const QString& password, QByteArray* image, StoreError* error,
                          const SealingKey* known = nullptr);

    // Whether the file at path is sealed with a passphrase of its own, as its header says; read
    // without the lock and before any key is derived. False, with the error set, when the file
    // cannot be read or does not start like a project file.
    static bool readPassphraseFlag(const QString& path, bool* passphrase, StoreError* error);
    // The key the file at path is sealed with, derived from password and checked against the file's
    // header (nothing else of the file is read); null with the error set otherwise. For a reader
    // that opens the file later without the password (a report run).
    static std::unique_ptr<SealingKey> keyFor(const QString& path, const Secret& password, StoreError* error);

    // True when the project is sealed with a passphrase of its own.
    bool hasPassphrase() const { return m_key && m_key->hasPassphrase(); }
    // True when password is the one the project is sealed with (a key derivation); otherwise the
    // error says why (WrongPassword when it is not right).
    bool isSealedWith(const Secret& password, StoreError* error) const;
    // Seals the project anew under password, with a fresh salt and key: the file is replaced
    // atomically by one holding what was last saved, and every later save uses the new key. Refused
    // inside a transaction. On failure the file and the key stay as they were.
    bool reseal(const Secret& password, bool passphrase, const KdfParams& kdf, StoreError* error);
    // A copy of the key this project's file is sealed with, for a reader in another thread that
    // reads the file as saved (a report run); null when there is none. It is a secret, as the
    // password is: handed on in memory only.
    std::shared_ptr<const SealingKey> sealingKeyCopy() const;

    sqlite3* handle() const { return m_db.get(); }
    // The resolved path of the project file.
    const QString& path() const { return m_path; }
    QByteArray serialize() const;

    // Stays valid exactly as long as this database: a record set keeps a weak copy and finds out
    // whether the database it was opened on still exists.
    std::weak_ptr<const void> liveness() const { return m_liveness; }

    // Transactions nest. The outermost one is a database transaction that saves the file when it
    // commits; each inner one is a savepoint: committing it keeps its work in the enclosing one,
    // rolling it back undoes its work alone.
    bool inTransaction() const { return m_transactionDepth > 0; }
    int transactionDepth() const { return m_transactionDepth; }
    bool beginTransaction(StoreError* error = nullptr);
    // Commits the innermost transaction.
    bool commitTransaction(StoreError* error = nullptr);
    // Rolls back the innermost transaction.
    void rollbackTransaction();

    // Runs a write as one committed change (see the class comment); inside an open transaction, as a
    // savepoint of it. op returns false with the error set when the write itself failed; whatever it
    // did is then undone, and the enclosing transaction goes on without it.
    bool write(const std::function<bool(StoreError*)>& op, StoreError* error);

    // A prepared statement kept for reuse; reset and cleared of bindings on each call. The cache
    // holds the most recently used statements only; a statement stays valid until the next call.
    sqlite3_stmt* statement(const QString& sql, StoreError* error);
    static constexpr size_t StatementCacheSize = 64;
    size_t cachedStatements() const { return m_statements.size(); }

    // The columns of a table in ordinal order; null when there is no such table.
    const std::vector<ColumnInfo>* columns(const QString& table);

    // The SQLite error of the connection as a store error (3022 for a broken unique index).
    StoreError lastSqliteError() const;

    // Runs the engine's integrity check for at most timeLimitMs. True when the database is sound;
    // otherwise problem says why, in one line.
    bool integrityCheck(int timeLimitMs, QString* problem);

    // The file a path names: symbolic links followed, folders made canonical.
    static QString resolvedPath(const QString& path);
    static QString lockPathFor(const QString& projectPath);
    // True when a live process holds the lock of the project file, this process included.
    static bool isLocked(const QString& projectPath);

    // A database over a plain image with no file behind it: changes cannot be saved. For checking
    // and exporting a project without taking its lock. An image of an older schema is brought up to
    // the current one in memory only.
    // kept: Image keeps a copy of the image to go back to after a failed change. A database whose
    // changes are never committed (a report's run, which may narrow its own copy to one asset) keeps
    // Nothing: the copy would double what it holds.
    enum class Kept { Image, Nothing };
    static std::unique_ptr<ProjectDatabase> fromImage(QByteArray image, StoreError* error, Kept kept = Kept::Image);

    // The schema version of the database as it is now: the current one once opened.
    int schemaVersion() const { return m_schemaVersion; }
    // The schema version the image had when it was read, before any migration.
    int originalSchemaVersion() const { return m_originalSchemaVersion; }
    // True when the image was of an older schema and was brought up to the current one on opening.
    bool migratedOnOpen() const { return m_originalSchemaVersion != m_schemaVersion; }

private:
    ProjectDatabase() = default;
    bool lock(const QString& path, StoreError* error);
    bool load(const QByteArray& image, StoreError* error);
    // Brings the database in memory up to the current schema version, in one transaction; saves
    // nothing.
    bool upgrade(StoreError* error);
    bool save(StoreError* error);
    // A database over image with a key freshly derived from password, not yet bound to a file.
    static std::unique_ptr<ProjectDatabase> withNewKey(const QByteArray& image, const Secret& password, bool passphrase,
                                                       const KdfParams& kdf, StoreError* error);
    // Seals image with key and writes it atomically to target.
    static bool writeSealed(const QString& target, const QByteArray& image, const SealingKey& key, StoreError* error);
    bool writeSealed(const QString& target, const QByteArray& image, StoreError* error) const
    {
        return writeSealed(target, image, *m_key, error);
    }
    bool exec(const char* sql);
    bool exec(const QByteArray& sql) { return exec(sql.constData()); }

    SqliteHandle m_db;
    QString m_path;
    std::unique_ptr<SealingKey> m_key;
    std::unique_ptr<QLockFile> m_lock;
    QByteArray m_savedImage; // what the project file holds now, for putting memory back
    int m_transactionDepth = 0;
    int m_schemaVersion = 0;
    int m_originalSchemaVersion = 0;
    std::shared_ptr<const void> m_liveness = std::make_shared<char>(0);

    struct CachedStatement {
        StatementHandle handle;
        std::list<QString>::iterator use;
    };
    std::list<QString> m_statementUse; // most recently used first
    std::unordered_map<QString, CachedStatement> m_statements;
    std::unordered_map<QString, std::vector<ColumnInfo>> m_columns;
};

// Commits on commit(); rolls back what it began when it goes out of scope uncommitted. Inside
// another transaction it is a savepoint of that one.
class Transaction
{
public:
    explicit Transaction(ProjectDatabase* db, StoreError* error = nullptr);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool isActive() const { return m_active; }
    bool commit(StoreError* error = nullptr);

private:
    ProjectDatabase* m_db;
    std::weak_ptr<const void> m_liveness;
    int m_depth = 0; // the nesting depth this transaction opened
    bool m_active = false;
};

} // namespace korvane::store
