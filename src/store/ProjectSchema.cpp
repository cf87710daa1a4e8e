/*
 * Describes each project table together with the schema version that added it, and derives from
 * that one list the CREATE statements, the table-name lists and the checks of an opened database.
 * verify first learns the version through readVersion, which also checks that the metadata table
 * is a plain table. It then builds the set of tables and indexes that version may hold and refuses
 * any schema entry outside it. Finally it compares each expected table's columns through
 * columnDefsOf and verifyColumns, and each unique index through verifyIndex. Failures about a
 * file's contents are reported as NotAProject through notAProject.
 */
#include "ProjectSchema.h"

#include "SqliteHandles.h"

#include <QHash>
#include <QRegularExpression>

namespace korvane::store
{

namespace
{

// One table of the schema: its name, its column definitions as written into CREATE TABLE and
// compared by verifyColumns, an optional index statement emitted after it, and the version that
// introduced it. Entries that give no fourth value get since = 1.
struct TableDef {
    const char* name;
    const char* columns; // column definitions in ordinal order
    const char* extra; // indexes
    int since = 1; // the schema version that added the table
};

// Ordinal order is part of the contract: windows read and write fields by position.
const TableDef Tables[] = {
    { "domain", "domain_id INTEGER, domain_ref TEXT, domain_name TEXT", nullptr },
    { "subdomain", "subdomain_id TEXT, subdomain_ref TEXT, subdomain_name TEXT, domain_id TEXT", nullptr },
    { "control",
      "ID INTEGER, control_ref TEXT, control_name TEXT, subdomain_id TEXT, status BOOLEAN DEFAULT 0, "
      "control_note TEXT, remarks TEXT",
      nullptr },
    { "master",
      "ID INTEGER PRIMARY KEY AUTOINCREMENT, asset_type TEXT, asset_id TEXT, asset_name TEXT, "
      "confidentiality REAL, integrity REAL, availability REAL, asset_value REAL, threat TEXT, threat_value REAL, "
      "vulnerability TEXT, vulnerability_value REAL, existing_control TEXT, recommended_practice TEXT, "
      "recommended_control TEXT, existing_risk_value REAL, modified_threat_value REAL, "
      "modified_vulnerability_value REAL, modified_risk_value REAL, schedule_status TEXT, responsibility TEXT, "
      "remarks TEXT, owner TEXT",
      "CREATE UNIQUE INDEX master_asset_id ON master(asset_id);" },
    { "asset", "asset_name TEXT", nullptr },
    { "RA", "threat TEXT, vulnerability TEXT", "CREATE UNIQUE INDEX ra_pair ON RA(threat, vulnerability);" },
    { "docu", "docu_ID INTEGER, description TEXT", nullptr },
    { "docu_details",
      "docu_ID TEXT, docu_details TEXT, document_id TEXT, iso_clause TEXT, control_reference TEXT, "
      "records_generated TEXT, responsibility TEXT, mode_of_store TEXT, stored_where TEXT, status BOOLEAN DEFAULT 0, "
      "reason TEXT, compliance BOOLEAN DEFAULT 0, auditor_remark TEXT",
      nullptr },
    { "clause", "clause_id INTEGER PRIMARY KEY AUTOINCREMENT, clause_ref TEXT, clause_name TEXT", nullptr },
    { "org_add",
      "org_id INTEGER PRIMARY KEY AUTOINCREMENT, org_name TEXT, address1 TEXT, address2 TEXT, address3 TEXT, "
      "address4 TEXT, pincode TEXT",
      nullptr },
    { "trace",
      "ID INTEGER PRIMARY KEY AUTOINCREMENT, iso_clause TEXT, control_reference TEXT, description TEXT, "
      "document_id TEXT, responsibility TEXT, records_generated TEXT, mode_of_store TEXT, stored_where TEXT, "
      "status BOOLEAN DEFAULT 0, reason TEXT, compliance BOOLEAN DEFAULT 0, auditor_remark TEXT",
      nullptr },
    { "procedures1",
      "proc_id INTEGER PRIMARY KEY AUTOINCREMENT, description TEXT, purpose TEXT, scope TEXT, "
      "reference_documents TEXT, responsibilities TEXT, details TEXT",
      nullptr },
    // Schema 2: the Statement of Applicability's own data, kept apart from the catalogue's columns.
    { "soa_control",
      "control_id INTEGER, legal BOOLEAN DEFAULT 0, contractual BOOLEAN DEFAULT 0, business BOOLEAN DEFAULT 0, "
      "good_practice BOOLEAN DEFAULT 0, implementation TEXT, owner TEXT, target_date TEXT, evidence TEXT, "
      "exclusion_reason TEXT",
      "CREATE UNIQUE INDEX soa_control_id ON soa_control(control_id);", 2 },
    { "soa_document", "id INTEGER PRIMARY KEY, prepared_by TEXT, approved_by TEXT, version TEXT, approval_date TEXT",
      nullptr, 2 },
};

struct ColumnDef {
    QString name;
    QString type;
};

// Splits the list on commas and each entry on spaces, keeping the first two words. For example "ID
// INTEGER PRIMARY KEY AUTOINCREMENT, asset_type TEXT" gives {ID, INTEGER} and {asset_type, TEXT}.
// An entry of one word gets an empty type, since QStringList::value returns a default string for a
// missing index.
QList<ColumnDef> columnDefsOf(const char* columns)
{
    QList<ColumnDef> defs;
    for (const QString& def : QString::fromLatin1(columns).split(QLatin1Char(','))) {
        const QStringList words = def.trimmed().split(QLatin1Char(' '));
        defs.append({ words.value(0), words.value(1) });
    }
    return defs;
}

// Used only by readVersion's column check. It leaves out the PRIMARY KEY that createSql gives to
// key, since only names and declared types are compared.
const TableDef MetadataDef = { ProjectSchema::MetadataTable, "key TEXT, value TEXT", nullptr };

// An index as verifyIndex expects to find it. columns is matched against the index's column names
// joined by commas with no spaces, so "threat,vulnerability" must list them in index order.
struct IndexDef {
    const char* name;
    const char* table;
    const char* columns; // in index order, comma-separated
    int since;
};

// The unique indexes a project holds besides those SQLite makes for a key of its own.
const IndexDef Indexes[] = {
    { "master_asset_id", "master", "asset_id", 1 },
    { "ra_pair", "RA", "threat,vulnerability", 1 },
    { "soa_control_id", "soa_control", "control_id", 2 },
};

// Always returns false, so a caller can return its result directly. The reason goes in parentheses
// after the fixed message, e.g. "... (table RA is missing or has other columns)".
bool notAProject(StoreError* error, const QString& why)
{
    setError(error, NotAProject, QStringLiteral("it does not hold a project database (%1)").arg(why));
    return false;
}

// A NULL column gives a null pointer, which becomes an empty QString, so a NULL name or type
// compares as empty.
QString textOf(sqlite3_stmt* stmt, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)));
}

bool verifyColumns(sqlite3* db, const TableDef& t, StoreError* error)
{
    const QList<ColumnDef> expected = columnDefsOf(t.columns);
    sqlite3_stmt* raw = nullptr;
    // table_xinfo, unlike table_info, also lists hidden columns, which is what lets the hidden
    // flag be required to be 0.
    if (sqlite3_prepare_v2(db, "SELECT name, type, hidden FROM pragma_table_xinfo(?)", -1, &raw, nullptr)
        != SQLITE_OK) {
        setError(error, NotAProject, QStringLiteral("it does not hold a project database"));
        return false;
    }
    StatementHandle stmt(raw);
    if (sqlite3_bind_text(raw, 1, t.name, -1, SQLITE_STATIC) != SQLITE_OK) {
        setError(error, NotAProject, QStringLiteral("it does not hold a project database"));
        return false;
    }
    int i = 0;
    bool same = true;
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        const QString name = textOf(raw, 0);
        const QString type = textOf(raw, 1);
        // same is only ever narrowed while the loop keeps stepping, so every row is still counted
        // and a step error still ends the loop with rc other than SQLITE_DONE.
        same = same && i < expected.size() && sqlite3_column_int(raw, 2) == 0 && name == expected[i].name
            && type.compare(expected[i].type, Qt::CaseInsensitive) == 0;
        ++i;
    }
    if (rc != SQLITE_DONE || !same || i != expected.size())
        return notAProject(error,
                           QStringLiteral("table %1 is missing or has other columns").arg(QLatin1String(t.name)));
    return true;
}

// The index is there, unique, over the whole table and over exactly its columns: the windows count
// on what it keeps out (two register rows of one asset ID, two rows of one control).
bool verifyIndex(sqlite3* db, const IndexDef& index, StoreError* error)
{
    // One reason serves every failure below: the index is absent, not unique, partial, or over
    // other columns.
    const QString wrong
        = QStringLiteral("index %1 is missing or not as a project has it").arg(QLatin1String(index.name));
    sqlite3_stmt* raw = nullptr;
    // "unique" is quoted because UNIQUE is an SQL keyword. partial is 1 for an index with a WHERE
    // clause, which would leave some rows unchecked.
    if (sqlite3_prepare_v2(db, "SELECT \"unique\", partial FROM pragma_index_list(?1) WHERE name = ?2", -1, &raw,
                           nullptr)
        != SQLITE_OK)
        return notAProject(error, wrong);
    StatementHandle list(raw);
    // No row means no index of that name on that table. This also catches an index of that name
    // built on a different table.
    if (sqlite3_bind_text(raw, 1, index.table, -1, SQLITE_STATIC) != SQLITE_OK
        || sqlite3_bind_text(raw, 2, index.name, -1, SQLITE_STATIC) != SQLITE_OK || sqlite3_step(raw) != SQLITE_ROW
        || sqlite3_column_int(raw, 0) != 1 || sqlite3_column_int(raw, 1) != 0)
        return notAProject(error, wrong);
    raw = nullptr;
    // seqno orders the rows by position within the index. An index on (vulnerability, threat)
    // would therefore give "vulnerability,threat" and fail.
    if (sqlite3_prepare_v2(db, "SELECT name FROM pragma_index_info(?1) ORDER BY seqno", -1, &raw, nullptr) != SQLITE_OK)
        return notAProject(error, wrong);
    StatementHandle info(raw);
    if (sqlite3_bind_text(raw, 1, index.name, -1, SQLITE_STATIC) != SQLITE_OK)
        return notAProject(error, wrong);
    QStringList columns;
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW)
        columns << textOf(raw, 0);
    // rc must be SQLITE_DONE, so that a step error is not mistaken for a shorter column list.
    if (rc != SQLITE_DONE || columns.join(QLatin1Char(',')) != QLatin1String(index.columns))
        return notAProject(error, wrong);
    return true;
}

// The CREATE statements of the tables and indexes that versions after `after` up to `upTo` added.
QString tablesSql(int after, int upTo)
{
    QString sql;
    // Emits tables in array order, each followed by its index statement. For example tablesSql(1,
    // 2) skips the twelve schema-1 entries (since 1 <= 1) and yields soa_control, its
    // soa_control_id index and soa_document.
    for (const TableDef& t : Tables) {
        if (t.since <= after || t.since > upTo)
            continue;
        sql += QStringLiteral("CREATE TABLE %1 (%2);\n").arg(QLatin1String(t.name), QLatin1String(t.columns));
        if (t.extra)
            sql += QLatin1String(t.extra) + QLatin1Char('\n');
    }
    return sql;
}

// The schema version a metadata value names: decimal digits, no sign, no blanks, no leading zero.
int versionFrom(const QString& value)
{
    // At most nine digits, so toInt cannot overflow an int. Anything else, such as "02", "+2", "
    // 2" or "10000000000", yields 0, which readVersion treats as malformed.
    static const QRegularExpression digits(QStringLiteral("^[1-9][0-9]{0,8}$"));
    return digits.match(value).hasMatch() ? value.toInt() : 0;
}

} // namespace

const QStringList& ProjectSchema::tableNames()
{
    // Built once, on first call, from the entries with since == 1 in array order. Every call
    // returns the same static list.
    static const QStringList names = [] {
        QStringList n;
        for (const TableDef& t : Tables) {
            if (t.since == 1)
                n << QString::fromLatin1(t.name);
        }
        return n;
    }();
    return names;
}

// Includes each table whose since is at most version: tableNames(2) lists all fourteen and
// tableNames(0) is empty. The metadata table is not in Tables, so it never appears.
QStringList ProjectSchema::tableNames(int version)
{
    QStringList names;
    for (const TableDef& t : Tables) {
        if (t.since <= version)
            names << QString::fromLatin1(t.name);
    }
    return names;
}

QString ProjectSchema::createSql()
{
    // Every table up to CurrentVersion, then the metadata table with key as its PRIMARY KEY. No
    // schema row is inserted here.
    return tablesSql(0, CurrentVersion)
        + QStringLiteral("CREATE TABLE %1 (key TEXT PRIMARY KEY, value TEXT);\n").arg(QLatin1String(MetadataTable));
}

QString ProjectSchema::addedSql(int version)
{
    // addedSql(2) is tablesSql(1, 2), the schema-2 tables only, while addedSql(1) gives every
    // schema-1 table.
    return tablesSql(version - 1, version);
}

QString ProjectSchema::newerSchemaReason(int version)
{
    return QStringLiteral("it was made by a newer Korvane (schema %1); this one reads up to schema %2")
        .arg(version)
        .arg(CurrentVersion);
}

bool ProjectSchema::recordVersion(sqlite3* db, int version, StoreError* error)
{
    // The version is written as decimal text, the form versionFrom accepts back; 2 becomes "2".
    const QByteArray value = QByteArray::number(version);
    // Deleted and inserted rather than replaced: right whatever keys the table holds.
    const auto run = [&](const char* sql, bool withValue) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
            return false;
        StatementHandle stmt(raw);
        return sqlite3_bind_text(raw, 1, VersionKey, -1, SQLITE_STATIC) == SQLITE_OK
            && (!withValue
                || sqlite3_bind_text(raw, 2, value.constData(), static_cast<int>(value.size()), SQLITE_TRANSIENT)
                    == SQLITE_OK)
            && sqlite3_step(raw) == SQLITE_DONE;
    };
    // The INSERT runs only after the DELETE succeeded, since || stops at the first false.
    if (!run("DELETE FROM korvane_meta WHERE key = ?1 COLLATE BINARY", false)
        || !run("INSERT INTO korvane_meta (key, value) VALUES (?1, ?2)", true)) {
        setError(error, DatabaseError, QString::fromUtf8(sqlite3_errmsg(db)));
        return false;
    }
    return true;
}

bool ProjectSchema::readVersion(sqlite3* db, int* version, StoreError* error)
{
    // The metadata table is looked at before anything is read from it: it must be a table of its
    // two columns, not a view or anything else under that name.
    const QString metaMissing
        = QStringLiteral("table %1 is missing or has other columns").arg(QLatin1String(MetadataTable));
    sqlite3_stmt* raw = nullptr;
    // The name is looked up in sqlite_schema so that a view, index or trigger named korvane_meta
    // is caught before any SELECT runs against it.
    if (sqlite3_prepare_v2(db, "SELECT type FROM sqlite_schema WHERE name = ?1", -1, &raw, nullptr) != SQLITE_OK) {
        setError(error, NotAProject, QStringLiteral("it does not hold a project database"));
        return false;
    }
    StatementHandle kind(raw);
    // Exactly one entry of type table is required. A missing entry fails the first step, and a
    // second step that is not SQLITE_DONE also fails.
    if (sqlite3_bind_text(raw, 1, MetadataTable, -1, SQLITE_STATIC) != SQLITE_OK || sqlite3_step(raw) != SQLITE_ROW
        || textOf(raw, 0) != QLatin1String("table") || sqlite3_step(raw) != SQLITE_DONE)
        return notAProject(error, metaMissing);
    if (!verifyColumns(db, MetadataDef, error))
        return false;

    raw = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT value FROM korvane_meta WHERE key = ?1 COLLATE BINARY", -1, &raw, nullptr)
        != SQLITE_OK) {
        setError(error, NotAProject, QStringLiteral("it does not hold a project database"));
        return false;
    }
    StatementHandle stmt(raw);
    if (sqlite3_bind_text(raw, 1, VersionKey, -1, SQLITE_STATIC) != SQLITE_OK)
        return notAProject(error, metaMissing);
    const QString malformed = QStringLiteral("its schema version is not a whole number");
    int rc = sqlite3_step(raw);
    if (rc == SQLITE_DONE) {
        *version = 1; // written before versions were recorded
        return true;
    }
    // Only a TEXT value is accepted. A NULL or BLOB under the key is reported as not a whole
    // number rather than converted.
    if (rc != SQLITE_ROW || sqlite3_column_type(raw, 0) != SQLITE_TEXT)
        return notAProject(error, malformed);
    // "2" gives 2, while "2.0" or "two" gives 0 and fails as malformed.
    const int named = versionFrom(textOf(raw, 0));
    if (named == 0)
        return notAProject(error, malformed);
    // Two rows can exist because the column check compares names and types, not the primary key.
    // Two rows fail even if both name the same version.
    if (sqlite3_step(raw) != SQLITE_DONE)
        return notAProject(error, QStringLiteral("it names its schema version more than once"));
    *version = named;
    return true;
}

bool ProjectSchema::checkImageHeader(const QByteArray& image, StoreError* error)
{
    // The 16-byte magic includes its trailing NUL, hence the explicit length. 100 is the size of
    // the SQLite file header, so a shorter image fails.
    static const QByteArray magic("SQLite format 3\0", 16);
    if (image.size() < 100 || !image.startsWith(magic)) {
        setError(error, NotAProject, QStringLiteral("it does not hold a project database"));
        return false;
    }
    // Bytes 18 and 19: the write and read versions, 1 for a rollback journal, 2 for write-ahead log.
    if (image.at(18) != 1 || image.at(19) != 1) {
        setError(error, NotAProject,
                 QStringLiteral("it does not hold a project database (the database is in write-ahead-log mode)"));
        return false;
    }
    return true;
}

bool ProjectSchema::verify(sqlite3* db, StoreError* error, int* version)
{
    // The version says which tables the file must hold: exactly those of its version, so a newer
    // file is refused before its tables are judged, and an older one holds none of the newer tables.
    int v = 0;
    // Runs first because its result decides which tables and indexes are allowed. It also proves
    // the metadata table is a plain two-column table.
    if (!readVersion(db, &v, error))
        return false;
    if (v > CurrentVersion) {
        setError(error, NewerSchema, newerSchemaReason(v));
        return false;
    }

    // Maps each permitted name to its type: the version's tables, the metadata table, and
    // sqlite_sequence, which SQLite creates for tables with AUTOINCREMENT.
    QHash<QString, QString> allowed; // name -> type, for tables and their own indexes
    for (const QString& name : tableNames(v))
        allowed.insert(name, QStringLiteral("table"));
    allowed.insert(QString::fromLatin1(MetadataTable), QStringLiteral("table"));
    allowed.insert(QStringLiteral("sqlite_sequence"), QStringLiteral("table"));
    // Indexes of a later version are left out, so a schema-1 file that holds soa_control_id is
    // refused.
    QHash<QString, QString> indexes; // index -> table
    for (const IndexDef& index : Indexes) {
        if (index.since <= v)
            indexes.insert(QString::fromLatin1(index.name), QString::fromLatin1(index.table));
    }

    sqlite3_stmt* raw = nullptr;
    // Every schema entry is judged, not only tables, so a view, a trigger or a stray index makes
    // the file fail.
    if (sqlite3_prepare_v2(db, "SELECT type, name, tbl_name FROM sqlite_schema", -1, &raw, nullptr) != SQLITE_OK) {
        setError(error, NotAProject, QStringLiteral("it does not hold a project database"));
        return false;
    }
    StatementHandle stmt(raw);
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        const QString type = textOf(raw, 0);
        const QString name = textOf(raw, 1);
        const QString table = textOf(raw, 2);
        bool known = false;
        // allowed.value gives an empty string for an unknown name, so an unknown table never
        // matches "table". An index passes only if it is a listed index on its own table, or an
        // automatic index SQLite built for a key of a permitted table, such as korvane_meta's key.
        // Any other type, such as view or trigger, stays unknown.
        if (type == QLatin1String("table"))
            known = allowed.value(name) == type;
        else if (type == QLatin1String("index"))
            known = (indexes.contains(name) && indexes.value(name) == table)
                || (name.startsWith(QLatin1String("sqlite_autoindex_")) && allowed.contains(table));
        // Names the offending entry, e.g. "it holds the view summary, which a project does not
        // have".
        if (!known)
            return notAProject(error,
                               QStringLiteral("it holds the %1 %2, which a project does not have").arg(type, name));
    }
    if (rc != SQLITE_DONE) {
        setError(error, NotAProject, QStringLiteral("it does not hold a project database"));
        return false;
    }
    // Each table of the version is then compared column by column. The metadata table was already
    // checked inside readVersion.
    for (const TableDef& t : Tables) {
        if (t.since <= v && !verifyColumns(db, t, error))
            return false;
    }
    for (const IndexDef& index : Indexes) {
        if (index.since <= v && !verifyIndex(db, index, error))
            return false;
    }
    // version is optional and is written only when every check has passed.
    if (version)
        *version = v;
    return true;
}

bool ProjectSchema::keepTemporaryDataInMemory(sqlite3* db)
{
    if (sqlite3_exec(db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA temp_store", -1, &raw, nullptr) != SQLITE_OK)
        return false;
    StatementHandle stmt(raw);
    return sqlite3_step(raw) == SQLITE_ROW && sqlite3_column_int(raw, 0) == 2; // 2: memory
}

ColumnKind ProjectSchema::kindOf(const QString& declaredType, bool primaryKey)
{
    // Matches case-insensitively. "integer" on a primary key gives Key, and on any other column
    // Whole. REAL gives Number, BOOLEAN gives YesNo, and anything else, including TEXT or an empty
    // type, gives Text.
    const QString type = declaredType.toUpper();
    if (primaryKey && type == QLatin1String("INTEGER"))
        return ColumnKind::Key;
    if (type == QLatin1String("INTEGER"))
        return ColumnKind::Whole;
    if (type == QLatin1String("REAL"))
        return ColumnKind::Number;
    if (type == QLatin1String("BOOLEAN"))
        return ColumnKind::YesNo;
    return ColumnKind::Text;
}

} // namespace korvane::store
