#include "ProjectSchema.h"

#include "SqliteHandles.h"

#include <QHash>

namespace korvane::store
{

namespace
{

struct TableDef {
    const char* name;
    const char* columns; // column definitions in ordinal order
    const char* extra; // indexes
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
};

struct ColumnDef {
    QString name;
    QString type;
};

QList<ColumnDef> columnDefsOf(const char* columns)
{
    QList<ColumnDef> defs;
    for (const QString& def : QString::fromLatin1(columns).split(QLatin1Char(','))) {
        const QStringList words = def.trimmed().split(QLatin1Char(' '));
        defs.append({ words.value(0), words.value(1) });
    }
    return defs;
}

const TableDef MetadataDef = { ProjectSchema::MetadataTable, "key TEXT, value TEXT", nullptr };

// The indexes a project may hold besides those SQLite makes for a key of its own.
const char* const Indexes[][2] = { { "master_asset_id", "master" }, { "ra_pair", "RA" } };

bool notAProject(StoreError* error, const QString& why)
{
    setError(error, NotAProject, QStringLiteral("it does not hold a project database (%1)").arg(why));
    return false;
}

bool verifyColumns(sqlite3* db, const TableDef& t, StoreError* error)
{
    const QList<ColumnDef> expected = columnDefsOf(t.columns);
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name, type, hidden FROM pragma_table_xinfo(?)", -1, &raw, nullptr)
        != SQLITE_OK) {
        setError(error, NotAProject, QStringLiteral("it does not hold a project database"));
        return false;
    }
    StatementHandle stmt(raw);
    sqlite3_bind_text(raw, 1, t.name, -1, SQLITE_STATIC);
    int i = 0;
    bool same = true;
    while (sqlite3_step(raw) == SQLITE_ROW) {
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)));
        const QString type = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(raw, 1)));
        same = same && i < expected.size() && sqlite3_column_int(raw, 2) == 0 && name == expected[i].name
            && type.compare(expected[i].type, Qt::CaseInsensitive) == 0;
        ++i;
    }
    if (!same || i != expected.size())
        return notAProject(error,
                           QStringLiteral("table %1 is missing or has other columns").arg(QLatin1String(t.name)));
    return true;
}

} // namespace

const QStringList& ProjectSchema::tableNames()
{
    static const QStringList names = [] {
        QStringList n;
        for (const TableDef& t : Tables)
            n << QString::fromLatin1(t.name);
        return n;
    }();
    return names;
}

QString ProjectSchema::createSql()
{
    QString sql;
    for (const TableDef& t : Tables) {
        sql += QStringLiteral("CREATE TABLE %1 (%2);\n").arg(QLatin1String(t.name), QLatin1String(t.columns));
        if (t.extra)
            sql += QLatin1String(t.extra) + QLatin1Char('\n');
    }
    sql += QStringLiteral("CREATE TABLE %1 (key TEXT PRIMARY KEY, value TEXT);\n").arg(QLatin1String(MetadataTable));
    return sql;
}

bool ProjectSchema::checkImageHeader(const QByteArray& image, StoreError* error)
{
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

bool ProjectSchema::verify(sqlite3* db, StoreError* error)
{
    QHash<QString, QString> allowed; // name -> type, for tables and their own indexes
    for (const TableDef& t : Tables)
        allowed.insert(QString::fromLatin1(t.name), QStringLiteral("table"));
    allowed.insert(QString::fromLatin1(MetadataTable), QStringLiteral("table"));
    allowed.insert(QStringLiteral("sqlite_sequence"), QStringLiteral("table"));
    QHash<QString, QString> indexes; // index -> table
    for (const auto& index : Indexes)
        indexes.insert(QString::fromLatin1(index[0]), QString::fromLatin1(index[1]));

    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT type, name, tbl_name FROM sqlite_schema", -1, &raw, nullptr) != SQLITE_OK) {
        setError(error, NotAProject, QStringLiteral("it does not hold a project database"));
        return false;
    }
    StatementHandle stmt(raw);
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        const QString type = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)));
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(raw, 1)));
        const QString table = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(raw, 2)));
        bool known = false;
        if (type == QLatin1String("table"))
            known = allowed.value(name) == type;
        else if (type == QLatin1String("index"))
            known = (indexes.contains(name) && indexes.value(name) == table)
                || (name.startsWith(QLatin1String("sqlite_autoindex_")) && allowed.contains(table));
        if (!known)
            return notAProject(error,
                               QStringLiteral("it holds the %1 %2, which a project does not have").arg(type, name));
    }
    if (rc != SQLITE_DONE) {
        setError(error, NotAProject, QStringLiteral("it does not hold a project database"));
        return false;
    }
    for (const TableDef& t : Tables) {
        if (!verifyColumns(db, t, error))
            return false;
    }
    return verifyColumns(db, MetadataDef, error);
}

ColumnKind ProjectSchema::kindOf(const QString& declaredType, bool primaryKey)
{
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
