/*
 * Checks the rows of a sheet against a project and then stores them in one transaction. check
 * reads the project's lists once through readLists, lets a RowChecker find each field's column and
 * file header-level notes into the Plan, then walks the rows: it copies the text fields, checks
 * the asset type, asset ID and levels, works the computed values out through the risk model,
 * resolves controls, and keeps only rows without problems as additions, along with the new names
 * they bring. apply accepts only a ready Plan, so check comes first; summary turns a Plan and a
 * count into text.
 */
#include "RegisterImport.h"

#include "Applicability.h"
#include "ControlSelectionCheck.h"
#include "ProjectDatabase.h"
#include "Recordset.h"
#include "RegisterColumns.h"
#include "RiskModel.h"

#include <QHash>
#include <QSet>
#include <cmath>

namespace korvane::import
{

using risk::RegisterRow;
using store::Recordset;
using F = RegisterRow::Field;

namespace
{

// The asset types the editor offers; a project also knows every type its register holds.
const QStringList& standardAssetTypes()
{
    // Built once on first call and returned by reference; readLists copies it into ProjectLists
    // before appending the register's own types.
    static const QStringList types{ QStringLiteral("Information"), QStringLiteral("Physical"),
                                    QStringLiteral("Software"), QStringLiteral("Services"), QStringLiteral("Others") };
    return types;
}

// The seven levels that are checked as whole numbers from 0 to 5; the asset value and both risk
// values are worked out from these.
constexpr F LevelFields[] = { F::Confidentiality,
                              F::Integrity,
                              F::Availability,
                              F::ThreatValue,
                              F::VulnerabilityValue,
                              F::ModifiedThreatValue,
                              F::ModifiedVulnerabilityValue };

// What the project holds that a row is checked against.
struct ProjectLists {
    // Asset IDs the master table already holds; a sheet row repeating one is a problem.
    QSet<QString> assetIds;
    // The standard types first, then each further non-empty type of the register in the order
    // first met; a row's type must be one of these, and the list is quoted in the problem text.
    QStringList assetTypes;
    // Only the first control of a repeated joined text is kept, with its ID from column 0.
    QHash<QString, qint64> controlByJoined; // joined reference -> control ID
    // Lets a sheet give just the bare reference; the first control with that reference supplies
    // the joined text.
    QHash<QString, QString> joinedByRef; // control reference -> joined reference
    // The names below tell which asset names, threats and vulnerabilities of a row are new and
    // must be added to the master lists.
    QSet<QString> assets;
    QSet<QString> threats;
    QSet<QString> vulnerabilities;
    // Empty when all four tables opened; otherwise the other lists are left unfilled.
    QString error; // a list that could not be read
};

// All four recordsets are opened before any is read. When one is not open, the message of the
// first one that failed (in the order master, control, asset, RA) is kept and the lists come back
// with only the standard asset types.
ProjectLists readLists(store::ProjectDatabase* db)
{
    ProjectLists lists;
    lists.assetTypes = standardAssetTypes();
    Recordset master(db, QStringLiteral("select * from master "));
    Recordset control(db, QStringLiteral("select * from control "));
    Recordset asset(db, QStringLiteral("select * from asset "));
    Recordset ra(db, QStringLiteral("select * from RA "));
    for (const Recordset* rs : { &master, &control, &asset, &ra }) {
        if (!rs->isOpen()) {
            lists.error = rs->lastError().message;
            return lists;
        }
    }
    // The master table is read with a RegisterRow field as the column index.
    for (; !master.Eof(); master.MoveNext()) {
        lists.assetIds.insert(master.text(F::AssetId));
        const QString type = master.text(F::AssetType);
        if (!type.isEmpty() && !lists.assetTypes.contains(type))
            lists.assetTypes << type;
    }
    for (; !control.Eof(); control.MoveNext()) {
        const QString ref = control.text(1);
        // A reference "A.1" with title "Scope" is stored as "A.1:Scope".
        const QString joined = ref + QLatin1Char(':') + control.text(2);
        if (!lists.controlByJoined.contains(joined))
            lists.controlByJoined.insert(joined, control.Fields(0).toLongLong());
        if (!lists.joinedByRef.contains(ref))
            lists.joinedByRef.insert(ref, joined);
    }
    for (; !asset.Eof(); asset.MoveNext())
        lists.assets.insert(asset.text(0));
    for (; !ra.Eof(); ra.MoveNext()) {
        lists.threats.insert(ra.text(0));
        lists.vulnerabilities.insert(ra.text(1));
    }
    return lists;
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Three items give "a, b and c"; one item gives itself, and none gives an empty string.
QString listInWords(const QStringList& items)
{
    if (items.size() <= 1)
        return items.join(QString());
    return items.mid(0, items.size() - 1).join(QLatin1String(", ")) + QLatin1String(" and ") + items.last();
}

// A number as the file writes it, in the C locale; nothing when it is not one.
std::optional<double> numberOf(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Keeps the column of each field and files problems and warnings into the plan with the column's
// header. It holds references to the table and the plan, so both must outlive it.
class RowChecker
{
public:
    RowChecker(const SheetTable& table, const QList<int>& fields, RegisterImport::Plan& plan)
        : m_table(table), m_plan(plan)
    {
        // -1 marks a field without a column; fields before AssetType and values outside the field
        // range, such as None, never get one.
        m_columnOf.fill(-1);
        for (int column = 0; column < fields.size(); ++column) {
            const int field = fields.at(column);
            if (field < F::AssetType || field >= RegisterRow::FieldCount)
                continue;
            if (m_columnOf[static_cast<size_t>(field)] < 0)
                m_columnOf[static_cast<size_t>(field)] = column;
            else
                problem(1, column,
                        QStringLiteral("%1 is in column %2 already; leave one of the two columns out")
                            .arg(RegisterColumns::inWords(field),
                                 SheetTable::columnLetters(m_columnOf[static_cast<size_t>(field)])));
        }
        // Columns with a header but no field only warn; this includes headers beyond the end of
        // fields, while blank headers are passed over silently.
        for (int column = 0; column < m_table.headers.size(); ++column) {
            const bool leftOut = column >= fields.size() || fields.at(column) == RegisterColumns::None;
            if (leftOut && !m_table.headers.at(column).trimmed().isEmpty())
                warning(1, column, QStringLiteral("the column is left out: it names no field of the register"));
        }
    }

    bool hasColumn(F field) const { return m_columnOf[static_cast<size_t>(field)] >= 0; }
    int columnOf(F field) const { return m_columnOf[static_cast<size_t>(field)]; }
    QString cell(const SheetRow& row, F field) const
    {
        const int column = columnOf(field);
        // A row shorter than the field's column reads the cell as empty.
        return column >= 0 && column < row.cells.size() ? row.cells.at(column) : QString();
    }
    QString header(int column) const
    {
        return column >= 0 && column < m_table.headers.size() ? m_table.headers.at(column) : QString();
    }
    void problem(int line, int column, const QString& text)
    {
        // The header is looked up from the column, so a column of -1 gives an empty header.
        m_plan.problems.append({ line, column, header(column), text });
    }
    void warning(int line, int column, const QString& text)
    {
        m_plan.warnings.append({ line, column, header(column), text });
    }

private:
    const SheetTable& m_table;
    RegisterImport::Plan& m_plan;
    std::array<int, RegisterRow::FieldCount> m_columnOf{};
};

} // namespace

// A column of -1 gives just "row N: text"; the header is left out when blank and has its
// whitespace collapsed by simplified.
QString RegisterImport::Note::line() const
{
    QString where = QStringLiteral("row %1").arg(row);
    if (column >= 0) {
        where += QStringLiteral(", column %1").arg(SheetTable::columnLetters(column));
        if (!header.trimmed().isEmpty())
            where += QStringLiteral(" (%1)").arg(header.simplified());
    }
    return where + QStringLiteral(": ") + text;
}

RegisterImport::Plan RegisterImport::check(store::ProjectDatabase* db, const SheetTable& table,
                                           const QList<int>& fields)
{
    Plan plan;
    // Counts every data row, including rows that turn out to have problems.
    plan.rowsRead = static_cast<int>(table.rows.size());
    RowChecker checker(table, fields, plan);
    // The checker runs first, so its column notes reach the plan even when the project cannot be
    // read; that early return leaves no additions, so the plan is not ready.
    const ProjectLists lists = readLists(db);
    if (!lists.error.isEmpty()) {
        checker.problem(1, -1, QStringLiteral("the project cannot be read: %1").arg(lists.error));
        return plan;
    }
    // A missing asset ID or asset type column is a problem, but the rows are still checked so that
    // every problem is reported at once.
    for (const F required : { F::AssetId, F::AssetType }) {
        if (!checker.hasColumn(required))
            checker.problem(1, -1, QStringLiteral("no column holds %1").arg(RegisterColumns::inWords(required)));
    }
    if (table.rows.empty())
        checker.problem(1, -1, QStringLiteral("there are no rows below the header"));

    // The first line of each asset ID, so later repeats can name it; an ID is recorded even when
    // its first row had other problems.
    QHash<QString, int> lineOfId; // each asset ID of the file, at its first row
    QSet<QString> newAssets, newThreats, newVulnerabilities;
    // Names already carried into the lists by an added pair, so later rows do not add them again.
    QSet<QString> threatsCarried, vulnerabilitiesCarried;
    plan.additions.reserve(table.rows.size());
    plan.lines.reserve(table.rows.size());
    for (const SheetRow& line : table.rows) {
        const int r = line.line;
        RegisterRow row;
        bool rowOk = true;
        // Marks the row as failed but lets checking go on, so every problem of the row is
        // reported.
        const auto problem = [&](F field, const QString& text) {
            checker.problem(r, checker.columnOf(field), text);
            rowOk = false;
        };

        // Text fields are copied as the sheet holds them; the number fields are set below from the
        // checked levels and the risk model.
        for (int field = F::AssetType; field < RegisterRow::FieldCount; ++field) {
            if (!RegisterRow::isNumber(field))
                row.set(F(field), checker.cell(line, F(field)));
        }

        const QString assetType = checker.cell(line, F::AssetType);
        // The match is exact and case-sensitive, so "information" is a problem when the list holds
        // "Information".
        if (checker.hasColumn(F::AssetType)) {
            if (assetType.trimmed().isEmpty())
                problem(F::AssetType, QStringLiteral("the asset type is missing"));
            else if (!lists.assetTypes.contains(assetType))
                problem(F::AssetType,
                        QStringLiteral("%1 is a new asset type; the project has %2")
                            .arg(quoted(assetType), listInWords(lists.assetTypes)));
        }

        const QString assetId = checker.cell(line, F::AssetId);
        if (checker.hasColumn(F::AssetId)) {
            // A repeat within the file is reported before a clash with the project. Emptiness is
            // tested on the trimmed text, but the ID is compared and stored untrimmed.
            if (assetId.trimmed().isEmpty())
                problem(F::AssetId, QStringLiteral("the asset ID is missing"));
            else if (const auto first = lineOfId.constFind(assetId); first != lineOfId.cend())
                problem(F::AssetId,
                        QStringLiteral("the asset ID %1 is in row %2 too").arg(quoted(assetId)).arg(*first));
            else if (lists.assetIds.contains(assetId))
                problem(F::AssetId, QStringLiteral("the asset ID %1 is in the project already").arg(quoted(assetId)));
            if (!assetId.trimmed().isEmpty() && !lineOfId.contains(assetId))
                lineOfId.insert(assetId, r);
        }

        // The levels: whole numbers 1 to 5, or 0 (or nothing) for a level not chosen.
        std::array<int, RegisterRow::FieldCount> level{};
        // "3" and "3.0" give 3; "3.5", "-1" and "6" are problems; a blank cell stays 0, meaning
        // not valued.
        for (const F field : LevelFields) {
            const QString text = checker.cell(line, field);
            if (text.trimmed().isEmpty())
                continue;
            const std::optional<double> value = numberOf(text);
            if (!value) {
                problem(field,
                        QStringLiteral("%1 %2 is not a number").arg(RegisterColumns::inWords(field), quoted(text)));
            } else if (*value != std::trunc(*value) || *value < 0 || *value > 5) {
                problem(field,
                        QStringLiteral("%1 %2 is outside its scale of 1 to 5 (0 or nothing: not valued)")
                            .arg(RegisterColumns::inWords(field), text.trimmed()));
            } else {
                level[static_cast<size_t>(field)] = static_cast<int>(*value);
            }
        }
        // Every level is set: 0 for a blank cell or a rejected value.
        for (const F field : LevelFields)
            row.set(field, static_cast<double>(level[static_cast<size_t>(field)]));

        // The computed values come from the risk model; a different one in the file is only noted.
        const int assetValue = risk::assetValue(level[F::Confidentiality], level[F::Integrity], level[F::Availability]);
        // Kept in the same order as computedFields, so computed[i] belongs to computedFields[i].
        const int computed[]
            = { assetValue, risk::estimatedRisk(assetValue, level[F::ThreatValue], level[F::VulnerabilityValue]),
                risk::modifiedRisk(assetValue, level[F::ModifiedThreatValue], level[F::ModifiedVulnerabilityValue]) };
        const F computedFields[] = { F::AssetValue, F::ExistingRiskValue, F::ModifiedRiskValue };
        for (int i = 0; i < 3; ++i) {
            const F field = computedFields[i];
            row.set(field, static_cast<double>(computed[i]));
            const QString text = checker.cell(line, field);
            if (text.trimmed().isEmpty())
                continue;
            const std::optional<double> value = numberOf(text);
            // If the levels give an asset value of 3 and the file says 4, a warning is filed and 3
            // is stored; text that is no number is quoted in the warning.
            if (!value || *value != computed[i])
                checker.warning(r, checker.columnOf(field),
                                QStringLiteral("the file gives %1 %2, the risk model works out %3 from the levels; "
                                               "%3 is stored")
                                    .arg(RegisterColumns::inWords(field), value ? text.trimmed() : quoted(text))
                                    .arg(computed[i]));
        }

        // Controls: a joined reference of the catalogue, or a bare reference joined to its title.
        qint64 controlId = 0;
        const QString recommended = checker.cell(line, F::RecommendedControl);
        // Empty text or the no-control text leaves controlId at 0. A bare reference is mapped to
        // its joined text first; otherwise the text itself is looked up as a joined reference, and
        // the joined form is what gets stored.
        if (!recommended.isEmpty() && recommended != soa::Applicability::noControl()) {
            const QString wanted = recommended.trimmed();
            const QString joined = lists.joinedByRef.value(wanted, wanted);
            if (const auto found = lists.controlByJoined.constFind(joined); found != lists.controlByJoined.cend()) {
                controlId = *found;
                row.set(F::RecommendedControl, joined);
            } else {
                problem(F::RecommendedControl,
                        QStringLiteral("the recommended control %1 is not a control of the catalogue")
                            .arg(quoted(recommended)));
            }
        }
        // An existing control is never a problem: a known bare reference is replaced by its joined
        // text, and anything else stays as the sheet gave it.
        const QString existing = checker.cell(line, F::ExistingControl);
        if (const auto joined = lists.joinedByRef.constFind(existing.trimmed()); joined != lists.joinedByRef.cend())
            row.set(F::ExistingControl, *joined);

        // A row with any problem adds nothing to the plan, not even its new names.
        if (!rowOk)
            continue;
        const QString assetName = row.value(F::AssetName).toString();
        const QString threat = row.value(F::Threat).toString();
        const QString vulnerability = row.value(F::Vulnerability).toString();
        // Each new name is listed once, in sheet order; the QSet answers membership while the
        // QStringList keeps the order.
        if (!assetName.isEmpty() && !lists.assets.contains(assetName) && !newAssets.contains(assetName)) {
            newAssets.insert(assetName);
            plan.newAssets << assetName;
        }
        const bool threatNew = !threat.isEmpty() && !lists.threats.contains(threat);
        const bool vulnerabilityNew = !vulnerability.isEmpty() && !lists.vulnerabilities.contains(vulnerability);
        if (threatNew && !newThreats.contains(threat)) {
            newThreats.insert(threat);
            plan.newThreats << threat;
        }
        if (vulnerabilityNew && !newVulnerabilities.contains(vulnerability)) {
            newVulnerabilities.insert(vulnerability);
            plan.newVulnerabilities << vulnerability;
        }
        // A pair carries each new threat and vulnerability into the lists, once.
        if ((threatNew && !threatsCarried.contains(threat))
            || (vulnerabilityNew && !vulnerabilitiesCarried.contains(vulnerability))) {
            threatsCarried.insert(threat);
            vulnerabilitiesCarried.insert(vulnerability);
            plan.newPairs << qMakePair(threat, vulnerability);
        }

        // controlId is 0 when the row names no catalogue control.
        plan.additions.push_back({ row, controlId, row.value(F::Remarks).toString() });
        // Kept parallel to additions, so apply can name the sheet line of an addition that fails.
        plan.lines.push_back(r);
    }
    return plan;
}

// Writes nothing unless the plan is ready. Every step runs inside one transaction, and each early
// return below comes before the commit.
RegisterImport::Result RegisterImport::apply(store::ProjectDatabase* db, const Plan& plan)
{
    Result result;
    // A plan without problems but also without additions gets "there are no rows to import".
    if (!plan.ready()) {
        result.error = plan.problems.isEmpty() ? QStringLiteral("there are no rows to import")
                                               : QStringLiteral("the rows have problems");
        return result;
    }
    store::StoreError error;
    store::Transaction tx(db, &error);
    if (!tx.isActive()) {
        result.error = error.message;
        return result;
    }
    const risk::RiskRegister::BatchResult added = risk::RiskRegister::addAll(db, plan.additions);
    if (added.outcome != risk::RiskRegister::Outcome::Stored) {
        // added.index points into additions, and lines maps it to the sheet line; a negative index
        // gives the reason without a row.
        const int line = added.index >= 0 ? plan.lines[static_cast<size_t>(added.index)] : 0;
        const QString why = added.outcome == risk::RiskRegister::Outcome::DuplicateAssetId
            ? QStringLiteral("its asset ID is in the project already")
            : added.error.message;
        result.error = line > 0 ? QStringLiteral("row %1 could not be stored: %2").arg(line).arg(why) : why;
        return result;
    }
    // Appends each list of values as a new record, filling fields by position; the first failure
    // is written into error and stops the loop.
    const auto addRows = [&](const QString& table, const QList<QVariantList>& rows) {
        Recordset rs(db, QStringLiteral("select * from %1 ").arg(table));
        for (const QVariantList& values : rows) {
            bool ok = rs.AddNew();
            for (int i = 0; ok && i < values.size(); ++i)
                ok = rs.setField(i, values.at(i));
            if (!ok || !rs.Update()) {
                rs.failed(&error);
                return false;
            }
        }
        return true;
    };
    // An asset record holds only the name; an RA record holds the threat then the vulnerability,
    // the same columns readLists reads.
    QList<QVariantList> assets, pairs;
    for (const QString& asset : plan.newAssets)
        assets.append(QVariantList{ asset });
    for (const auto& pair : plan.newPairs)
        pairs.append(QVariantList{ pair.first, pair.second });
    // The pairs are only added if the assets were added first.
    if (!addRows(QStringLiteral("asset"), assets) || !addRows(QStringLiteral("RA"), pairs)) {
        result.error = QStringLiteral("the master lists could not be extended: %1").arg(error.message);
        return result;
    }
    // The marks follow the whole register, as after the editor's "&Confirm".
    const soa::ControlSelectionCheck::Result marks = soa::ControlSelectionCheck::run(db);
    // Runs after the rows and list entries are in, within the same transaction, so the marks see
    // the new rows; a run without an error message gets a fixed reason.
    if (!marks.ran || marks.error) {
        result.error = QStringLiteral("the control marks could not be rebuilt: %1")
                           .arg(marks.error ? marks.error.message : QStringLiteral("the controls cannot be read"));
        return result;
    }
    // Only after a successful commit is the result marked as stored.
    if (!tx.commit(&error)) {
        result.error = error.message;
        return result;
    }
    result.stored = true;
    // The count is the number of additions, which check kept only for rows without problems.
    result.imported = static_cast<int>(plan.additions.size());
    return result;
}

QStringList RegisterImport::summary(const Plan& plan, int imported)
{
    QStringList lines;
    // 1 gives "1 row imported."; any other count, 0 included, gives "N rows imported.".
    lines << (imported == 1 ? QStringLiteral("1 row imported.") : QStringLiteral("%1 rows imported.").arg(imported));
    // An empty list adds no line.
    const auto added = [&](const QString& what, const QStringList& names) {
        if (!names.isEmpty())
            lines << QStringLiteral("Added to the %1: %2.").arg(what, names.join(QLatin1String(", ")));
    };
    added(QStringLiteral("assets"), plan.newAssets);
    added(QStringLiteral("threats"), plan.newThreats);
    added(QStringLiteral("vulnerabilities"), plan.newVulnerabilities);
    return lines;
}

} // namespace korvane::import
