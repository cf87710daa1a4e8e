#include "SchemaMigration.h"

#include "ProjectSchema.h"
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

// The recommendations and the owners of the register are each read once into a lookup of their own
// (NOT IN over a subquery that does not depend on the control), so the cost grows with the register
// and the catalogue, not with their product. A control ID that several control rows share gets the reason of the
// first of them; a row without a whole-number ID has no control to record it for.
const char* const MoveReasons = R"(
INSERT INTO soa_control (control_id, exclusion_reason)
SELECT c.ID, c.remarks FROM control AS c
WHERE typeof(c.ID) = 'integer'
  AND trim(c.remarks, ?1) <> ''
  AND (ifnull(c.control_ref, '') || ':' || ifnull(c.control_name, '')) COLLATE BINARY
      NOT IN (SELECT m.recommended_control FROM master AS m WHERE m.recommended_control IS NOT NULL)
  AND trim(c.remarks, ?1) COLLATE BINARY
      NOT IN (SELECT trim(m.owner, ?1) FROM master AS m WHERE m.owner IS NOT NULL)
ORDER BY c.rowid
ON CONFLICT (control_id) DO NOTHING
)";

bool toVersion2(sqlite3* db, StoreError* error)
{
    if (sqlite3_exec(db, ProjectSchema::addedSql(2).toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(db, error);
    if (!ProjectSchema::recordVersion(db, 2, error))
        return false;
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, MoveReasons, -1, &raw, nullptr) != SQLITE_OK)
        return fail(db, error);
    StatementHandle stmt(raw);
    if (sqlite3_bind_text(raw, 1, SchemaMigration::Blanks, -1, SQLITE_STATIC) != SQLITE_OK
        || sqlite3_step(raw) != SQLITE_DONE)
        return fail(db, error);
    return true;
}

} // namespace

bool SchemaMigration::migrate(sqlite3* db, int fromVersion, StoreError* error)
{
    if (fromVersion < 1 || fromVersion > ProjectSchema::CurrentVersion) {
        setError(error, DatabaseError, QStringLiteral("there is no way up from schema %1").arg(fromVersion));
        return false;
    }
    if (fromVersion < 2 && !toVersion2(db, error))
        return false;
    return true;
}

} // namespace korvane::store
