#pragma once

#include "GridModel.h"

#include <vector>

namespace korvane::store
{
class ProjectDatabase;
}

namespace korvane::trace
{

// The contents of the traceability register's grid: one header row, then one row per trace record
// in the order the table gives them, and one empty row. Grid column 0 (hidden) holds the record key,
// columns 1..12 the record's fields in the register's order (the document first, then the clause and
// control it serves), column 13 the running number 1, 2, 3 ...
class TraceRegisterModel : public widgets::GridModel
{
    Q_OBJECT
public:
    static constexpr int Columns = 14;
    static constexpr int KeyColumn = 0;
    static constexpr int DocumentColumn = 1;
    static constexpr int NumberColumn = 13;

    explicit TraceRegisterModel(QObject* parent = nullptr);

    static widgets::GridShape gridShape();
    static QString header(int column);
    // The trace ordinal a grid column shows; -1 for the running number.
    static int ordinalOf(int column);

    // Reads the rows of "select * from trace " in table order, numbered from 1. False when the set
    // does not open.
    static bool readRows(store::ProjectDatabase* db, std::vector<Row>* rows);
};

} // namespace korvane::trace
