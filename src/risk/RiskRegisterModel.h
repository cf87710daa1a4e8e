#pragma once

#include "GridModel.h"

#include <QString>
#include <vector>

namespace korvane::store
{
class ProjectDatabase;
}

namespace korvane::risk
{

// The contents of the risk register grid: a register grid of the risk register's shape.
//
// The grid numbers its rows and columns as the register does: rows 0 and 1 are the title and header
// rows, register rows start at row 2 and empty rows follow them; column 0 is the running number,
// columns 1..22 master ordinals 1..22 and column 23 the row identity (the record key). Grid columns
// 1..23 are model columns 0..22.
class RiskRegisterModel : public widgets::GridModel
{
    Q_OBJECT
public:
    static constexpr int GridColumns = 24;
    static constexpr int FixedRows = 2;
    static constexpr int FixedColumns = 1;
    static constexpr int StartRows = 3;
    static constexpr int TitleRow = 0;
    static constexpr int HeaderRow = 1;
    static constexpr int TitleColumn = 15;
    static constexpr int IdColumn = 23;

    // One register row: the texts of grid columns 1..23 one after another.
    using GridRow = widgets::GridModel::Row;

    explicit RiskRegisterModel(QObject* parent = nullptr);

    static QString title();
    static QString header(int gridColumn);
    // Whether a grid column holds a number (levels, risk values, the row identity).
    static bool isNumeric(int gridColumn);

    // Reads the rows of "select * from master " in table order. False when the set does not open.
    static bool readRegister(store::ProjectDatabase* db, std::vector<GridRow>* rows);
};

} // namespace korvane::risk
