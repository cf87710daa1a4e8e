/*
 * Stores a project's logo as the BLOB value of one key in the korvane_meta key/value table. read
 * looks the key up on a raw connection and leaves picture empty when there is no row or no bytes.
 * write deletes any row under the key and then inserts the new one, both inside one callback
 * handed to ProjectDatabase::write. Each SQLite failure goes through fail, which puts the
 * connection's last message into error as a DatabaseError and returns false.
 */
#include "ProjectLogo.h"

#include "ProjectDatabase.h"
#include "SqliteHandles.h"

namespace korvane::store
{

namespace
{

bool fail(sqlite3* db, StoreError* error)
{
    setError(error, DatabaseError, QString::fromUtf8(sqlite3_errmsg(db)));
    return false;
}

} // namespace

bool ProjectLogo::read(sqlite3* db, QByteArray* picture, StoreError* error)
{
    // Cleared first, so picture is empty on every failure and when the project has no logo.
    picture->clear();
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT value FROM korvane_meta WHERE key = ?1 COLLATE BINARY", -1, &raw, nullptr)
        != SQLITE_OK)
        return fail(db, error);
    StatementHandle stmt(raw);
    if (sqlite3_bind_text(raw, 1, Key, -1, SQLITE_STATIC) != SQLITE_OK)
        return fail(db, error);
    const int rc = sqlite3_step(raw);
    // No row under the key is not an error: the project simply has no logo.
    if (rc == SQLITE_DONE)
        return true;
    if (rc != SQLITE_ROW)
        return fail(db, error);
    const void* bytes = sqlite3_column_blob(raw, 0);
    const int size = sqlite3_column_bytes(raw, 0);
    // A NULL or zero-length value leaves picture empty.
    if (bytes && size > 0)
        *picture = QByteArray(static_cast<const char*>(bytes), size);
    return true;
}

bool ProjectLogo::write(ProjectDatabase* db, const QByteArray& picture, StoreError* error)
{
    return db->write(
        [&](StoreError* stepError) {
            sqlite3* h = db->handle();
            sqlite3_stmt* raw = nullptr;
            if (sqlite3_prepare_v2(h, "DELETE FROM korvane_meta WHERE key = ?1 COLLATE BINARY", -1, &raw, nullptr)
                != SQLITE_OK)
                return fail(h, stepError);
            StatementHandle remove(raw);
            if (sqlite3_bind_text(raw, 1, Key, -1, SQLITE_STATIC) != SQLITE_OK || sqlite3_step(raw) != SQLITE_DONE)
                return fail(h, stepError);
            if (sqlite3_prepare_v2(h, "INSERT INTO korvane_meta (key, value) VALUES (?1, ?2)", -1, &raw, nullptr)
                != SQLITE_OK)
                return fail(h, stepError);
            StatementHandle insert(raw);
            if (sqlite3_bind_text(raw, 1, Key, -1, SQLITE_STATIC) != SQLITE_OK
                || sqlite3_bind_blob64(raw, 2, picture.constData(), static_cast<sqlite3_uint64>(picture.size()),
                                       SQLITE_TRANSIENT)
                    != SQLITE_OK
                || sqlite3_step(raw) != SQLITE_DONE)
                return fail(h, stepError);
            return true;
        },
        error);
}

} // namespace korvane::store
