/*
 * Reads every matching row of one table into memory when the set opens, then moves over, finds,
 * edits, adds and deletes rows in that copy while writing each change through to SQLite. The
 * constructor checks the selection text, builds the SQL, binds the parameters and calls readRows.
 * Rows are held as Cell variants and become QVariant only when read. AddNew or Edit fill m_buffer
 * and m_dirty, setField converts values into the buffer, and Update hands the dirty columns to
 * insertRow or updateRow, which run inside m_db->write. Public calls check databaseAlive before
 * they touch m_db.
 */
#include "Recordset.h"

#include <QRegularExpression>
#include <cmath>

namespace korvane::store
{

namespace
{

// Shared text for the NoCurrentRecord failures of the moves, FindFirst, Fields, Edit, Update and
// Delete.
const QString NoCurrentRecordText = QStringLiteral("No current record.");

// Binds by Qt type to the 1-based parameter index: invalid or null become SQL NULL, Bool becomes 0
// or 1, the listed integer types a 64-bit integer, Double and Float a real, and any other type its
// toString text as UTF-8.
void bindValue(sqlite3_stmt* stmt, int index, const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        sqlite3_bind_int(stmt, index, value.toBool() ? 1 : 0);
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
        sqlite3_bind_int64(stmt, index, value.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(stmt, index, value.toDouble());
        break;
    default: {
        const QByteArray utf8 = value.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because utf8 is destroyed
        // at the end of this block, before the statement runs.
        sqlite3_bind_text64(stmt, index, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()), SQLITE_TRANSIENT,
                            SQLITE_UTF8);
    }
    }
}

// Compares two values as the column kind reads them. A null or invalid side never matches, so
// FindFirst cannot find a null field. Whole, Key and any unlisted kind compare as 64-bit integers.
bool sameValue(ColumnKind kind, const QVariant& a, const QVariant& b)
{
    if (!a.isValid() || !b.isValid() || a.isNull() || b.isNull())
        return false;
    switch (kind) {
    case ColumnKind::Text:
        return a.toString() == b.toString();
    case ColumnKind::Number:
        return a.toDouble() == b.toDouble();
    case ColumnKind::YesNo:
        return a.toBool() == b.toBool();
    default:
        return a.toLongLong() == b.toLongLong();
    }
}

} // namespace

// Callers pass col as field ordinal + 1 because result column 0 is the rowid. An integer becomes
// bool for YesNo (non-zero is true), double for Number, decimal text for Text and qint64
// otherwise. A float stays a double unless the column is Text.
Recordset::Cell Recordset::columnCell(sqlite3_stmt* stmt, int col, ColumnKind kind)
{
    switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        if (kind == ColumnKind::YesNo)
            return sqlite3_column_int64(stmt, col) != 0;
        if (kind == ColumnKind::Number)
            return static_cast<double>(sqlite3_column_int64(stmt, col));
        if (kind == ColumnKind::Text)
            return QString::number(sqlite3_column_int64(stmt, col));
        return static_cast<qint64>(sqlite3_column_int64(stmt, col));
    case SQLITE_FLOAT:
        if (kind == ColumnKind::Text)
            return QString::number(sqlite3_column_double(stmt, col));
        return sqlite3_column_double(stmt, col);
    default: {
        // Text and blobs are read as UTF-8. sqlite3_column_text is called before
        // sqlite3_column_bytes, so the byte count is that of the text form.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
        return QString::fromUtf8(text, sqlite3_column_bytes(stmt, col));
    }
    }
}

// Wraps whichever alternative the cell holds in a QVariant of that type. The monostate
// alternative, a null field, gives an invalid QVariant.
QVariant Recordset::toVariant(const Cell& cell)
{
    return std::visit(
        [](const auto& v) -> QVariant {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return QVariant();
            else
                return QVariant(v);
        },
        cell);
}

// Turns buffered values back into cells after an update. Bool, Double, LongLong and Int keep their
// type, null gives the empty cell, and any other type is stored as its string.
Recordset::Cell Recordset::toCell(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::LongLong:
    case QMetaType::Int:
        return value.toLongLong();
    default:
        return value.toString();
    }
}

// Null or invalid input always converts, to an invalid QVariant, so any kind accepts null. Text is
// trimmed before it is parsed as a number, so " 42 " into a Number column gives 42.0.
bool convertToKind(ColumnKind kind, const QVariant& in, QVariant* out)
{
    if (!in.isValid() || in.isNull()) {
        *out = QVariant();
        return true;
    }
    const bool isText = in.typeId() == QMetaType::QString;
    switch (kind) {
    case ColumnKind::Text:
        *out = in.typeId() == QMetaType::Bool ? QVariant(QString::fromLatin1(in.toBool() ? "True" : "False"))
                                              : QVariant(in.toString());
        return true;
    case ColumnKind::Number: {
        bool ok = false;
        const double d = isText ? in.toString().trimmed().toDouble(&ok) : in.toDouble(&ok);
        // Unparsable and non-finite values are refused, so "abc" or infinity leave out untouched
        // and return false.
        if (!ok || !std::isfinite(d))
            return false;
        *out = QVariant(d);
        return true;
    }
    case ColumnKind::Whole:
    case ColumnKind::Key: {
        bool ok = false;
        const double d = isText ? in.toString().trimmed().toDouble(&ok) : in.toDouble(&ok);
        // Values above 9.0e15 in magnitude are refused. Rounding uses std::nearbyint, so under the
        // default rounding mode "2.6" gives 3 and 2.5 gives 2.
        if (!ok || !std::isfinite(d) || std::fabs(d) > 9.0e15)
            return false;
        *out = QVariant(static_cast<qint64>(std::nearbyint(d)));
        return true;
    }
    case ColumnKind::YesNo: {
        if (in.typeId() == QMetaType::Bool) {
            *out = in;
            return true;
        }
        // The words are matched after trimming and lowering, so " YES " is true and "Off" is
        // false.
        if (isText) {
            const QString s = in.toString().trimmed().toLower();
            if (s == QLatin1String("true") || s == QLatin1String("yes") || s == QLatin1String("on")) {
                *out = QVariant(true);
                return true;
            }
            if (s == QLatin1String("false") || s == QLatin1String("no") || s == QLatin1String("off")) {
                *out = QVariant(false);
                return true;
            }
        }
        // Anything else is read as a number: "0" gives false, "2" or 0.5 gives true, and text such
        // as "maybe" fails.
        bool ok = false;
        const double d = isText ? in.toString().trimmed().toDouble(&ok) : in.toDouble(&ok);
        if (!ok)
            return false;
        *out = QVariant(d != 0.0);
        return true;
    }
    }
    // Reached only for a kind that the switch does not list.
    return false;
}

// On any failure the set stays closed with m_error telling why. m_open turns true only after the
// rows are read.
Recordset::Recordset(ProjectDatabase* db, const QString& selection, const QVariantList& params) : m_db(db)
{
    // Accepts only select * from one bare identifier, case-insensitively, with an optional where
    // clause. DotMatchesEverything lets the condition span lines, and the lazy capture leaves
    // trailing blanks to the final \s*.
    static const QRegularExpression form(
        QStringLiteral("^\\s*select\\s+\\*\\s+from\\s+([A-Za-z_][A-Za-z0-9_]*)\\s*(?:where\\s+(.*?))?\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    if (!m_db) {
        fail(InvalidSelection, QStringLiteral("No project is open."));
        return;
    }
    // The liveness token is kept so that databaseAlive can tell later that this database has gone.
    m_liveness = m_db->liveness();
    const auto match = form.match(selection);
    if (!match.hasMatch()) {
        fail(InvalidSelection, QStringLiteral("The selection is not of the form select * from <table>."));
        return;
    }
    // Values reach the database only as bound parameters: a condition holding a quoted text (or any
    // quote at all) is refused rather than run.
    const QString condition = match.captured(2);
    // A semicolon is refused too, so the condition cannot add a second statement.
    if (condition.contains(QLatin1Char('\'')) || condition.contains(QLatin1Char('"'))
        || condition.contains(QLatin1Char(';'))) {
        fail(InvalidSelection,
             QStringLiteral("The selection holds a quoted value; values must be given as ? "
                            "parameters."));
        return;
    }
    m_table = match.captured(1);
    const auto* columns = m_db->columns(m_table);
    if (!columns) {
        fail(InvalidSelection, QStringLiteral("The table '%1' does not exist.").arg(m_table));
        return;
    }
    // The column list is copied, so the ordinals of this set stay fixed for its life.
    m_columns = *columns;

    // rowid is selected first, so field i sits at result column i + 1. ORDER BY rowid gives the
    // order the cursor walks.
    QString sql = QStringLiteral("SELECT rowid, * FROM \"%1\"").arg(m_table);
    if (!condition.isEmpty())
        sql += QStringLiteral(" WHERE ") + condition;
    sql += QStringLiteral(" ORDER BY rowid");
    sqlite3_stmt* stmt = m_db->statement(sql, &m_error);
    if (!stmt)
        return;
    // The number of ? placeholders must equal params.size() exactly: "where a = ? and b = ?" with
    // one param fails and the set stays closed.
    if (sqlite3_bind_parameter_count(stmt) != params.size()) {
        fail(InvalidSelection,
             QStringLiteral("The selection takes %1 values, not %2.")
                 .arg(sqlite3_bind_parameter_count(stmt))
                 .arg(params.size()));
        return;
    }
    // SQLite parameters are 1-based, hence i + 1.
    for (int i = 0; i < params.size(); ++i)
        bindValue(stmt, i + 1, params.at(i));
    if (!readRows(stmt))
        return;
    m_open = true;
    // An empty result starts at -1, so Bof and Eof are both true. Otherwise the first row is
    // current.
    m_pos = m_rows.empty() ? -1 : 0;
}

// Steps to the end, one Row per result with its rowid and fieldCount cells. The reset happens
// whether or not stepping succeeded, so the statement can run again. On an error, every row read
// so far is dropped and m_error takes SQLite's last error.
bool Recordset::readRows(sqlite3_stmt* stmt)
{
    const int n = fieldCount();
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        Row row{ sqlite3_column_int64(stmt, 0), {} };
        row.values.reserve(n);
        for (int i = 0; i < n; ++i)
            row.values.push_back(columnCell(stmt, i + 1, m_columns[static_cast<size_t>(i)].kind));
        m_rows.push_back(std::move(row));
    }
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE) {
        m_error = m_db->lastSqliteError();
        m_rows.clear();
        return false;
    }
    return true;
}

// Being const, with m_error mutable, lets const readers such as Fields record a failure. It always
// returns false, so callers can return fail(...) directly.
bool Recordset::fail(int code, const QString& message) const
{
    m_error.set(code, message);
    return false;
}

QString Recordset::fieldName(int ordinal) const
{
    if (ordinal < 0 || ordinal >= fieldCount())
        return {};
    return m_columns[static_cast<size_t>(ordinal)].name;
}

// Only a set that has a database can fail here. With a null m_db the check passes, and m_open
// stays false instead.
bool Recordset::databaseAlive() const
{
    if (m_db && m_liveness.expired()) {
        m_error.set(ObjectInvalid, QStringLiteral("Object invalid or no longer set."));
        return false;
    }
    return true;
}

// Counts the rows held in memory: rows added through this set are included and rows it deleted are
// not.
int Recordset::RecordCount() const
{
    return databaseAlive() ? static_cast<int>(m_rows.size()) : 0;
}

// After Delete, m_pos names the next row, so m_currentDeleted keeps that row from passing as
// current before a move.
bool Recordset::hasCurrentRow() const
{
    return m_open && databaseAlive() && !m_currentDeleted && m_pos >= 0
        && m_pos < static_cast<qsizetype>(m_rows.size());
}

bool Recordset::Bof() const
{
    return !databaseAlive() || m_rows.empty() || m_pos < 0;
}

bool Recordset::Eof() const
{
    // Eof is true at m_pos == size: with 3 rows, MoveNext from index 2 goes to 3.
    return !databaseAlive() || m_rows.empty() || m_pos >= static_cast<qsizetype>(m_rows.size());
}

// Moving drops any pending AddNew or Edit without writing it, and clears the deleted mark.
bool Recordset::MoveFirst()
{
    if (!databaseAlive())
        return false;
    if (!m_open || m_rows.empty())
        return fail(NoCurrentRecord, NoCurrentRecordText);
    CancelUpdate();
    m_pos = 0;
    m_currentDeleted = false;
    return true;
}

bool Recordset::MoveLast()
{
    if (!databaseAlive())
        return false;
    if (!m_open || m_rows.empty())
        return fail(NoCurrentRecord, NoCurrentRecordText);
    CancelUpdate();
    m_pos = static_cast<qsizetype>(m_rows.size()) - 1;
    m_currentDeleted = false;
    return true;
}

bool Recordset::MoveNext()
{
    if (!databaseAlive())
        return false;
    // Once m_pos has reached size, a further MoveNext fails with NoCurrentRecord.
    if (!m_open || Eof())
        return fail(NoCurrentRecord, NoCurrentRecordText);
    CancelUpdate();
    if (m_currentDeleted)
        m_currentDeleted = false; // the row after the deleted one already sits at m_pos
    else
        ++m_pos;
    return true;
}

// Compares without regard to case and returns the first match, or -1 when none matches.
int Recordset::ordinalOf(const QString& column) const
{
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].name.compare(column, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

bool Recordset::FindFirst(const QString& column, const QVariant& value)
{
    // Set before any check, so every failure, a dead database included, leaves NoMatch true.
    m_noMatch = true;
    if (!databaseAlive())
        return false;
    if (!m_open)
        return fail(NoCurrentRecord, NoCurrentRecordText);
    const int ordinal = ordinalOf(column);
    if (ordinal < 0)
        return fail(InvalidSelection, QStringLiteral("The column '%1' does not exist.").arg(column));
    const ColumnKind kind = m_columns[static_cast<size_t>(ordinal)].kind;
    QVariant wanted;
    if (!convertToKind(kind, value, &wanted))
        return false; // a value of another kind matches no row
    // The search always starts at the first row, not at the current one.
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (sameValue(kind, toVariant(m_rows[i].values[static_cast<size_t>(ordinal)]), wanted)) {
            // A pending edit is dropped only on a hit. A miss leaves both the position and any
            // edit buffer as they were.
            CancelUpdate();
            m_pos = static_cast<qsizetype>(i);
            m_currentDeleted = false;
            m_noMatch = false;
            return true;
        }
    }
    return false;
}

QVariant Recordset::Fields(int ordinal) const
{
    if (!databaseAlive())
        return {};
    if (ordinal < 0 || ordinal >= fieldCount()) {
        fail(InvalidSelection, QStringLiteral("Item not found in this collection."));
        return {};
    }
    // While adding or editing, the buffer is read instead of the stored row, so a value given to
    // setField shows before Update. In Add mode, fields not yet set read as invalid.
    if (m_mode != Mode::Browse)
        return m_buffer.at(ordinal);
    if (!hasCurrentRow()) {
        fail(m_currentDeleted ? RecordDeleted : NoCurrentRecord,
             m_currentDeleted ? QStringLiteral("Record is deleted.") : NoCurrentRecordText);
        return {};
    }
    return toVariant(m_rows[static_cast<size_t>(m_pos)].values[static_cast<size_t>(ordinal)]);
}

QString Recordset::text(int ordinal) const
{
    // The fast path returns a stored string or null without building a QVariant. Other cells, and
    // values being edited, go through Fields and textOf, so failures are still recorded.
    if (m_mode == Mode::Browse && hasCurrentRow() && ordinal >= 0 && ordinal < fieldCount()) {
        const Cell& cell = m_rows[static_cast<size_t>(m_pos)].values[static_cast<size_t>(ordinal)];
        if (const auto* str = std::get_if<QString>(&cell))
            return *str;
        if (std::holds_alternative<std::monostate>(cell))
            return {};
    }
    return textOf(Fields(ordinal));
}

bool Recordset::failed(StoreError* error) const
{
    // A null pointer, or an error that already holds a failure, is left untouched.
    if (!error || *error)
        return false;
    *error = m_error;
    // When this set has no error of its own, a general DatabaseError is reported so the caller
    // never gets an empty one.
    if (!*error)
        error->set(DatabaseError, QStringLiteral("the project database refused the change"));
    return false;
}

QString Recordset::textOf(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (value.typeId() == QMetaType::Bool)
        return QString::fromLatin1(value.toBool() ? "True" : "False");
    if (value.typeId() == QMetaType::Double) {
        // Levels and risk values are whole: integer formatting is much cheaper and reads the same.
        const double d = value.toDouble();
        // 3.0 prints as 3, 3.5 keeps its decimals, and magnitudes of 1e15 or more fall through to
        // toString.
        if (d == std::trunc(d) && std::fabs(d) < 1e15)
            return QString::number(static_cast<qint64>(d));
    }
    return value.toString();
}

bool Recordset::setField(int ordinal, const QVariant& value)
{
    if (!databaseAlive())
        return false;
    if (ordinal < 0 || ordinal >= fieldCount())
        return fail(InvalidSelection, QStringLiteral("Item not found in this collection."));
    if (m_mode == Mode::Browse)
        return fail(UpdateWithoutEdit, QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    const ColumnKind kind = m_columns[static_cast<size_t>(ordinal)].kind;
    // Key columns are refused outright.
    if (kind == ColumnKind::Key)
        return fail(FieldNotUpdatable, QStringLiteral("Field '%1' cannot be updated.").arg(fieldName(ordinal)));
    QVariant converted;
    if (!convertToKind(kind, value, &converted))
        return fail(DataTypeConversion, QStringLiteral("Data type conversion error."));
    // The dirty flag marks which columns insertRow and updateRow write, so a field never set keeps
    // its default or its stored value.
    m_buffer[ordinal] = converted;
    m_dirty[static_cast<size_t>(ordinal)] = true;
    return true;
}

// Needs no current row. The position is kept, and a second AddNew discards the earlier buffer.
bool Recordset::AddNew()
{
    if (!databaseAlive())
        return false;
    if (!m_open)
        return fail(NoCurrentRecord, NoCurrentRecordText);
    m_mode = Mode::Add;
    m_buffer = QVariantList(fieldCount());
    m_dirty.assign(static_cast<size_t>(fieldCount()), false);
    return true;
}

// Copies the current row into the buffer so that Fields reads its values while editing. Nothing is
// dirty until setField.
bool Recordset::Edit()
{
    if (!databaseAlive())
        return false;
    if (!hasCurrentRow())
        return fail(NoCurrentRecord, NoCurrentRecordText);
    m_mode = Mode::Edit;
    m_buffer.clear();
    for (const Cell& cell : m_rows[static_cast<size_t>(m_pos)].values)
        m_buffer.append(toVariant(cell));
    m_dirty.assign(static_cast<size_t>(fieldCount()), false);
    return true;
}

// Called by every move, FindFirst hit and Delete, so leaving a row discards its unsaved edits.
void Recordset::CancelUpdate()
{
    m_mode = Mode::Browse;
    m_buffer.clear();
    m_dirty.clear();
}

// Rereads one row by rowid so the stored copy holds what SQLite kept, defaults included. Without a
// match it returns false and leaves row as it was.
bool Recordset::fetchRow(qint64 rowid, Row* row)
{
    sqlite3_stmt* stmt
        = m_db->statement(QStringLiteral("SELECT rowid, * FROM \"%1\" WHERE rowid = ?").arg(m_table), &m_error);
    if (!stmt)
        return false;
    sqlite3_bind_int64(stmt, 1, rowid);
    const bool found = sqlite3_step(stmt) == SQLITE_ROW;
    if (found) {
        row->rowid = rowid;
        row->values.clear();
        for (int i = 0; i < fieldCount(); ++i)
            row->values.push_back(columnCell(stmt, i + 1, m_columns[static_cast<size_t>(i)].kind));
    }
    sqlite3_reset(stmt);
    return found;
}

// The reset follows the step whether or not it succeeded, so the statement can be reused.
bool Recordset::runWrite(const QString& sql, const QVariantList& values, StoreError* error)
{
    sqlite3_stmt* stmt = m_db->statement(sql, error);
    if (!stmt)
        return false;
    for (int i = 0; i < values.size(); ++i)
        bindValue(stmt, i + 1, values.at(i));
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE) {
        *error = m_db->lastSqliteError();
        return false;
    }
    return true;
}

// Only dirty columns are named, so unset columns get their table defaults. Setting fields 0 and 2
// of columns a, b, c gives INSERT INTO "t" ("a","c") VALUES (?,?). With none set, DEFAULT VALUES
// is used.
bool Recordset::insertRow()
{
    QStringList names, marks;
    QVariantList values;
    for (int i = 0; i < fieldCount(); ++i) {
        if (!m_dirty[static_cast<size_t>(i)])
            continue;
        names << QLatin1Char('"') + fieldName(i) + QLatin1Char('"');
        marks << QStringLiteral("?");
        values << m_buffer.at(i);
    }
    const QString sql = names.isEmpty() ? QStringLiteral("INSERT INTO \"%1\" DEFAULT VALUES").arg(m_table)
                                        : QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                                              .arg(m_table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    Row added{};
    const bool ok = m_db->write(
        [&](StoreError* error) {
            // The insert and the reread run in the same write callback, so if the reread fails the
            // call fails and m_rows is not changed.
            return runWrite(sql, values, error) && fetchRow(sqlite3_last_insert_rowid(m_db->handle()), &added);
        },
        &m_error);
    if (!ok)
        return false;
    // The new row is appended at the end of the set.
    m_rows.push_back(std::move(added));
    // On a set that was empty the new row becomes current (past the last row it is current already).
    if (m_pos < 0)
        m_pos = static_cast<qsizetype>(m_rows.size()) - 1;
    return true;
}

bool Recordset::updateRow()
{
    // Update has already checked that a current row exists.
    Row& current = m_rows[static_cast<size_t>(m_pos)];
    QStringList sets;
    QVariantList values;
    for (int i = 0; i < fieldCount(); ++i) {
        if (!m_dirty[static_cast<size_t>(i)])
            continue;
        sets << QLatin1Char('"') + fieldName(i) + QLatin1String("\"=?");
        values << m_buffer.at(i);
    }
    // With nothing dirty, it succeeds without touching the database.
    if (sets.isEmpty())
        return true;
    // The rowid is bound last, to match the final ? in WHERE rowid=?.
    values << current.rowid;
    const QString sql = QStringLiteral("UPDATE \"%1\" SET %2 WHERE rowid=?").arg(m_table, sets.join(QLatin1Char(',')));
    const bool ok = m_db->write(
        [&](StoreError* error) {
            if (!runWrite(sql, values, error))
                return false;
            // Zero changes means no row with this rowid remains, which is reported as
            // RecordDeleted.
            if (sqlite3_changes(m_db->handle()) == 0) {
                error->set(RecordDeleted, QStringLiteral("Record is deleted."));
                return false;
            }
            return true;
        },
        &m_error);
    // Only on success is the cached row replaced, from the whole buffer through toCell. On failure
    // it keeps its old values.
    if (ok) {
        for (int i = 0; i < fieldCount(); ++i)
            current.values[static_cast<size_t>(i)] = toCell(m_buffer.at(i));
    }
    return ok;
}

bool Recordset::Update()
{
    // A dead database also discards the edit, unlike the other failures.
    if (!databaseAlive()) {
        CancelUpdate();
        return false;
    }
    if (m_mode == Mode::Browse)
        return fail(UpdateWithoutEdit, QStringLiteral("Update or CancelUpdate without AddNew or Edit."));
    // An Edit whose row has been deleted loses its buffer.
    if (m_mode == Mode::Edit && !hasCurrentRow()) {
        CancelUpdate();
        return fail(NoCurrentRecord, NoCurrentRecordText);
    }
    const bool ok = m_mode == Mode::Add ? insertRow() : updateRow();
    // A failed Update keeps the edit open, so the caller may correct a field and try again.
    if (ok)
        CancelUpdate();
    return ok;
}

bool Recordset::Delete()
{
    if (!databaseAlive())
        return false;
    if (!hasCurrentRow())
        return fail(m_currentDeleted ? RecordDeleted : NoCurrentRecord,
                    m_currentDeleted ? QStringLiteral("Record is deleted.") : NoCurrentRecordText);
    // Any pending edit is dropped first.
    CancelUpdate();
    const qint64 rowid = m_rows[static_cast<size_t>(m_pos)].rowid;
    const QString sql = QStringLiteral("DELETE FROM \"%1\" WHERE rowid=?").arg(m_table);
    const bool ok = m_db->write([&](StoreError* error) { return runWrite(sql, { rowid }, error); }, &m_error);
    if (!ok)
        return false;
    // After erasing, m_pos names the next row or the end. With 3 rows, deleting index 1 leaves
    // m_pos 1 on the former third row, and the following MoveNext makes that row current without
    // advancing.
    m_rows.erase(m_rows.begin() + m_pos);
    m_currentDeleted = true;
    return true;
}

} // namespace korvane::store
