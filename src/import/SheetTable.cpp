/*
 * Converts between column numbers counted from 0 and sheet column letters, written like base 26
 * but with no zero digit, and measures a table's width as the longest of its header and rows.
 */
#include "SheetTable.h"

#include <algorithm>

namespace korvane::import
{

int SheetTable::columnCount() const
{
    qsizetype count = headers.size();
    for (const SheetRow& row : rows)
        count = std::max(count, row.cells.size());
    return static_cast<int>(count);
}

QString SheetTable::columnLetters(int column)
{
    QString letters;
    // Column 27 gives c = 28, which is 'B' with c then 1, and then 'A', so "AB".
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QLatin1Char(char('A' + (c - 1) % 26)));
    return letters;
}

int SheetTable::columnOf(const QString& letters)
{
    // A sheet has at most 16,384 columns: XFD, three letters.
    if (letters.isEmpty() || letters.size() > 3)
        return -1;
    int column = 0;
    for (const QChar c : letters) {
        const char16_t u = c.toUpper().unicode();
        if (u < u'A' || u > u'Z')
            return -1;
        // "AB" gives 1 * 26 + 2 = 28, returned as 27.
        column = column * 26 + (u - u'A' + 1);
    }
    return column - 1;
}

} // namespace korvane::import
