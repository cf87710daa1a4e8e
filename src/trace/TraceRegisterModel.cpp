/*
 * Maps the trace table onto the register grid. Info gives each of the 14 grid columns its header,
 * the trace ordinal it shows and its width. gridShape builds the grid's layout from that table,
 * and readRows turns each trace row into one grid row through ordinalOf.
 */
#include "TraceRegisterModel.h"

#include "Recordset.h"
#include "TraceRecord.h"

#include <array>

namespace korvane::trace
{

namespace
{

struct ColumnInfo {
    const char* header;
    int ordinal; // -1: the running number
    int widthChars;
};

// Indexed by grid column: column 0 carries the key (ordinal Id) and is hidden by gridShape; column
// 13 has no ordinal and holds the running number.
constexpr std::array<ColumnInfo, TraceRegisterModel::Columns> Info = { {
    { "SL.NO.", TraceRecord::Id, 0 },
    { "Description", TraceRecord::Description, 26 },
    { "Document ID", TraceRecord::DocumentId, 12 },
    { "ISO/IEC 27001", TraceRecord::IsoClause, 26 },
    { "control Ref.", TraceRecord::ControlReference, 30 },
    { "Record Generated", TraceRecord::RecordsGenerated, 20 },
    { "Responsiblity", TraceRecord::Responsibility, 16 },
    { "Mode (Paper/Electonic", TraceRecord::ModeOfStore, 0 },
    { "Stored Where?", TraceRecord::StoredWhere, 26 },
    { "Status", TraceRecord::Status, 5 },
    { "Reason", TraceRecord::Reason, 26 },
    { "Compliance", TraceRecord::Compliance, 0 },
    { "Auditor Remark", TraceRecord::AuditorRemark, 26 },
    { "Sl.NO.", -1, 0 },
} };

} // namespace

TraceRegisterModel::TraceRegisterModel(QObject* parent) : widgets::GridModel(gridShape(), parent) { }

widgets::GridShape TraceRegisterModel::gridShape()
{
    widgets::GridShape shape;
    // There is one header row; only column 13 is numeric and only column 0 is hidden.
    shape.fixedRows = 1;
    shape.numberColumn = false;
    shape.keyColumn = KeyColumn;
    for (int column = 0; column < Columns; ++column) {
        widgets::GridShape::Column c;
        c.header = header(column);
        c.widthChars = Info[static_cast<size_t>(column)].widthChars;
        c.numeric = column == NumberColumn;
        c.hidden = column == KeyColumn;
        shape.columns.push_back(c);
    }
    return shape;
}

QString TraceRegisterModel::header(int column)
{
    // A column out of range gives an empty header, just as ordinalOf gives -1 for one.
    if (column < 0 || column >= Columns)
        return {};
    return QString::fromLatin1(Info[static_cast<size_t>(column)].header);
}

int TraceRegisterModel::ordinalOf(int column)
{
    if (column < 0 || column >= Columns)
        return -1;
    return Info[static_cast<size_t>(column)].ordinal;
}

bool TraceRegisterModel::readRows(store::ProjectDatabase* db, std::vector<Row>* rows)
{
    // Cleared first, so a set that fails to open leaves no rows behind.
    rows->clear();
    store::Recordset rs(db, QStringLiteral("select * from trace "));
    if (!rs.isOpen())
        return false;
    rows->reserve(static_cast<size_t>(rs.RecordCount()));
    qint64 number = 0;
    for (; !rs.Eof(); rs.MoveNext()) {
        Row row;
        row.ends.reserve(Columns);
        // A null shows as an empty cell; the two flags as True or False.
        for (int column = 0; column < NumberColumn; ++column)
            row.append(rs.text(ordinalOf(column)));
        // The number counts rows as they are read: three records get 1, 2 and 3, whatever their
        // keys.
        row.append(QString::number(++number));
        rows->push_back(std::move(row));
    }
    return true;
}

} // namespace korvane::trace
