/*
 * Reads a sheet file into a SheetTable: a header and the numbered rows below it. read peeks at the
 * first bytes. A zip goes to readXlsx, a compound document is refused, a file named .xlsx or .xlsm
 * that is no zip is refused, and anything else up to MaxBytes is parsed by readCsv. readXlsx works
 * through WorkbookParts, which counts the inflated bytes of every part against one budget; it
 * finds the first sheet through the workbook and its relationships, reads the shared strings if
 * present, then the cells. Both paths drop lines with no non-blank cell, keep each line's number,
 * and let tableOf make the first kept line the header.
 */
#include "SheetReader.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <memory>
#include <zip.h>

namespace korvane::import
{

namespace
{

// The first bytes of a zip (an .xlsx workbook) and of an OLE compound document: what Excel writes
// for a workbook protected by a password, and for a workbook of Excel 97-2003.
const QByteArray ZipMagic = QByteArrayLiteral("PK\x03\x04");
const QByteArray CompoundMagic = QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");

QString encryptedReason()
{
    return QStringLiteral("it is an encrypted workbook (or one of Excel 97-2003); save it as an .xlsx workbook "
                          "without a password and import that");
}

QString tooLargeReason()
{
    // MiB by integer division, so the figure is rounded down.
    return QStringLiteral("its contents would expand past %1 MiB").arg(SheetReader::MaxBytes / (1024 * 1024));
}

QString tooManyRowsReason()
{
    // The English locale groups the digits, e.g. 100000 as "100,000".
    return QStringLiteral("the sheet has more than %1 rows")
        .arg(QLocale(QLocale::English).toString(SheetReader::MaxRows));
}

// error may be null; the return is always false, so callers can write "return fail(...)".
bool fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

// The header is the first line that holds anything; the lines after it are the rows.
SheetTable tableOf(std::vector<SheetRow>&& lines)
{
    // No lines gives a table without headers or rows. The header line's number is dropped, while
    // each row keeps its own.
    SheetTable table;
    if (lines.empty())
        return table;
    table.headers = std::move(lines.front().cells);
    table.rows.reserve(lines.size() - 1);
    for (size_t i = 1; i < lines.size(); ++i)
        table.rows.push_back(std::move(lines[i]));
    return table;
}

// Cells holding only whitespace count as empty.
bool holdsAnything(const QStringList& cells)
{
    for (const QString& cell : cells) {
        if (!cell.trimmed().isEmpty())
            return true;
    }
    return false;
}

// ---- CSV -----------------------------------------------------------------------------------------

// The separator the header line uses: a semicolon when it has more of them than commas outside
// quotes, a comma otherwise.
QChar separatorOf(const QString& text)
{
    // Only the first record is counted, and a line break inside quotes does not end it. "a;b,c;d"
    // has two semicolons and one comma, so ';'; a tie, none at all included, gives ','.
    int commas = 0;
    int semicolons = 0;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && (c == QLatin1Char('\n') || c == QLatin1Char('\r')))
            break;
        else if (!quoted && c == QLatin1Char(','))
            ++commas;
        else if (!quoted && c == QLatin1Char(';'))
            ++semicolons;
    }
    return semicolons > commas ? QLatin1Char(';') : QLatin1Char(',');
}

// Korvane's own CSV puts an apostrophe before a text that a spreadsheet would take for a formula
// (as spreadsheets themselves mark such text); the text is what follows it.
QString withoutFormulaMark(const QString& field)
{
    // "'=SUM(A1)" becomes "=SUM(A1)"; "'abc" and a lone "'" stay as they are. Every field passes
    // through here, quoted ones included.
    static const QString starts = QStringLiteral("=+-@\t\r");
    if (field.size() > 1 && field.front() == QLatin1Char('\'') && starts.contains(field.at(1)))
        return field.mid(1);
    return field;
}

} // namespace

std::optional<SheetTable> SheetReader::readCsv(const QByteArray& bytes, QString* error)
{
    // The size limits apply to the raw bytes, before decoding.
    if (bytes.isEmpty()) {
        fail(error, QStringLiteral("the file is empty"));
        return std::nullopt;
    }
    if (bytes.size() > MaxBytes) {
        fail(error, QStringLiteral("it is larger than %1 MiB").arg(MaxBytes / (1024 * 1024)));
        return std::nullopt;
    }
    QByteArrayView data(bytes);
    if (data.startsWith("\xEF\xBB\xBF"))
        data = data.sliced(3);
    const QString notText = QStringLiteral("it is not a spreadsheet: neither an .xlsx workbook nor CSV text in UTF-8");
    // A NUL byte anywhere makes the data count as not text.
    if (data.contains('\0')) {
        fail(error, notText);
        return std::nullopt;
    }
    // Any invalid UTF-8 sequence sets hasError, and the file is refused as a whole.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(data);
    if (decoder.hasError()) {
        fail(error, notText);
        return std::nullopt;
    }

    // One separator holds for the whole file, taken from its first record.
    const QChar separator = separatorOf(text);
    std::vector<SheetRow> lines;
    SheetRow record;
    QString field;
    bool quoted = false; // inside a quoted field
    bool wasQuoted = false; // the field began with a quote
    // Numbers every record from 1, blank ones included, so a row keeps its record number even
    // after blank records are dropped; a quoted line break does not start a new record.
    int recordNumber = 1;
    // The record where the open quote began, so the error can name it.
    int quoteOpenedIn = 0;
    const auto endField = [&] {
        record.cells << withoutFormulaMark(field);
        field.clear();
        wasQuoted = false;
    };
    // Blank records are dropped but still numbered.
    const auto endRecord = [&] {
        endField();
        if (holdsAnything(record.cells)) {
            record.line = recordNumber;
            lines.push_back(std::move(record));
        }
        record = SheetRow{};
        ++recordNumber;
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        // Inside quotes, a doubled quote is one quote and a lone quote closes the field;
        // separators and line breaks are kept as text. Characters after the closing quote join the
        // field: "ab"c gives abc.
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    field += QLatin1Char('"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        // A quote opens quoting only at the start of a field; elsewhere it is kept as text, so
        // ab"c stays ab"c.
        if (c == QLatin1Char('"') && field.isEmpty() && !wasQuoted) {
            quoted = true;
            wasQuoted = true;
            quoteOpenedIn = recordNumber;
        } else if (c == separator) {
            endField();
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // CR LF counts as one line break; a lone CR or LF also ends the record.
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            endRecord();
            // recordNumber is now one past the records ended, so this stops as soon as more than
            // MaxRows records, the header and blank ones included, have ended, without reading
            // further.
            if (recordNumber > MaxRows + 1) {
                fail(error, tooManyRowsReason());
                return std::nullopt;
            }
        } else {
            field += c;
        }
    }
    if (quoted) {
        fail(error, QStringLiteral("a quoted field that begins in row %1 never ends").arg(quoteOpenedIn));
        return std::nullopt;
    }
    // The last line needs no line break after it.
    if (!field.isEmpty() || !record.cells.isEmpty() || wasQuoted)
        endRecord();
    // The same count as above, for a last record without a line break.
    if (recordNumber - 1 > MaxRows) {
        fail(error, tooManyRowsReason());
        return std::nullopt;
    }
    return tableOf(std::move(lines));
}

namespace
{

// ---- Workbook ------------------------------------------------------------------------------------

struct ZipDiscard {
    // zip_discard closes the archive without writing changes back; it is opened read-only here.
    void operator()(zip_t* zip) const { zip_discard(zip); }
};
struct ZipFileClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Turns a code from zip_open into its libzip message; the zip_error_t is set up and finalised
// around the lookup.
QString zipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// The parts of one workbook, inflated within one budget of bytes for them all together.
class WorkbookParts
{
public:
    // m_inflated is shared by every read of this object, so the byte budget covers all parts of
    // the workbook together.
    explicit WorkbookParts(const QString& path) : m_path(path) { }

    bool open(QString* error)
    {
        int code = ZIP_ER_OK;
        // The path is encoded as the local file system expects; a failure leaves m_zip null and
        // its code explains why.
        m_zip.reset(zip_open(QFile::encodeName(m_path).constData(), ZIP_RDONLY, &code));
        if (m_zip)
            return true;
        return fail(error, QStringLiteral("it is not a workbook that can be read (%1)").arg(zipErrorText(code)));
    }

    // The inflated part; false with the reason when it cannot be read whole. A part that is not in
    // the workbook sets missing (when given) and gives no reason.
    bool read(const QString& name, QByteArray* out, QString* error, bool* missing = nullptr)
    {
        out->clear();
        if (missing)
            *missing = false;
        // Part names are matched without regard to case.
        const zip_int64_t index = zip_name_locate(m_zip.get(), name.toUtf8().constData(), ZIP_FL_NOCASE);
        if (index < 0) {
            if (missing) {
                *missing = true;
                return false;
            }
            return fail(error, QStringLiteral("it is not a workbook: it has no %1").arg(name));
        }
        zip_stat_t stat;
        zip_stat_init(&stat);
        // A part whose stat reports an encryption method other than none is refused as an
        // encrypted workbook; if stat fails, reading simply goes on.
        if (zip_stat_index(m_zip.get(), static_cast<zip_uint64_t>(index), 0, &stat) == 0
            && (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
            return fail(error, encryptedReason());
        const std::unique_ptr<zip_file_t, ZipFileClose> file(
            zip_fopen_index(m_zip.get(), static_cast<zip_uint64_t>(index), 0));
        if (!file)
            return fail(error,
                        QStringLiteral("its part %1 cannot be read (%2)")
                            .arg(name, QString::fromUtf8(zip_strerror(m_zip.get()))));
        // The part is inflated in 64 KiB chunks on the stack.
        char buffer[64 * 1024];
        for (;;) {
            const zip_int64_t got = zip_fread(file.get(), buffer, sizeof buffer);
            if (got < 0)
                return fail(error,
                            QStringLiteral("its part %1 is damaged (%2)")
                                .arg(name, QString::fromUtf8(zip_file_strerror(file.get()))));
            if (got == 0)
                break;
            // The sizes a zip declares are not trusted: the bytes are counted as they inflate.
            m_inflated += got;
            // Checked before appending, so a part past the budget fails with the part only partly
            // in out.
            if (m_inflated > SheetReader::MaxBytes)
                return fail(error, tooLargeReason());
            out->append(buffer, static_cast<qsizetype>(got));
        }
        return true;
    }

private:
    QString m_path;
    std::unique_ptr<zip_t, ZipDiscard> m_zip;
    qint64 m_inflated = 0;
};

// Office XML writes a character that XML cannot hold as _xHHHH_ (and a literal "_x" as _x005F_x).
QString unescapeOfficeText(const QString& text)
{
    // Text without "_x" is returned unchanged, without copying.
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An escape needs seven characters: "_x", four hex digits and "_". "_x005F_x" gives '_'
        // followed by a literal 'x', so "_x"; text like "_xZZZZ_" stays as written.
        if (text.at(i) == QLatin1Char('_') && i + 6 < text.size() && text.at(i + 1) == QLatin1Char('x')
            && text.at(i + 6) == QLatin1Char('_')) {
            bool ok = false;
            // Four hex digits are at most 0xFFFF, so the code fits one UTF-16 unit.
            const uint code = QStringView(text).sliced(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out += QChar(char16_t(code));
                i += 6;
                continue;
            }
        }
        out += text.at(i);
    }
    return out;
}

// The text of a string item (<si> or <is>): its <t> elements, those of its runs included, but not
// the phonetic hints (<rPh>). The reader stands on the item's start and ends on its end.
QString itemText(QXmlStreamReader& xml)
{
    QString text;
    const QString item = xml.name().toString();
    // A depth counter, so <t> elements anywhere inside an <rPh>, nested or not, are skipped.
    int phonetic = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (xml.name() == QLatin1String("t") && phonetic == 0)
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("rPh"))
                --phonetic;
            else if (xml.name() == item)
                break;
        }
    }
    // Escapes are undone after the runs are joined, so an escape split across two runs is still
    // recognised.
    return unescapeOfficeText(text);
}

bool readSharedStrings(const QByteArray& xmlText, QStringList* strings, QString* error)
{
    QXmlStreamReader xml(xmlText);
    while (!xml.atEnd()) {
        xml.readNext();
        // Appended in document order, so the i-th <si> is the shared string that index i refers to
        // in a cell.
        if (xml.isStartElement() && xml.name() == QLatin1String("si"))
            strings->append(itemText(xml));
    }
    if (xml.hasError())
        return fail(error, QStringLiteral("its shared strings are damaged (%1)").arg(xml.errorString()));
    return true;
}

QString attribute(const QXmlStreamReader& xml, const char* name)
{
    return xml.attributes().value(QLatin1String(name)).toString();
}

// The path of the workbook's first sheet, from the workbook and its relationships; the usual name
// when the workbook does not say.
bool firstSheetPath(WorkbookParts& parts, QString* path, QString* error)
{
    // The workbook part is required: unlike the relationships part below, it is read without a
    // missing flag, so its absence is an error.
    QByteArray workbook;
    if (!parts.read(QStringLiteral("xl/workbook.xml"), &workbook, error))
        return false;
    QString relation;
    {
        QXmlStreamReader xml(workbook);
        // Only the first <sheet> is looked at; its attribute with the local name "id" is taken
        // whatever its namespace. Without one, the loop ends and the default path is used.
        while (!xml.atEnd() && relation.isEmpty()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("sheet")) {
                for (const QXmlStreamAttribute& a : xml.attributes()) {
                    if (a.name() == QLatin1String("id"))
                        relation = a.value().toString();
                }
                if (relation.isEmpty())
                    break;
            }
        }
        if (xml.hasError())
            return fail(error, QStringLiteral("its workbook part is damaged (%1)").arg(xml.errorString()));
    }
    *path = QStringLiteral("xl/worksheets/sheet1.xml");
    if (relation.isEmpty())
        return true;
    QByteArray rels;
    bool missing = false;
    // A missing relationships part keeps the default path and succeeds; any other read failure
    // returns false with its reason.
    if (!parts.read(QStringLiteral("xl/_rels/workbook.xml.rels"), &rels, error, &missing))
        return missing;
    QXmlStreamReader xml(rels);
    while (!xml.atEnd()) {
        xml.readNext();
        // A target is taken relative to xl/ unless it begins with '/', which names it from the
        // package root: "worksheets/s2.xml" gives "xl/worksheets/s2.xml", and
        // "/xl/worksheets/s2.xml" gives "xl/worksheets/s2.xml".
        if (xml.isStartElement() && xml.name() == QLatin1String("Relationship") && attribute(xml, "Id") == relation) {
            const QString target = attribute(xml, "Target");
            *path = target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
            return true;
        }
    }
    if (xml.hasError())
        return fail(error, QStringLiteral("its relationships are damaged (%1)").arg(xml.errorString()));
    // No matching relationship keeps the default path.
    return true;
}

// The column of a cell reference such as "C7"; -1 when it has none.
int columnOfReference(const QString& reference)
{
    // Only the leading letters are passed on: "AB12" gives "AB".
    qsizetype letters = 0;
    while (letters < reference.size() && reference.at(letters).isLetter())
        ++letters;
    return SheetTable::columnOf(reference.left(letters));
}

bool readSheet(const QByteArray& xmlText, const QStringList& shared, std::vector<SheetRow>* lines, QString* error)
{
    QXmlStreamReader xml(xmlText);
    SheetRow row;
    bool inRow = false;
    int lastLine = 0;
    int nextColumn = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        // A row is kept at its end only if a cell holds something; cells outside any <row> are
        // ignored through inRow.
        if (xml.isEndElement() && xml.name() == QLatin1String("row")) {
            if (holdsAnything(row.cells))
                lines->push_back(std::move(row));
            row = SheetRow{};
            inRow = false;
            continue;
        }
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("row")) {
            bool ok = false;
            const int number = attribute(xml, "r").toInt(&ok);
            row = SheetRow{};
            row.line = ok && number > 0 ? number : lastLine + 1;
            lastLine = row.line;
            if (row.line > SheetReader::MaxRows)
                return fail(error, tooManyRowsReason());
            inRow = true;
            nextColumn = 0;
            continue;
        }
        if (xml.name() != QLatin1String("c") || !inRow)
            continue;
        const QString reference = attribute(xml, "r");
        // A cell without r goes right after the previous cell of its row, the first one in column
        // 0.
        int column = reference.isEmpty() ? nextColumn : columnOfReference(reference);
        if (column < 0)
            return fail(error,
                        QStringLiteral("the sheet has a cell of a reference that is no cell (%1)").arg(reference));
        nextColumn = column + 1;
        const QString type = attribute(xml, "t");
        const QString cellName = SheetTable::columnLetters(column) + QString::number(row.line);
        QString value;
        QString inlineText;
        bool hasValue = false;
        bool hasFormula = false;
        // Reads the cell's children up to </c>: <v> holds the value, <f> the formula (skipped),
        // and <is> the inline string.
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isEndElement() && xml.name() == QLatin1String("c"))
                break;
            if (!xml.isStartElement())
                continue;
            if (xml.name() == QLatin1String("v")) {
                value = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                hasValue = true;
            } else if (xml.name() == QLatin1String("f")) {
                hasFormula = true;
                xml.skipCurrentElement();
            } else if (xml.name() == QLatin1String("is")) {
                inlineText = itemText(xml);
                hasValue = true;
            }
        }
        // A formula without a stored value fails the whole sheet, since there is no value to
        // import.
        if (hasFormula && !hasValue)
            return fail(error,
                        QStringLiteral("cell %1 holds a formula without a stored value; open the file in a "
                                       "spreadsheet program, save it and import it again")
                            .arg(cellName));
        QString text;
        // For "s" the value is an index into the shared strings; a shared-string cell without <v>
        // stays empty.
        if (type == QLatin1String("s")) {
            bool ok = false;
            const int index = value.trimmed().toInt(&ok);
            if (hasValue) {
                if (!ok || index < 0 || index >= shared.size())
                    return fail(error,
                                QStringLiteral("cell %1 names a shared string the workbook lacks").arg(cellName));
                text = shared.at(index);
            }
        } else if (type == QLatin1String("inlineStr")) {
            text = inlineText;
        } else if (type == QLatin1String("b")) {
            // "1" gives TRUE; any other stored value gives FALSE.
            if (hasValue)
                text = value.trimmed() == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        } else if (type == QLatin1String("str")) {
            text = unescapeOfficeText(value);
        } else {
            text = value; // a number, an error value or a date, as the file writes it
        }
        // The row is padded with empty cells up to the column, so gaps keep their positions; a
        // later cell for the same column overwrites the earlier one.
        if (row.cells.size() <= column)
            row.cells.resize(column + 1);
        row.cells[column] = text;
    }
    if (xml.hasError())
        return fail(error, QStringLiteral("its sheet is damaged (%1)").arg(xml.errorString()));
    return true;
}

} // namespace

// Reads in a fixed order: open the zip, find the sheet path, read the optional shared strings,
// then the sheet. All reads share one inflation budget.
std::optional<SheetTable> SheetReader::readXlsx(const QString& path, QString* error)
{
    WorkbookParts parts(path);
    if (!parts.open(error))
        return std::nullopt;
    QString sheetPath;
    if (!firstSheetPath(parts, &sheetPath, error))
        return std::nullopt;
    QStringList shared;
    QByteArray bytes;
    bool missing = false;
    // Without a shared strings part, the list stays empty, and any "s" cell then fails in
    // readSheet; any other failure to read the part stops the import.
    if (parts.read(QStringLiteral("xl/sharedStrings.xml"), &bytes, error, &missing)) {
        if (!readSharedStrings(bytes, &shared, error))
            return std::nullopt;
    } else if (!missing) {
        return std::nullopt;
    }
    // The sheet part itself is required.
    if (!parts.read(sheetPath, &bytes, error))
        return std::nullopt;
    std::vector<SheetRow> lines;
    if (!readSheet(bytes, shared, &lines, error))
        return std::nullopt;
    return tableOf(std::move(lines));
}

std::optional<SheetTable> SheetReader::read(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, file.errorString());
        return std::nullopt;
    }
    // peek leaves the read position alone; eight bytes cover the longer of the two signatures.
    const QByteArray head = file.peek(8);
    if (head.startsWith(ZipMagic)) {
        // Closed here because libzip opens the file again by path.
        file.close();
        return readXlsx(path, error);
    }
    if (head.startsWith(CompoundMagic)) {
        fail(error, encryptedReason());
        return std::nullopt;
    }
    const QString suffix = QFileInfo(path).suffix().toLower();
    // Tested after the signatures, so a file named .xlsx that is no zip is refused instead of
    // being parsed as CSV.
    if (suffix == QLatin1String("xlsx") || suffix == QLatin1String("xlsm")) {
        fail(error,
             file.size() == 0 ? QStringLiteral("the file is empty")
                              : QStringLiteral("it is not a spreadsheet: it is no .xlsx workbook"));
        return std::nullopt;
    }
    // The size is checked before readAll, so an oversized file is never loaded.
    if (file.size() > MaxBytes) {
        fail(error, QStringLiteral("it is larger than %1 MiB").arg(MaxBytes / (1024 * 1024)));
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        fail(error, file.errorString());
        return std::nullopt;
    }
    return readCsv(bytes, error);
}

} // namespace korvane::import
