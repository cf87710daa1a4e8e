#include "ProjectSchema.h"

#include "SqliteHandles.h"

#include <QHash>

namespace korvane::store {

namespace {

struct TableDef {
    const char* name;
    const char* columns; // column definitions in ordinal order
    const char* extra;   // indexes
};

// Ordinal order is part of the contract: windows read and write fields by position.
const TableDef Tables[] = {
    {"domain", "domain_id INTEGER, domain_ref TEXT, domain_name TEXT", nullptr},
    {"subdomain", "subdomain_id TEXT, subdomain_ref TEXT, subdomain_name TEXT, domain_id TEXT", nullptr},
    {"control",
     "ID INTEGER, control_ref TEXT, control_name TEXT, subdomain_id TEXT, status BOOLEAN DEFAULT 0, "
     "control_note TEXT, remarks TEXT",
     nullptr},
    {"master",
     "ID INTEGER PRIMARY KEY AUTOINCREMENT, asset_type TEXT, asset_id TEXT, asset_name TEXT, "
     "confidentiality REAL, integrity REAL, availability REAL, asset_value REAL, threat TEXT, threat_value REAL, "
     "vulnerability TEXT, vulnerability_value REAL, existing_control TEXT, recommended_practice TEXT, "
     "recommended_control TEXT, existing_risk_value REAL, modified_threat_value REAL, "
     "modified_vulnerability_value REAL, modified_risk_value REAL, schedule_status TEXT, responsibility TEXT, "
     "remarks TEXT, owner TEXT",
     "CREATE UNIQUE INDEX master_asset_id ON master(asset_id);"},
    {"asset", "asset_name TEXT", nullptr},
    {"RA", "threat TEXT, vulnerability TEXT", "CREATE UNIQUE INDEX ra_pair ON RA(threat, vulnerability);"},
    {"docu", "docu_ID INTEGER, description TEXT", nullptr},
    {"docu_details",
     "docu_ID TEXT, docu_details TEXT, document_id TEXT, iso_clause TEXT, control_reference TEXT, "
     "records_generated TEXT, responsibility TEXT, mode_of_store TEXT, stored_where TEXT, status BOOLEAN DEFAULT 0, "
     "reason TEXT, compliance BOOLEAN DEFAULT 0, auditor_remark TEXT",
     nullptr},
    {"clause", "clause_id INTEGER PRIMARY KEY AUTOINCREMENT, clause_ref TEXT, clause_name TEXT", nullptr},
    {"org_add",
     "org_id INTEGER PRIMARY KEY AUTOINCREMENT, org_name TEXT, address1 TEXT, address2 TEXT, address3 TEXT, "
     "address4 TEXT, pincode TEXT",
     nullptr},
    {"trace",
     "ID INTEGER PRIMARY KEY AUTOINCREMENT, iso_clause TEXT, control_reference TEXT, description TEXT, "
     "document_id TEXT, responsibility TEXT, records_generated TEXT, mode_of_store TEXT, stored_where TEXT, "
     "status BOOLEAN DEFAULT 0, reason TEXT, compliance BOOLEAN DEFAULT 0, auditor_remark TEXT",
     nullptr},
    {"procedures1",
     "proc_id INTEGER PRIMARY KEY AUTOINCREMENT, description TEXT, purpose TEXT, scope TEXT, "
     "reference_documents TEXT, responsibilities TEXT, details TEXT",
     nullptr},
};

QStringList columnNamesOf(const char* columns)
{
    QStringList names;
    for (const QString& def : QString::fromLatin1(columns).split(QLatin1Char(',')))
        names << def.trimmed().section(QLatin1Char(' '), 0, 0);
    return names;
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

bool ProjectSchema::verify(sqlite3* db, StoreError* error)
{
    for (const TableDef& t : Tables) {
        const QStringList expected = columnNamesOf(t.columns);
        sqlite3_stmt* raw = nullptr;
        const QByteArray sql = QByteArray("PRAGMA table_info(") + t.name + ")";
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &raw, nullptr) != SQLITE_OK) {
            setError(error, NotAProject, QStringLiteral("it does not hold a project database"));
            return false;
        }
        StatementHandle stmt(raw);
        QStringList found;
        while (sqlite3_step(raw) == SQLITE_ROW)
            found << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(raw, 1)));
        if (found != expected) {
            setError(error, NotAProject,
                     QStringLiteral("it does not hold a project database (table %1 is missing or has other columns)")
                         .arg(QLatin1String(t.name)));
            return false;
        }
    }
    return true;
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
