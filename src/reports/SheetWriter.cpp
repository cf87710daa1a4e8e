#include "SheetWriter.h"

#include "Recordset.h"
#include "RiskModel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSysInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <memory>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

namespace korvane::reports
{

namespace
{

QString cellText(const QVariant& value)
{
    return store::Recordset::textOf(value);
}

bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// A spreadsheet that opens the file takes a cell that begins with one of these for a formula (some
// skip a leading tab or carriage return before they look); an apostrophe in front keeps it text.
bool readsAsFormula(const QString& text)
{
    static const QString starts = QStringLiteral("=+-@\t\r");
    return !text.isEmpty() && starts.contains(text.front());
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

// A value as its CSV field: text that would read as a formula after an apostrophe, numbers as they are.
QByteArray csvValue(const QVariant& value)
{
    const QString text = cellText(value);
    if (!isNumber(value) && readsAsFormula(text))
        return csvField(QLatin1Char('\'') + text);
    return csvField(text);
}

bool contains(const std::vector<int>& columns, int column)
{
    return std::find(columns.begin(), columns.end(), column) != columns.end();
}

lxw_color_t colourOf(const QColor& c)
{
    return static_cast<lxw_color_t>((c.red() << 16) | (c.green() << 8) | c.blue());
}

struct WorkbookFree {
    void operator()(lxw_workbook* workbook) const { lxw_workbook_free(workbook); }
};
using WorkbookHandle = std::unique_ptr<lxw_workbook, WorkbookFree>;

// This machine as the names of temporary workbooks give it: letters, digits, dots and dashes, at
// most 32 of them.
QString hostTag()
{
    QString host = QSysInfo::machineHostName().left(32);
    for (QChar& c : host)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('.') && c != QLatin1Char('-'))
            c = QLatin1Char('-');
    return host.isEmpty() ? QStringLiteral("host") : host;
}

// Whether process pid of this machine is gone: no process has the number. One of another user is
// there (EPERM).
bool processGone(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

QString SheetWriter::temporaryTemplate(const QString& fileName, qint64 pid)
{
    // The destination's name, shortened so that the whole stays within a file name's bounds, only
    // tells a person whose it is; the rest is what an export recognises.
    return QStringLiteral(".%1.korvane-%2-%3-XXXXXX").arg(fileName.left(120), hostTag()).arg(pid);
}

void SheetWriter::removeStaleTemporaries(const QString& folder)
{
    static const QRegularExpression ours(
        QStringLiteral("^\\..*\\.korvane-([A-Za-z0-9.-]+)-([0-9]{1,10})-[A-Za-z0-9]{6}$"));
    const QDir dir(folder);
    const QString host = hostTag();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QStringList names = dir.entryList({ QStringLiteral(".*.korvane-*") },
                                            QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = ours.match(name);
        if (!match.hasMatch())
            continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        struct stat info {
        };
        // Only a file of this user, as it is (a link to something else is not one).
        if (::lstat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        const bool old = now - qint64(info.st_mtime) > StaleAfterSeconds;
        const bool writerGone = match.captured(1) == host && processGone(match.captured(2).toLongLong());
        // A removal that fails leaves the file for the next export: the export itself goes on.
        if (old || writerGone)
            ::unlink(path.constData());
    }
}

bool SheetWriter::writeCsv(const ReportSheet& sheet, const QString& path, QString* error)
{
    removeStaleTemporaries(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // The byte order mark tells a spreadsheet that the file is UTF-8; without it names with accents
    // read as the wrong characters.
    QByteArray line = "\xEF\xBB\xBF";
    auto writeLine = [&] {
        line += "\r\n";
        file.write(line);
        line.clear();
    };
    for (qsizetype c = 0; c < sheet.headers.size(); ++c) {
        if (c > 0)
            line += ',';
        line += csvValue(sheet.headers.at(c));
    }
    writeLine();
    for (const std::vector<QVariant>& row : sheet.rows) {
        for (size_t c = 0; c < row.size(); ++c) {
            if (c > 0)
                line += ',';
            line += csvValue(row[c]);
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

QString SheetWriter::cellReference(int row, int column)
{
    QString letters;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QLatin1Char(char('A' + (c - 1) % 26)));
    return letters + QString::number(row + 1);
}

QString SheetWriter::cutCellText(const QString& text)
{
    qsizetype kept = KeptCellChars;
    // A character outside the Basic Multilingual Plane is not split in two.
    if (text.at(kept - 1).isHighSurrogate())
        --kept;
    return text.left(kept) + QStringLiteral(" [truncated, %1 characters]").arg(text.size());
}

QString SheetWriter::cutCellsWarning(const QStringList& cells)
{
    constexpr qsizetype Named = 10;
    QString names = cells.mid(0, Named).join(QLatin1String(", "));
    if (cells.size() > Named)
        names += QStringLiteral(" and %1 more").arg(cells.size() - Named);
    const bool one = cells.size() == 1;
    return QStringLiteral("The spreadsheet was saved, but %1 %2 held more than the %3 characters a spreadsheet cell "
                          "can hold; %4 only the first %5 characters, marked as truncated.")
        .arg(one ? QStringLiteral("cell") : QStringLiteral("cells"), names, QString::number(MaxCellChars),
             one ? QStringLiteral("it keeps") : QStringLiteral("they keep"), QString::number(KeptCellChars));
}

QString SheetWriter::tooManyRowsReason(qsizetype rows, qsizetype maxDataRows)
{
    const QLocale english(QLocale::English);
    return QStringLiteral("the table has %1 rows, more than the %2 a spreadsheet's sheet holds below its header; "
                          "save it as CSV instead")
        .arg(english.toString(rows), english.toString(maxDataRows));
}

bool SheetWriter::writeXlsx(const ReportSheet& sheet, const QString& path, QString* error, QStringList* cutCells,
                            qsizetype maxDataRows)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const auto failed = [&fail](lxw_error result) { return fail(QString::fromUtf8(lxw_strerror(result))); };
    if (cutCells)
        cutCells->clear();
    if (qsizetype(sheet.rows.size()) > maxDataRows)
        return fail(tooManyRowsReason(qsizetype(sheet.rows.size()), maxDataRows));

    // The workbook is written beside its destination and put in its place only once it is whole.
    const QFileInfo target(path);
    removeStaleTemporaries(target.absolutePath());
    QTemporaryFile temporary(
        target.absoluteDir().filePath(temporaryTemplate(target.fileName(), QCoreApplication::applicationPid())));
    if (!temporary.open())
        return fail(temporary.errorString());
    const QByteArray temporaryPath = QFile::encodeName(temporary.fileName());
    // The library writes the file anew under this name; the temporary file removes it as it goes,
    // whether the workbook was put in place or not.
    temporary.close();

    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    const QByteArray tmpdir = QFile::encodeName(target.absolutePath());
    options.tmpdir = const_cast<char*>(tmpdir.constData());
    WorkbookHandle workbook(workbook_new_opt(temporaryPath.constData(), &options));
    if (!workbook)
        return fail(QStringLiteral("the workbook could not be started"));
    // A name the workbook could not hold is never the workbook's failure: such a sheet is "Report".
    const QByteArray sheetName
        = (ReportTemplate::sheetNameProblem(sheet.name).isEmpty() ? sheet.name : SheetWriter::sheetName()).toUtf8();
    lxw_worksheet* worksheet = workbook_add_worksheet(workbook.get(), sheetName.constData());
    if (!worksheet)
        return fail(QStringLiteral("the workbook could not be given its sheet"));

    std::vector<lxw_format*> formats;
    const auto addFormat = [&] {
        lxw_format* f = workbook_add_format(workbook.get());
        formats.push_back(f);
        return f;
    };
    lxw_format* header = addFormat();
    lxw_format* text = addFormat();
    lxw_format* high = addFormat();
    lxw_format* low = addFormat();
    if (std::find(formats.begin(), formats.end(), nullptr) != formats.end())
        return fail(QStringLiteral("the workbook's cell formats could not be made"));
    format_set_bold(header);
    format_set_bg_color(header, 0xD9E1F2);
    format_set_border(header, LXW_BORDER_THIN);
    format_set_text_wrap(header);
    format_set_align(header, LXW_ALIGN_VERTICAL_TOP);
    format_set_align(text, LXW_ALIGN_VERTICAL_TOP);
    format_set_text_wrap(text);
    // The printed register's colours, bold: a risk value before or after treatment is red above the
    // threshold and green otherwise, the same value the same colour in both columns and on paper.
    const std::pair<lxw_format*, QColor> riskFormats[]
        = { { high, risk::estimatedRiskColour(risk::RiskThreshold + 1) }, { low, QColor(0, 150, 0) } };
    for (const auto& [f, colour] : riskFormats) {
        format_set_bold(f);
        format_set_font_color(f, colourOf(colour));
        format_set_align(f, LXW_ALIGN_CENTER);
        format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
    }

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
    for (int c = 0; c < columns; ++c) {
        const lxw_error result = worksheet_set_column(worksheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                                      widths[static_cast<size_t>(c)], nullptr);
        if (result != LXW_NO_ERROR)
            return failed(result);
    }

    // A text longer than a cell holds is cut, and the cell named, rather than left out of the sheet.
    const auto writeText = [&](lxw_row_t r, int c, const QString& value, lxw_format* format) {
        const bool cut = value.size() > MaxCellChars;
        if (cut && cutCells)
            cutCells->append(cellReference(static_cast<int>(r), c));
        const QByteArray utf8 = (cut ? cutCellText(value) : value).toUtf8();
        return worksheet_write_string(worksheet, r, static_cast<lxw_col_t>(c), utf8.constData(), format);
    };
    for (int c = 0; c < columns; ++c) {
        const lxw_error result = writeText(0, c, sheet.headers.at(c), header);
        if (result != LXW_NO_ERROR)
            return failed(result);
    }
    worksheet_freeze_panes(worksheet, 1, 0);

    lxw_row_t r = 1;
    for (const std::vector<QVariant>& row : sheet.rows) {
        for (int c = 0; c < columns && c < static_cast<int>(row.size()); ++c) {
            const QVariant& v = row[static_cast<size_t>(c)];
            if (v.isNull())
                continue;
            lxw_format* format = text;
            // Only a number is a risk value: a text in a risk column ("five") is not valued, and is
            // neither above the threshold nor below it. 7.5 is above it, as it is on paper.
            if (isNumber(v) && (contains(sheet.riskColumns, c) || contains(sheet.treatedColumns, c)))
                format = v.toDouble() > risk::RiskThreshold ? high : low;
            const lxw_error result = isNumber(v)
                ? worksheet_write_number(worksheet, r, static_cast<lxw_col_t>(c), v.toDouble(), format)
                : writeText(r, c, v.toString(), format);
            if (result != LXW_NO_ERROR)
                return failed(result);
        }
        ++r;
    }
    if (columns > 0) {
        const lxw_error result = worksheet_autofilter(worksheet, 0, 0, static_cast<lxw_row_t>(sheet.rows.size()),
                                                      static_cast<lxw_col_t>(columns - 1));
        if (result != LXW_NO_ERROR)
            return failed(result);
    }

    // The library frees the workbook as it closes it, written or not.
    const lxw_error result = workbook_close(workbook.release());
    if (result != LXW_NO_ERROR)
        return failed(result);
    // Through a save file, so the workbook gets the permissions any other saved file gets.
    QFile written(QFile::decodeName(temporaryPath));
    QSaveFile file(path);
    const bool ok = written.open(QIODevice::ReadOnly) && file.open(QIODevice::WriteOnly)
        && file.write(written.readAll()) >= 0 && written.error() == QFileDevice::NoError && file.commit();
    if (!ok)
        return fail(file.error() != QFileDevice::NoError ? file.errorString() : written.errorString());
    return true;
}

} // namespace korvane::reports
