#pragma once

#include "SheetTable.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace korvane::import
{

// Reads a register to import: the first sheet of an .xlsx workbook, or a CSV file (RFC 4180,
// UTF-8 with or without a byte order mark, fields separated by commas or by semicolons, whichever
// the header line uses). Every cell comes back as the text the file holds: a formula's cached value,
// a number as written, TRUE or FALSE for a truth value. A file it cannot read fully is refused with
// the reason, never read in part.
class SheetReader
{
public:
    // A sheet of more lines than this is refused.
    static constexpr int MaxRows = 100000;
    // What a workbook's parts may inflate to, counted as they inflate; also the largest CSV file.
    static constexpr qint64 MaxBytes = qint64(200) * 1024 * 1024;

    // The file at path, told apart by its first bytes: a zip is a workbook, a compound document is
    // an encrypted (or pre-2007) workbook, anything else is read as CSV. error says why it failed,
    // in words that follow the file's name.
    static std::optional<SheetTable> read(const QString& path, QString* error);
    static std::optional<SheetTable> readCsv(const QByteArray& bytes, QString* error);
    static std::optional<SheetTable> readXlsx(const QString& path, QString* error);
};

} // namespace korvane::import
