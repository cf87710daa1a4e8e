#pragma once

#include "ReportOutput.h"

namespace korvane::reports
{

// The table of a tabular report as a file: CSV as RFC 4180 (UTF-8, CRLF, fields quoted where they
// must be) or an .xlsx workbook with a bold header row, fitted column widths and risk values in the
// register's colours. A file is replaced only when it is written whole.
class SheetWriter
{
public:
    static bool writeCsv(const ReportSheet& sheet, const QString& path, QString* error);
    static bool writeXlsx(const ReportSheet& sheet, const QString& path, QString* error);
};

} // namespace korvane::reports
