#pragma once

#include "ReportOutput.h"
#include "ReportTemplate.h"

#include <QStringList>

namespace korvane::reports
{

// The table of a tabular report as a file: CSV as RFC 4180 (UTF-8 with a byte order mark, CRLF,
// fields quoted where they must be) or an .xlsx workbook with a bold header row, fitted column widths
// and risk values in the register's colours. A file is replaced only when it is written whole.
//
// A text cell that a spreadsheet would take for a formula (it starts with =, +, -, @, a tab or a
// carriage return) is written to CSV after an apostrophe, so that it stays text; numbers stay
// numbers. The workbook's one sheet has the sheet's name, which the template gives (never its title,
// which may hold what a sheet name must not); a sheet without a name a workbook can hold is "Report".
class SheetWriter
{
public:
    static constexpr int MaxCellChars = 32767; // the most a workbook cell holds
    static constexpr int KeptCellChars = 32000; // what an over-long cell keeps, before its note
    // The most rows a workbook's sheet holds below its header row: 1,048,576 in all.
    static constexpr qsizetype MaxDataRows = 1048575;

    static bool writeCsv(const ReportSheet& sheet, const QString& path, QString* error);
    // A cell longer than MaxCellChars is written as its first KeptCellChars characters and a note of
    // its full length; cutCells, when given, gets the reference of each such cell ("C12"). A sheet of
    // more than maxDataRows rows is refused (tooManyRowsReason) and nothing is written: a workbook
    // without its last rows would pass for the whole table.
    static bool writeXlsx(const ReportSheet& sheet, const QString& path, QString* error,
                          QStringList* cutCells = nullptr, qsizetype maxDataRows = MaxDataRows);
    static QString tooManyRowsReason(qsizetype rows, qsizetype maxDataRows);

    // The name of a sheet that has none a workbook can hold.
    static QString sheetName() { return ReportTemplate::DefaultSheetName; }
    // The text an over-long cell is written as.
    static QString cutCellText(const QString& text);
    // What the user is told of the cells that were cut: the first few by name, and how many more.
    static QString cutCellsWarning(const QStringList& cells);
    // "A1" for row 0, column 0.
    static QString cellReference(int row, int column);

    // A workbook is made in a temporary file beside its destination, named by temporaryTemplate
    // (".NAME.korvane-HOST-PID-XXXXXX": the file's name, the machine and process that write it, six
    // letters or digits for QTemporaryFile to fill in). A process killed while it writes one leaves
    // it behind; each export to a folder first removes those of its files left there by an export
    // whose process has gone, or made more than StaleAfterSeconds ago. A file of another program, of
    // another user, or of a process that may still be writing it, is left alone.
    static constexpr qint64 StaleAfterSeconds = 24 * 60 * 60;
    static QString temporaryTemplate(const QString& fileName, qint64 pid);
    static void removeStaleTemporaries(const QString& folder);
};

} // namespace korvane::reports
