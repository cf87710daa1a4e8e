#include "RiskGrid.h"

#include "RiskRegisterModel.h"

namespace korvane::risk
{

static_assert(RiskGrid::Columns == RiskRegisterModel::GridColumns);

RiskGrid::RiskGrid(QWidget* parent) : widgets::RegisterGrid(new RiskRegisterModel, parent)
{
    setObjectName(QStringLiteral("MSFlexGrid1"));
}

void RiskGrid::addtogrid(store::ProjectDatabase* db)
{
    std::vector<RiskRegisterModel::GridRow> registerRows;
    // An empty table (or none to read) leaves the cleared grid with its number of rows.
    if (!RiskRegisterModel::readRegister(db, &registerRows) || registerRows.empty()) {
        clearToHeaders();
        return;
    }
    showRows(std::move(registerRows));
}

RiskRegisterModel* RiskGrid::registerModel() const
{
    return static_cast<RiskRegisterModel*>(gridModel());
}

} // namespace korvane::risk
