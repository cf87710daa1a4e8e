#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace korvane::import
{

// One line of a sheet as its file holds it: the number the sheet gives the line (the header is the
// first), and each cell's text from column A on. Numbers keep the text the file writes them in.
struct SheetRow {
    int line = 0;
    QStringList cells;
};

// The first sheet of a workbook, or a CSV file: the header line, then every line that holds
// anything, in order.
struct SheetTable {
    QStringList headers;
    std::vector<SheetRow> rows;

    int columnCount() const;
    // The letters of a column counted from 0: A, B, ... Z, AA ...
    static QString columnLetters(int column);
    // The column of letters such as "C" or "AB"; -1 when they are no column.
    static int columnOf(const QString& letters);
};

} // namespace korvane::import
