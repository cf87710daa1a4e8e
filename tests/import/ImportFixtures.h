/*
 * Builds inputs and snapshots for the register import tests: a small xlsx workbook zipped from
 * literal XML parts, register rows filled the way the editor fills them, and plain copies of a
 * project's master and control tables. writeWorkbook puts the parts together and hands them to
 * writeZip. RiskLine::row gets every computed field from the risk model, so a row built this way
 * carries no value that differs from the model. registerByAssetId and controlMarks read a database
 * back into containers that QCOMPARE can match whole.
 */
#pragma once

#include "ProjectDatabase.h"
#include "Recordset.h"
#include "RegisterRow.h"
#include "RiskModel.h"
#include "RiskRegister.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QVariant>
#include <zip.h>

namespace korvane::test
{

// A zip of the named parts, as a workbook is one; level 0 stores them uncompressed.
inline bool writeZip(const QString& path, const QList<QPair<QString, QByteArray>>& parts, int level = 6)
{
    // Each failure below returns false after zip_discard, which gives up the archive without
    // writing it.
    int code = ZIP_ER_OK;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip)
        return false;
    for (const auto& [name, bytes] : parts) {
        // The bytes stay in parts until the zip is closed, which is when they are read.
        zip_source_t* source = zip_source_buffer(zip, bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0);
        // A null source skips zip_file_add and takes the same failure path through index -1. When
        // the add fails, the source still belongs to the caller, so it is freed here.
        const zip_int64_t index = source ? zip_file_add(zip, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            zip_source_free(source);
            zip_discard(zip);
            return false;
        }
        // Level 0 selects ZIP_CM_STORE, which keeps the bytes raw. Any other level deflates at
        // that level; writeWorkbook takes the default of 6.
        if (zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                     static_cast<zip_uint32_t>(level))
            != 0) {
            zip_discard(zip);
            return false;
        }
    }
    // zip_close is where the part bytes are read and the file is written, which is why parts must
    // outlive this call. A nonzero result is reported as false.
    return zip_close(zip) == 0;
}

// A workbook of one sheet whose <sheetData> is rowsXml, with the shared strings given.
inline bool writeWorkbook(const QString& path, const QByteArray& rowsXml, const QStringList& shared = {})
{
    // The spreadsheet namespace goes on the workbook, the shared strings and the sheet. rel is
    // needed only on the workbook, for its r:id attribute.
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    const QByteArray rel = "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    QList<QPair<QString, QByteArray>> parts;
    parts.append({ QStringLiteral("[Content_Types].xml"),
                   "<?xml version=\"1.0\"?><Types "
                   "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>" });
    // The workbook names its only sheet just through the id rId7. The relationships part maps that
    // id to worksheets/register.xml, so the id and the target must agree with the sheet part added
    // last.
    parts.append({ QStringLiteral("xl/workbook.xml"),
                   "<?xml version=\"1.0\"?><workbook " + ns + " " + rel
                       + "><sheets><sheet name=\"Register\" sheetId=\"1\" "
                         "r:id=\"rId7\"/></sheets></workbook>" });
    parts.append({ QStringLiteral("xl/_rels/workbook.xml.rels"),
                   "<?xml version=\"1.0\"?><Relationships "
                   "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId7\" "
                   "Type=\"worksheet\" Target=\"worksheets/register.xml\"/></Relationships>" });
    // The shared-strings part is written only when strings are given. Each string is HTML-escaped
    // so that &, < and > stay text, and xml:space keeps its leading and trailing spaces.
    if (!shared.isEmpty()) {
        QByteArray sst = "<?xml version=\"1.0\"?><sst " + ns + ">";
        for (const QString& s : shared)
            sst += "<si><t xml:space=\"preserve\">" + s.toHtmlEscaped().toUtf8() + "</t></si>";
        parts.append({ QStringLiteral("xl/sharedStrings.xml"), sst + "</sst>" });
    }
    parts.append({ QStringLiteral("xl/worksheets/register.xml"),
                   "<?xml version=\"1.0\"?><worksheet " + ns + "><sheetData>" + rowsXml + "</sheetData></worksheet>" });
    return writeZip(path, parts);
}

// One register row as the editor stores it: levels chosen, the asset value and both risks worked
// out by the risk model, texts as typed (empty ones empty).
struct RiskLine {
    QString type, id, name;
    int c, i, a;
    QString threat;
    int tv;
    QString vulnerability;
    int vv;
    QString existing, practice, recommended;
    int mtv, mvv;
    QString schedule, responsibility, remarks, owner;

    // values holds one entry per field from AssetType onward, in the enum's order. Levels and
    // risks go in as doubles. The asset value comes from c, i and a; the estimated risk comes from
    // it with tv and vv, and the modified risk from it with mtv and mvv.
    risk::RegisterRow row() const
    {
        using F = risk::RegisterRow::Field;
        risk::RegisterRow r;
        const int av = risk::assetValue(c, i, a);
        const QVariant values[] = { type,
                                    id,
                                    name,
                                    double(c),
                                    double(i),
                                    double(a),
                                    double(av),
                                    threat,
                                    double(tv),
                                    vulnerability,
                                    double(vv),
                                    existing,
                                    practice,
                                    recommended,
                                    double(risk::estimatedRisk(av, tv, vv)),
                                    double(mtv),
                                    double(mvv),
                                    double(risk::modifiedRisk(av, mtv, mvv)),
                                    schedule,
                                    responsibility,
                                    remarks,
                                    owner };
        // Field f reads values[f - 1], so the array lines up only when AssetType is 1; the field
        // before it is left unset.
        for (int f = F::AssetType; f < risk::RegisterRow::FieldCount; ++f)
            r.set(F(f), values[f - 1]);
        return r;
    }
};

// The register as stored, each row's fields but its identity, by asset ID.
inline QMap<QString, QVariantList> registerByAssetId(store::ProjectDatabase* db)
{
    // Takes fields 1 up to FieldCount - 1 and skips column 0, so list index k holds field k + 1.
    // The key is column 2's text. A repeated key replaces the earlier row, and a recordset that
    // fails to open gives an empty map.
    QMap<QString, QVariantList> rows;
    for (store::Recordset rs(db, QStringLiteral("select * from master")); rs.isOpen() && !rs.Eof(); rs.MoveNext()) {
        QVariantList fields;
        for (int f = 1; f < risk::RegisterRow::FieldCount; ++f)
            fields << rs.Fields(f);
        rows.insert(rs.text(2), fields);
    }
    return rows;
}

// Each control's applicability mark and remarks, in catalogue order.
inline QList<QPair<QVariant, QVariant>> controlMarks(store::ProjectDatabase* db)
{
    // Only columns 4 and 6 of each control row are kept. Callers compare the whole list, so the
    // row count and the order the query returns both matter.
    QList<QPair<QVariant, QVariant>> marks;
    for (store::Recordset rs(db, QStringLiteral("select * from control")); rs.isOpen() && !rs.Eof(); rs.MoveNext())
        marks.append({ rs.Fields(4), rs.Fields(6) });
    return marks;
}

} // namespace korvane::test
