#pragma once

#include "ProjectDatabase.h"
#include "StoreError.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <variant>
#include <vector>

namespace korvane::store
{

// A cursor over the rows of one selection of one table, in table order, that can add, change and
// delete rows. The selection is written as "select * from <table>" with an optional
// "where <condition>" whose values are ? placeholders bound from params, never pasted in: a
// condition holding a quoted value is refused.
//
// A record set may outlive the database it was opened on (another project was opened meanwhile);
// every call then fails with 3420 and touches nothing.
//
// The rows are read when the record set opens; a row written through another record set is seen by
// record sets opened afterwards. Every operation without a current row fails and changes nothing;
// lastError() then tells why (3021 no current record, 3022 duplicate key, 3421 conversion ...).
class Recordset
{
public:
    Recordset(ProjectDatabase* db, const QString& selection, const QVariantList& params = {});

    bool isOpen() const { return m_open && databaseAlive(); }
    const StoreError& lastError() const { return m_error; }
    // Reports the failure of this set's last operation into error, unless error holds an earlier
    // failure already: the set's own error, or a general refusal when it gives none. Returns false.
    bool failed(StoreError* error) const;
    const QString& table() const { return m_table; }
    int fieldCount() const { return static_cast<int>(m_columns.size()); }
    QString fieldName(int ordinal) const;

    bool Bof() const;
    bool Eof() const;
    bool MoveFirst();
    bool MoveNext();
    bool MoveLast();
    int RecordCount() const;

    // Makes the first row, in set order, whose column equals value the current row. On a miss the
    // current row stays where it was, NoMatch() turns true and the call returns false.
    bool FindFirst(const QString& column, const QVariant& value);
    bool NoMatch() const { return m_noMatch; }

    // The value at ordinal of the current row (or of the row being edited); an invalid QVariant for
    // null, and for a failed read.
    QVariant Fields(int ordinal) const;
    // The value as text, null read as empty text.
    QString text(int ordinal) const;
    // A field's value as text() shows it: null as empty text, a whole number without decimals.
    static QString textOf(const QVariant& value);
    // Assigns a value while editing; it is converted to the column's kind ("3" into a number column
    // becomes 3). A value that does not convert fails with 3421.
    bool setField(int ordinal, const QVariant& value);

    bool AddNew();
    bool Edit();
    bool Update();
    void CancelUpdate();
    bool Delete();

private:
    enum class Mode { Browse, Edit, Add };
    // Rows are held as plain cells; a QVariant is made only when a field is read.
    using Cell = std::variant<std::monostate, bool, qint64, double, QString>;
    struct Row {
        qint64 rowid;
        std::vector<Cell> values;
    };
    static Cell columnCell(sqlite3_stmt* stmt, int col, ColumnKind kind);
    static QVariant toVariant(const Cell& cell);
    static Cell toCell(const QVariant& value);

    bool fail(int code, const QString& message) const;
    // False, with 3420 set, when the database this set was opened on no longer exists.
    bool databaseAlive() const;
    bool hasCurrentRow() const;
    bool readRows(sqlite3_stmt* stmt);
    // Binds values in order and runs a write statement to its end.
    bool runWrite(const QString& sql, const QVariantList& values, StoreError* error);
    bool insertRow();
    bool updateRow();
    bool fetchRow(qint64 rowid, Row* row);
    int ordinalOf(const QString& column) const;

    ProjectDatabase* m_db = nullptr;
    std::weak_ptr<const void> m_liveness;
    QString m_table;
    std::vector<ColumnInfo> m_columns;
    std::vector<Row> m_rows;
    qsizetype m_pos = -1; // -1 before the first row, size() after the last
    bool m_currentDeleted = false; // the current row was deleted; the next move goes on from here
    bool m_open = false;
    bool m_noMatch = false;
    Mode m_mode = Mode::Browse;
    QVariantList m_buffer;
    std::vector<bool> m_dirty;
    mutable StoreError m_error;
};

// Converts a value to what a column of the kind holds. False when it does not convert.
bool convertToKind(ColumnKind kind, const QVariant& in, QVariant* out);

} // namespace korvane::store
