#pragma once

#include "RegisterGrid.h"

namespace korvane::store
{
class ProjectDatabase;
}

namespace korvane::risk
{

class RiskRegisterModel;

// The risk register grid: the rows of master, one grid row each, read-only. Rows and columns are
// addressed as the register numbers them: row 0 the title row ("Risk Treatment Plan" in column 15),
// row 1 the header row, register rows from row 2, one empty row below the last; column 0 the running
// number (grid row - 2), columns 1..22 master ordinals 1..22, column 23 the row identity (R_ID).
// The two fixed rows and the fixed column stay in view while the register scrolls.
class RiskGrid : public widgets::RegisterGrid
{
    Q_OBJECT
public:
    explicit RiskGrid(QWidget* parent = nullptr);

    static constexpr int Columns = 24;

    // addtogrid: clearToHeaders, then the register rows of "select * from master " in table order; on an
    // empty table the grid keeps its number of rows. The current cell and the pick survive a rebuild
    // (the same grid row and column), but no cellEntered is emitted for it.
    void addtogrid(store::ProjectDatabase* db);

    // The R_ID of the current row (64-bit; 0 when its column 23 is empty).
    qint64 pickedRowId() const { return pickedKey(); }

    RiskRegisterModel* registerModel() const;
};

} // namespace korvane::risk
