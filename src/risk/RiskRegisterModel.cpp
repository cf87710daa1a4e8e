#include "RiskRegisterModel.h"

#include "Recordset.h"
#include "RegisterRow.h"

#include <array>

namespace korvane::risk
{

namespace
{

// Grid column 0 is the running number; columns 1..22 show master ordinals 1..22 and column 23 the
// row identity (ordinal 0).
constexpr int ordinalOfColumn(int gridColumn)
{
    return gridColumn == RiskRegisterModel::IdColumn ? RegisterRow::Id : gridColumn;
}

// Widths of the register columns in average characters; a column is never narrower than its header.
// Free texts get room for a phrase, levels and risk values only their header.
constexpr int ColumnChars[RiskRegisterModel::GridColumns] = {
    0, // SL.NO. (the vertical header)
    12, // Type of Asset.
    10, // Asset ID
    18, // Asset Name
    3,  3, 3, 3, // C I A AV
    28, // Threat
    3, // TV
    28, // Vulnerability
    3, // VV
    28, // Existing Control
    32, // Recommended practice
    28, // Control Ref.
    0, // ExistingRisk Vaule (and the title above it)
    3,  3, // MTV MVV
    0, // Modified Risk Value
    18, // Schedule Status
    16, // Responsibility
    28, // Remarks
    14, // OWNER
    7, // R_ID
};

widgets::GridShape registerShape()
{
    widgets::GridShape shape;
    shape.fixedRows = RiskRegisterModel::FixedRows;
    shape.numberColumn = true;
    shape.keyColumn = RiskRegisterModel::IdColumn;
    for (int column = 0; column < RiskRegisterModel::GridColumns; ++column) {
        widgets::GridShape::Column shown;
        shown.header = RiskRegisterModel::header(column);
        shown.upper = column == RiskRegisterModel::TitleColumn ? RiskRegisterModel::title() : QString();
        shown.widthChars = ColumnChars[column];
        shown.numeric = RiskRegisterModel::isNumeric(column);
        shape.columns.push_back(std::move(shown));
    }
    return shape;
}

} // namespace

RiskRegisterModel::RiskRegisterModel(QObject* parent) : widgets::GridModel(registerShape(), parent) { }

QString RiskRegisterModel::title()
{
    return QStringLiteral("Risk Treatment Plan");
}

QString RiskRegisterModel::header(int gridColumn)
{
    if (gridColumn < 0 || gridColumn >= GridColumns)
        return {};
    if (gridColumn == 0)
        return QStringLiteral("SL.NO.");
    return QString::fromLatin1(RegisterRow::info(ordinalOfColumn(gridColumn)).header);
}

bool RiskRegisterModel::isNumeric(int gridColumn)
{
    return gridColumn >= FixedColumns && gridColumn < GridColumns && RegisterRow::isNumber(ordinalOfColumn(gridColumn));
}

bool RiskRegisterModel::readRegister(store::ProjectDatabase* db, std::vector<GridRow>* rows)
{
    rows->clear();
    store::Recordset rs(db, QStringLiteral("select * from master "));
    if (!rs.isOpen())
        return false;
    rows->reserve(static_cast<size_t>(rs.RecordCount()));
    std::array<QString, GridColumns - FixedColumns> cells;
    for (; !rs.Eof(); rs.MoveNext()) {
        qsizetype total = 0;
        for (size_t i = 0; i < cells.size(); ++i) {
            cells[i] = rs.text(ordinalOfColumn(static_cast<int>(i) + FixedColumns));
            total += cells[i].size();
        }
        GridRow row;
        row.texts.reserve(total);
        row.ends.reserve(cells.size());
        for (const QString& cell : cells)
            row.append(cell);
        rows->push_back(std::move(row));
    }
    return true;
}

} // namespace korvane::risk
