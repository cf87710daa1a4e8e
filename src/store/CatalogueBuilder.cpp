/*
 * Turns a folder of tab-separated catalogue tables plus procedures.txt into a serialized SQLite
 * database image. build first reads every source with readTable and readProcedures, collecting
 * each problem rather than stopping at the first. Only when all files parse does it cross-check
 * references, IDs and uniqueness. If those checks add no problem, it opens an in-memory database,
 * creates the project schema and inserts every row through Inserter inside one transaction. It
 * then records the schema version and catalogue name, commits, vacuums and serializes the result
 * into image.
 */
#include "CatalogueBuilder.h"

#include "ProjectSchema.h"
#include "SqliteHandles.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTextStream>

namespace korvane::store
{

namespace
{

using Rows = QList<QStringList>;

// One block of procedures.txt: the text after "@@ " and the five section texts, indexed in the
// order of ProcedureSections.
struct Procedure {
    QString name;
    QStringList sections; // purpose, scope, reference_documents, responsibilities, details
};

// The required sections in their required order; a name's position here is its index into
// Procedure::sections.
const QStringList ProcedureSections
    = { QStringLiteral("purpose"), QStringLiteral("scope"), QStringLiteral("reference_documents"),
        QStringLiteral("responsibilities"), QStringLiteral("details") };

// Carriage returns are dropped so CRLF files split the same as LF ones. Trailing empty lines are
// removed, so a file ending in a newline gives no empty last row. An unreadable file adds a
// problem and returns false.
bool readLines(const QString& path, QStringList* lines, QStringList* problems)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *problems << QStringLiteral("%1: cannot be read").arg(path);
        return false;
    }
    QString text = QString::fromUtf8(file.readAll());
    text.remove(QLatin1Char('\r'));
    *lines = text.split(QLatin1Char('\n'));
    while (!lines->isEmpty() && lines->last().isEmpty())
        lines->removeLast();
    return true;
}

bool readTable(const QString& dir, const QString& file, const QStringList& header, Rows* rows, QStringList* problems)
{
    const QString path = QDir(dir).filePath(file);
    QStringList lines;
    if (!readLines(path, &lines, problems))
        return false;
    if (lines.isEmpty() || lines.first().split(QLatin1Char('\t')) != header) {
        *problems
            << QStringLiteral("%1: the first line must be the header %2").arg(file, header.join(QLatin1Char(' ')));
        return false;
    }
    bool ok = true;
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList cells = lines.at(i).split(QLatin1Char('\t'));
        if (cells.size() != header.size()) {
            *problems << QStringLiteral("%1:%2: %3 columns, expected %4")
                             .arg(file)
                             .arg(i + 1)
                             .arg(cells.size())
                             .arg(header.size());
            ok = false;
            continue;
        }
        for (const QString& cell : cells) {
            if (cell.isEmpty() || cell.trimmed() != cell) {
                *problems << QStringLiteral("%1:%2: empty value or blanks around a value").arg(file).arg(i + 1);
                ok = false;
                break;
            }
        }
        rows->append(cells);
    }
    return ok;
}

bool readProcedures(const QString& dir, QList<Procedure>* procedures, QStringList* problems)
{
    QStringList lines;
    if (!readLines(QDir(dir).filePath(QStringLiteral("procedures.txt")), &lines, problems))
        return false;
    bool ok = true;
    // section is the index of the last "== " heading in the current procedure, -1 before any. A
    // complete procedure ends at 4, the last index of ProcedureSections.
    int section = -1;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (line.startsWith(QLatin1String("@@ "))) {
            // A new "@@ " heading checks that the previous procedure reached its last section. A
            // missing section is reported, but parsing goes on.
            if (!procedures->isEmpty() && section != ProcedureSections.size() - 1) {
                *problems << QStringLiteral("procedures.txt:%1: the procedure before lacks sections").arg(i + 1);
                ok = false;
            }
            procedures->append({ line.mid(3).trimmed(), QStringList(ProcedureSections.size()) });
            section = -1;
        } else if (line.startsWith(QLatin1String("== "))) {
            const QString name = line.mid(3).trimmed();
            // Each heading must be exactly the next expected one: after "scope" (index 1) only
            // "reference_documents" (index 2) is accepted. A heading out of order ends the parse
            // at once, since the lines after it could not be placed.
            if (procedures->isEmpty() || ProcedureSections.indexOf(name) != section + 1) {
                *problems << QStringLiteral("procedures.txt:%1: section '%2' out of order").arg(i + 1).arg(name);
                return false;
            }
            ++section;
        } else {
            // Blank lines before the first section heading are allowed; any other text there is a
            // problem.
            if (section < 0) {
                if (!line.trimmed().isEmpty()) {
                    *problems << QStringLiteral("procedures.txt:%1: text outside a section").arg(i + 1);
                    ok = false;
                }
                continue;
            }
            QString& text = (*procedures)[procedures->size() - 1].sections[section];
            // Lines are joined with newlines. Blank lines inside a section are kept, and only the
            // outer blanks are trimmed at the end.
            text += text.isEmpty() ? line : QLatin1Char('\n') + line;
        }
    }
    if (!procedures->isEmpty() && section != ProcedureSections.size() - 1) {
        *problems << QStringLiteral("procedures.txt: the last procedure lacks sections");
        ok = false;
    }
    for (Procedure& p : *procedures) {
        for (QString& s : p.sections)
            s = s.trimmed();
    }
    return ok;
}

// Reports a value once for each repeat after its first, so a value seen three times gives two
// lines.
void checkUnique(const QString& what, const QStringList& values, QStringList* problems)
{
    QSet<QString> seen;
    for (const QString& v : values) {
        if (seen.contains(v))
            *problems << QStringLiteral("%1 '%2' appears twice").arg(what, v);
        seen.insert(v);
    }
}

class Inserter
{
public:
    explicit Inserter(sqlite3* db) : m_db(db) { }
    // Prepares, binds and steps one statement, and StatementHandle finalizes it. Int and LongLong
    // values are bound as integers and null values as NULL. Everything else is bound as UTF-8 text
    // that SQLite copies (SQLITE_TRANSIENT), so the temporary QByteArray may go. Placeholders are
    // numbered from 1.
    bool run(const char* sql, const QVariantList& values, QStringList* problems)
    {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &raw, nullptr) != SQLITE_OK) {
            *problems << QString::fromUtf8(sqlite3_errmsg(m_db));
            return false;
        }
        StatementHandle stmt(raw);
        for (int i = 0; i < values.size(); ++i) {
            const QVariant& v = values.at(i);
            if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) {
                sqlite3_bind_int64(raw, i + 1, v.toLongLong());
            } else if (v.isNull()) {
                sqlite3_bind_null(raw, i + 1);
            } else {
                const QByteArray utf8 = v.toString().toUtf8();
                sqlite3_bind_text(raw, i + 1, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
            }
        }
        if (sqlite3_step(raw) != SQLITE_DONE) {
            *problems << QStringLiteral("%1: %2").arg(QLatin1String(sql), QString::fromUtf8(sqlite3_errmsg(m_db)));
            return false;
        }
        return true;
    }

private:
    sqlite3* m_db;
};

} // namespace

bool CatalogueBuilder::build(const QString& dir, QByteArray* image, QStringList* problems)
{
    // Splits a space-separated header literal into column names, so "key value" gives two names.
    const auto cols = [](const char* header) { return QString::fromLatin1(header).split(QLatin1Char(' ')); };
    Rows edition, domains, objectives, controls, clauses, types, documents, assets, pairs;
    QList<Procedure> procedures;
    // &= instead of && keeps every file being read, so all their problems are reported together.
    bool ok = readTable(dir, QStringLiteral("edition.tsv"), cols("key value"), &edition, problems);
    ok &= readTable(dir, QStringLiteral("domain.tsv"), cols("domain_id domain_ref domain_name"), &domains, problems);
    ok &= readTable(dir, QStringLiteral("subdomain.tsv"), cols("subdomain_id subdomain_ref subdomain_name domain_id"),
                    &objectives, problems);
    ok &= readTable(dir, QStringLiteral("control.tsv"), cols("ID control_ref control_name subdomain_id"), &controls,
                    problems);
    ok &= readTable(dir, QStringLiteral("clause.tsv"), cols("clause_ref clause_name"), &clauses, problems);
    ok &= readTable(dir, QStringLiteral("docu.tsv"), cols("docu_ID description"), &types, problems);
    ok &= readTable(dir, QStringLiteral("docu_details.tsv"), cols("docu_ID docu_details"), &documents, problems);
    ok &= readTable(dir, QStringLiteral("asset.tsv"), cols("asset_name"), &assets, problems);
    ok &= readTable(dir, QStringLiteral("ra.tsv"), cols("threat vulnerability"), &pairs, problems);
    ok &= readProcedures(dir, &procedures, problems);
    if (!ok)
        return false;

    // Counting from here lets the cross-checks add all their findings and still decide afterwards
    // whether any were new.
    const int before = static_cast<int>(problems->size());
    QStringList refs;
    QSet<QString> domainIds, objectiveIds, typeIds, documentNames;
    // refs gathers the references of domains, objectives and controls in one list, because a
    // reference must be unique across all three.
    for (const auto& r : domains) {
        refs << r[1];
        domainIds.insert(r[0]);
    }
    for (const auto& r : objectives) {
        refs << r[1];
        objectiveIds.insert(r[0]);
        // Domains are collected before objectives and objectives before controls, so each parent
        // set is complete when its children are checked.
        if (!domainIds.contains(r[3]))
            *problems << QStringLiteral("objective %1 names domain %2, which does not exist").arg(r[1], r[3]);
    }
    for (int i = 0; i < controls.size(); ++i) {
        const auto& r = controls.at(i);
        refs << r[1];
        // An ID must equal the 1-based row position as text, so the third control row must have ID
        // "3".
        if (r[0] != QString::number(i + 1))
            *problems << QStringLiteral("control %1 has ID %2; IDs must run 1, 2, 3 ... in row order").arg(r[1], r[0]);
        if (!objectiveIds.contains(r[3]))
            *problems << QStringLiteral("control %1 names objective %2, which does not exist").arg(r[1], r[3]);
    }
    if (controls.size() > MaxControls)
        *problems << QStringLiteral("%1 controls; at most %2 are allowed").arg(controls.size()).arg(MaxControls);
    checkUnique(QStringLiteral("the reference"), refs, problems);
    QStringList clauseRefs, typeNames, docNames, pairKeys;
    for (const auto& r : clauses)
        clauseRefs << r[0];
    checkUnique(QStringLiteral("the clause"), clauseRefs, problems);
    for (const auto& r : types) {
        typeIds.insert(r[0]);
        typeNames << r[1];
    }
    checkUnique(QStringLiteral("the document type"), typeNames, problems);
    if (!typeIds.contains(QStringLiteral("4")))
        *problems << QStringLiteral("there is no document type 4 (records)");
    for (const auto& r : documents) {
        docNames << r[1];
        documentNames.insert(r[1]);
        if (!typeIds.contains(r[0]))
            *problems << QStringLiteral("document '%1' has type %2, which does not exist").arg(r[1], r[0]);
    }
    checkUnique(QStringLiteral("the document name"), docNames, problems);
    // A pair is keyed as "threat / vulnerability", so one threat may appear with different
    // vulnerabilities.
    for (const auto& r : pairs)
        pairKeys << r[0] + QLatin1String(" / ") + r[1];
    checkUnique(QStringLiteral("the threat and vulnerability pair"), pairKeys, problems);
    for (const Procedure& p : procedures) {
        if (!documentNames.contains(p.name))
            *problems << QStringLiteral("procedure '%1' is not the name of a document").arg(p.name);
    }
    QHash<QString, QString> meta;
    for (const auto& r : edition)
        meta.insert(r[0], r[1]);
    if (!meta.contains(QStringLiteral("edition")))
        *problems << QStringLiteral("edition.tsv does not name the edition");
    // The schema version key and "catalogue" are written by the build itself, so a source naming
    // them would clash with those rows.
    for (const char* own : { ProjectSchema::VersionKey, "catalogue" }) {
        if (meta.contains(QLatin1String(own)))
            *problems << QStringLiteral("edition.tsv names %1, which the build records itself").arg(QLatin1String(own));
    }
    if (problems->size() > before)
        return false;

    sqlite3* raw = nullptr;
    // The template is built entirely in memory and leaves only as the serialized bytes.
    const int opened = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    SqliteHandle db(raw);
    if (opened != SQLITE_OK || !ProjectSchema::keepTemporaryDataInMemory(raw)) {
        *problems << QStringLiteral("the database engine could not be started");
        return false;
    }
    // The schema is created first. All inserts then run in one transaction that is committed once
    // at the end.
    if (sqlite3_exec(raw, ProjectSchema::createSql().toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK
        || sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
        *problems << QString::fromUtf8(sqlite3_errmsg(raw));
        return false;
    }
    Inserter in(raw);
    ok = true;
    // Domain, control and document type IDs are bound as integers via toInt, which gives 0 for a
    // cell that is not a number. Every other cell is bound as text.
    for (const auto& r : domains)
        ok &= in.run("INSERT INTO domain VALUES (?,?,?)", { r[0].toInt(), r[1], r[2] }, problems);
    for (const auto& r : objectives)
        ok &= in.run("INSERT INTO subdomain VALUES (?,?,?,?)", { r[0], r[1], r[2], r[3] }, problems);
    for (const auto& r : controls)
        ok &= in.run("INSERT INTO control (ID, control_ref, control_name, subdomain_id, status) VALUES (?,?,?,?,0)",
                     { r[0].toInt(), r[1], r[2], r[3] }, problems);
    for (const auto& r : clauses)
        ok &= in.run("INSERT INTO clause (clause_ref, clause_name) VALUES (?,?)", { r[0], r[1] }, problems);
    for (const auto& r : types)
        ok &= in.run("INSERT INTO docu VALUES (?,?)", { r[0].toInt(), r[1] }, problems);
    for (const auto& r : documents)
        ok &= in.run("INSERT INTO docu_details (docu_ID, docu_details, status, compliance) VALUES (?,?,0,0)",
                     { r[0], r[1] }, problems);
    for (const auto& r : assets)
        ok &= in.run("INSERT INTO asset VALUES (?)", { r[0] }, problems);
    for (const auto& r : pairs)
        ok &= in.run("INSERT INTO RA VALUES (?,?)", { r[0], r[1] }, problems);
    for (const Procedure& p : procedures)
        ok &= in.run("INSERT INTO procedures1 (description, purpose, scope, reference_documents, responsibilities, "
                     "details) VALUES (?,?,?,?,?,?)",
                     { p.name, p.sections[0], p.sections[1], p.sections[2], p.sections[3], p.sections[4] }, problems);
    // Every edition.tsv key goes into korvane_meta. A key repeated in the file keeps only its last
    // value, since QHash::insert replaces.
    for (auto it = meta.cbegin(); it != meta.cend(); ++it)
        ok &= in.run("INSERT INTO korvane_meta VALUES (?,?)", { it.key(), it.value() }, problems);
    // The catalogue is named after the last component of its folder path, so a folder
    // /data/standard gives "standard".
    ok &= in.run("INSERT INTO korvane_meta VALUES (?,?)", { QStringLiteral("catalogue"), QDir(dir).dirName() },
                 problems);
    StoreError versionError;
    if (!ProjectSchema::recordVersion(raw, ProjectSchema::CurrentVersion, &versionError)) {
        *problems << versionError.message;
        ok = false;
    }
    // VACUUM runs after COMMIT, outside any transaction, and compacts the image before it is
    // serialized.
    if (!ok || sqlite3_exec(raw, "COMMIT; VACUUM;", nullptr, nullptr, nullptr) != SQLITE_OK) {
        *problems << QString::fromUtf8(sqlite3_errmsg(raw));
        return false;
    }
    sqlite3_int64 size = 0;
    // With no flags the engine returns a copy it allocated; the copy is copied into image and then
    // freed.
    unsigned char* data = sqlite3_serialize(raw, "main", &size, 0);
    if (!data) {
        *problems << QStringLiteral("the template could not be serialized");
        return false;
    }
    *image = QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    sqlite3_free(data);
    return true;
}

} // namespace korvane::store
