#include "SheetWriter.h"

#include "Recordset.h"
#include "RiskModel.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <algorithm>
#include <cstring>
#include <xlsxwriter.h>

namespace korvane::reports
{

namespace
{

QString cellText(const QVariant& value)
{
    return store::Recordset::textOf(value);
}

QByteArray csvField(const QString& text)
{
    QByteArray field = text.toUtf8();
    if (field.contains(',') || field.contains('"') || field.contains('\r') || field.contains('\n')) {
        field.replace("\"", "\"\"");
        field = '"' + field + '"';
    }
    return field;
}

bool contains(const std::vector<int>& columns, int column)
{
    return std::find(columns.begin(), columns.end(), column) != columns.end();
}

lxw_color_t colourOf(const QColor& c)
{
    return static_cast<lxw_color_t>((c.red() << 16) | (c.green() << 8) | c.blue());
}

} // namespace

bool SheetWriter::writeCsv(const ReportSheet& sheet, const QString& path, QString* error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QByteArray line;
    auto writeLine = [&] {
        line += "\r\n";
        file.write(line);
        line.clear();
    };
    for (qsizetype c = 0; c < sheet.headers.size(); ++c) {
        if (c > 0)
            line += ',';
        line += csvField(sheet.headers.at(c));
    }
    writeLine();
    for (const std::vector<QVariant>& row : sheet.rows) {
        for (size_t c = 0; c < row.size(); ++c) {
            if (c > 0)
                line += ',';
            line += csvField(cellText(row[c]));
        }
        writeLine();
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool SheetWriter::writeXlsx(const ReportSheet& sheet, const QString& path, QString* error)
{
    // The workbook is written beside its destination and put in its place only once it is whole.
    const QFileInfo target(path);
    QTemporaryFile temporary(target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    if (!temporary.open()) {
        if (error)
            *error = temporary.errorString();
        return false;
    }
    const QByteArray temporaryPath = QFile::encodeName(temporary.fileName());
    temporary.close();

    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    const QByteArray tmpdir = QFile::encodeName(target.absolutePath());
    options.tmpdir = const_cast<char*>(tmpdir.constData());
    lxw_workbook* workbook = workbook_new_opt(temporaryPath.constData(), &options);
    if (!workbook) {
        if (error)
            *error = QStringLiteral("the workbook could not be started");
        return false;
    }
    QByteArray sheetName = sheet.name.left(31).toUtf8();
    for (char& ch : sheetName)
        if (std::strchr("[]:*?/\\", ch))
            ch = ' ';
    lxw_worksheet* worksheet = workbook_add_worksheet(workbook, sheetName.isEmpty() ? nullptr : sheetName.constData());

    lxw_format* header = workbook_add_format(workbook);
    format_set_bold(header);
    format_set_bg_color(header, 0xD9E1F2);
    format_set_border(header, LXW_BORDER_THIN);
    format_set_text_wrap(header);
    format_set_align(header, LXW_ALIGN_VERTICAL_TOP);
    lxw_format* text = workbook_add_format(workbook);
    format_set_align(text, LXW_ALIGN_VERTICAL_TOP);
    format_set_text_wrap(text);
    // The register's colours: estimated risk red above the threshold and green otherwise, modified
    // risk in dark green; bold as on screen.
    auto riskFormat = [&](const QColor& colour) {
        lxw_format* f = workbook_add_format(workbook);
        format_set_bold(f);
        format_set_font_color(f, colourOf(colour));
        format_set_align(f, LXW_ALIGN_CENTER);
        format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
        return f;
    };
    lxw_format* high = riskFormat(risk::estimatedRiskColour(risk::RiskThreshold + 1));
    lxw_format* low = riskFormat(QColor(0, 150, 0));
    lxw_format* treated = riskFormat(risk::modifiedRiskColour());

    // Column widths from the longest line in each column, within reason.
    const int columns = static_cast<int>(sheet.headers.size());
    std::vector<int> widths(static_cast<size_t>(columns), 6);
    auto widen = [&](int c, const QString& value) {
        int longest = 0;
        for (const QStringView line : QStringView(value).split(QLatin1Char('\n')))
            longest = std::max(longest, static_cast<int>(line.size()));
        widths[static_cast<size_t>(c)] = std::max(widths[static_cast<size_t>(c)], std::min(longest + 2, 60));
    };
    for (int c = 0; c < columns; ++c)
        widen(c, sheet.headers.at(c));
    for (const std::vector<QVariant>& row : sheet.rows)
        for (int c = 0; c < columns && c < static_cast<int>(row.size()); ++c)
            if (row[static_cast<size_t>(c)].typeId() == QMetaType::QString)
                widen(c, row[static_cast<size_t>(c)].toString());
            else
                widen(c, cellText(row[static_cast<size_t>(c)]));
    for (int c = 0; c < columns; ++c)
        worksheet_set_column(worksheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                             widths[static_cast<size_t>(c)], nullptr);

    for (int c = 0; c < columns; ++c)
        worksheet_write_string(worksheet, 0, static_cast<lxw_col_t>(c), sheet.headers.at(c).toUtf8().constData(),
                               header);
    worksheet_freeze_panes(worksheet, 1, 0);

    lxw_row_t r = 1;
    for (const std::vector<QVariant>& row : sheet.rows) {
        for (int c = 0; c < columns && c < static_cast<int>(row.size()); ++c) {
            const QVariant& v = row[static_cast<size_t>(c)];
            const auto col = static_cast<lxw_col_t>(c);
            lxw_format* format = text;
            if (contains(sheet.riskColumns, c) && !v.isNull())
                format = risk::needsControl(static_cast<int>(v.toDouble())) ? high : low;
            else if (contains(sheet.treatedColumns, c) && !v.isNull())
                format = treated;
            if (v.isNull())
                continue;
            if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Double)
                worksheet_write_number(worksheet, r, col, v.toDouble(), format);
            else
                worksheet_write_string(worksheet, r, col, v.toString().toUtf8().constData(), format);
        }
        ++r;
    }
    if (columns > 0)
        worksheet_autofilter(worksheet, 0, 0, static_cast<lxw_row_t>(sheet.rows.size()),
                             static_cast<lxw_col_t>(columns - 1));

    const lxw_error result = workbook_close(workbook);
    if (result != LXW_NO_ERROR) {
        QFile::remove(QFile::decodeName(temporaryPath));
        if (error)
            *error = QString::fromUtf8(lxw_strerror(result));
        return false;
    }
    // Through a save file, so the workbook gets the permissions any other saved file gets.
    QFile written(QFile::decodeName(temporaryPath));
    QSaveFile file(path);
    const bool ok = written.open(QIODevice::ReadOnly) && file.open(QIODevice::WriteOnly)
        && file.write(written.readAll()) >= 0 && written.error() == QFileDevice::NoError && file.commit();
    const QString why = file.error() != QFileDevice::NoError ? file.errorString() : written.errorString();
    written.remove();
    if (!ok) {
        if (error)
            *error = why;
        return false;
    }
    return true;
}

} // namespace korvane::reports
