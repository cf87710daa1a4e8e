#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace korvane::import
{

// Which field of the risk register (RegisterRow::Field) each column of a sheet holds, found by the
// column's header: the headers of Korvane's own register spreadsheet, those of the register grid,
// the columns of the register table and the usual words for them ("Likelihood", "Risk owner" ...),
// compared without regard to case, blanks or punctuation. The row identity is never imported.
class RegisterColumns
{
public:
    // No field: the column is left out.
    static constexpr int None = -1;

    // The field a header names; None when it names none.
    static int fieldFor(const QString& header);
    // The field a user names (in --map or a drop-down): any name fieldFor accepts; None for "none",
    // "-" or "ignore"; -2 when it is no field at all.
    static int fieldNamed(const QString& name);
    static constexpr int Unknown = -2;
    // The field as the register spreadsheet heads it ("Asset ID", "Threat value" ...).
    static QString title(int field);
    // The field in words inside a sentence ("the asset ID", "the threat value").
    static QString inWords(int field);
    // The headers accepted for a field, as written (the spreadsheet's first).
    static QStringList acceptedHeaders(int field);
    // The fields that can be imported, in register order.
    static QList<int> importableFields();

    // The field of each header.
    static QList<int> match(const QStringList& headers);
};

} // namespace korvane::import
