/*
 * Reads a report template file into a ReportTemplate and checks it before any run. load guards the
 * file itself, then parse decodes it as UTF-8 and walks its lines once with a section state:
 * [report] gives key = value settings, each [query ...] collects SQL lines, and [body] ends the
 * walk, so the rest of the file is the body. After the walk, parse checks each query's parameters
 * against its parent and the sheet settings. readBodyTags then bounds the body's section nesting
 * and enclosed text, and builds a copy with line marks, before the mustache library compiles the
 * body to find its syntax faults.
 */
#include "ReportTemplate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <cctype>
#include <kainjow/mustache.hpp>
#include <string_view>

namespace korvane::reports
{

bool isOnlySqlComments(QByteArrayView sql)
{
    const std::string_view text(sql.data(), size_t(sql.size()));
    size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == ';' || std::isspace(static_cast<unsigned char>(c))) {
            ++at;
        } else if (text.substr(at, 2) == "--") {
            const size_t end = text.find('\n', at);
            at = end == std::string_view::npos ? text.size() : end + 1;
        } else if (text.substr(at, 2) == "/*") {
            const size_t end = text.find("*/", at + 2);
            at = end == std::string_view::npos ? text.size() : end + 2;
        } else {
            return false;
        }
    }
    return true;
}

QString ReportError::message() const
{
    const QString name = QFileInfo(file).fileName();
    if (line > 0)
        return QStringLiteral("%1, line %2: %3").arg(name).arg(line).arg(reason);
    return QStringLiteral("%1: %2").arg(name, reason);
}

// Linear search returning the first match; parse rejects a second query of the same name, so a
// name finds at most one. The pointer is into queries and lasts only while that list is not
// changed.
const ReportTemplate::Query* ReportTemplate::query(const QString& name) const
{
    for (const Query& q : queries)
        if (q.name == name)
            return &q;
    return nullptr;
}

// Empty means the name is acceptable; otherwise a sentence naming the first rule it breaks,
// checked in this order. The length is counted in UTF-16 units, as QString::size counts.
QString ReportTemplate::sheetNameProblem(const QString& name)
{
    // What a spreadsheet program accepts as the name of a sheet.
    constexpr qsizetype MaxSheetNameChars = 31;
    if (name.isEmpty())
        return QStringLiteral("a sheet's name is at least one character");
    if (name.size() > MaxSheetNameChars)
        return QStringLiteral("\"%1\" is longer than the %2 characters of a sheet's name")
            .arg(name)
            .arg(MaxSheetNameChars);
    for (const QChar c : name) {
        if (QStringView(u"[]:*?/\\").contains(c))
            return QStringLiteral("\"%1\" holds \"%2\", which a sheet's name may not").arg(name, QString(c));
    }
    if (name.startsWith(QLatin1Char('\'')) || name.endsWith(QLatin1Char('\'')))
        return QStringLiteral("\"%1\" begins or ends with an apostrophe, which a sheet's name may not").arg(name);
    if (name.compare(QLatin1String("History"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("\"%1\" is the name a spreadsheet keeps for its own sheet of changes").arg(name);
    return {};
}

namespace
{

// Names the engine gives the body itself; a query may not take them.
const QStringList BuiltInNames
    = { QStringLiteral("today"), QStringLiteral("logo"), QStringLiteral("title"), QStringLiteral("threshold") };

// ASCII only: a letter or underscore, then letters, digits or underscores, so "2x" and "a-b" fail.
bool isName(const QString& s)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(s).hasMatch();
}

// The :name parameters of a statement, outside its string literals and quoted names.
QStringList parametersOf(const QString& sql)
{
    QStringList names;
    // The character that closes the literal or quoted name under way; null outside one.
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        // Inside a literal every character up to the closing one is passed over, so ':x' inside
        // quotes is no parameter; a doubled quote closes and reopens it, which comes to the same.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            quote = c;
        } else if (c == QLatin1Char('[')) {
            quote = QLatin1Char(']');
        } else if (c == QLatin1Char('-') && sql.mid(i, 2) == QLatin1String("--")) {
            const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            i = end < 0 ? sql.size() : end;
        } else if (c == QLatin1Char(':') && i + 1 < sql.size()
                   && (sql.at(i + 1).isLetter() || sql.at(i + 1) == QLatin1Char('_'))) {
            qsizetype j = i + 1;
            while (j < sql.size() && (sql.at(j).isLetterOrNumber() || sql.at(j) == QLatin1Char('_')))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            // Each name is kept once, in the order first seen: "a = :id or b = :id" gives ["id"].
            if (!names.contains(name))
                names << name;
            // The loop's ++i then lands on the character just after the name.
            i = j - 1;
        }
    }
    return names;
}

// A # counts as a comment only after whitespace: "Assets  # main" gives "Assets", while "A#1"
// stays whole.
QString withoutTrailingComment(const QString& value)
{
    static const QRegularExpression comment(QStringLiteral("\\s+#.*$"));
    return QString(value).remove(comment).trimmed();
}

// Comma separated, items trimmed and blanks dropped: "a, ,b," gives ["a", "b"].
QStringList listOf(const QString& value)
{
    QStringList items;
    for (const QString& item : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!item.trimmed().isEmpty())
            items << item.trimmed();
    return items;
}

// The body's tags read as the template library reads them, with its tag syntax: delimiters that a
// {{=<% %>=}} tag changes, and {{{name}}} for an unescaped value while the delimiters are braces.
// The library keeps a copy of the text of every section for each level it is nested in, and its
// reading of a body takes time and memory that grow with that copy; so the nesting is bounded here,
// before the library reads the body. Where the library would find the body faulty the reading stops
// and leaves the fault for the library to name.
struct BodyTags {
    // Zero with an empty fault when every bound holds.
    int faultLine = 0; // the body's line that breaks a bound, with why
    QString fault;
    // Longest stretch of bytes with no line break, section or value tag between.
    int textRun = 0; // see ReportTemplate::bodyTextRun
    std::string marked; // see ReportTemplate::markedBody; empty when the body is faulty
};

// One pass over the UTF-8 bytes, keeping the current delimiters, a stack of open sections and the
// body's line. Any break leaves the result without fault and without marked text, so the library's
// compile reports the fault.
BodyTags readBodyTags(const std::string& body, int firstLine)
{
    BodyTags found;
    std::string begin = "{{";
    std::string end = "}}";
    std::vector<size_t> sectionStarts;
    // Sum of the contents of every closed section, so text is counted once per level enclosing it:
    // an outer section of 100 bytes holding an inner one of 40 adds 140, as the library's copies
    // do.
    qsizetype sectionText = 0;
    int line = firstLine;
    // Bytes since the last line break, section tag or value tag.
    int run = 0;
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    auto trimmed = [&space](const std::string& s) {
        auto from = std::find_if_not(s.begin(), s.end(), space);
        auto to = std::find_if_not(s.rbegin(), std::make_reverse_iterator(from), space).base();
        return std::string(from, to);
    };
    std::string marked;
    // A quarter more room for the line marks added.
    marked.reserve(body.size() + body.size() / 4);
    auto markLine = [&] {
        // A delimiter that a line's number could hold would end the tag early: such a stretch of the
        // body is left unmarked, and its lines are counted on from the last mark.
        if (std::none_of(end.begin(), end.end(), [](char c) {
                return std::isdigit(static_cast<unsigned char>(c)) || c == ReportTemplate::LineMark;
            }))
            marked += begin + ReportTemplate::LineMark + std::to_string(line) + end;
    };
    // The first line is marked before any of its text.
    markLine();
    size_t pos = 0;
    while (pos < body.size()) {
        if (body.compare(pos, begin.size(), begin) != 0) {
            marked += body[pos];
            // Parse has already turned \r\n into \n, so a \r here stands alone: it ends the run
            // but counts no line.
            if (body[pos] == '\n' || body[pos] == '\r') {
                // A line break writes the line out.
                run = 0;
                if (body[pos] == '\n') {
                    ++line;
                    markLine();
                }
            } else {
                found.textRun = std::max(found.textRun, ++run);
            }
            ++pos;
            continue;
        }
        const int tagLine = line;
        size_t contents = pos + begin.size();
        // {{{name}}} is only read while the delimiters are still the braces.
        const bool braces = begin == "{{" && end == "}}";
        const bool unescaped = braces && contents < body.size() && body[contents] == '{';
        if (unescaped)
            ++contents;
        const std::string& close = unescaped ? std::string("}}}") : end;
        const size_t closeAt = body.find(close, contents);
        // A tag that never closes stops the reading; the library names the fault.
        if (closeAt == std::string::npos)
            break;
        const std::string tag = trimmed(body.substr(contents, closeAt - contents));
        // Newlines inside a tag move the line on; tagLine keeps the line where the tag opened,
        // which faults report.
        line += int(std::count(body.begin() + qsizetype(pos), body.begin() + qsizetype(closeAt), '\n'));
        // Tags go into the marked copy unchanged; only line marks are added.
        marked.append(body, pos, closeAt + close.size() - pos);
        pos = closeAt + close.size();
        // '=' changes delimiters, '&' is an unescaped or empty tag; otherwise the first character:
        // '#', '^', '/', '>', '!' or the first letter of a value's name.
        const char kind = !tag.empty() && tag.front() == '=' ? '=' : unescaped || tag.empty() ? '&' : tag.front();
        if (kind == '=') {
            // {{=<% %>=}}: the new delimiters, two words that hold no '='.
            if (tag.size() < 5 || tag.back() != '=')
                break;
            const std::string inner = trimmed(tag.substr(1, tag.size() - 2));
            // Split at the first space; the end delimiter is trimmed, so extra spaces between them
            // are allowed.
            const size_t gap = inner.find(' ');
            if (gap == std::string::npos)
                break;
            const std::string newBegin = inner.substr(0, gap);
            const std::string newEnd = trimmed(inner.substr(gap + 1));
            auto valid = [&space](const std::string& d) {
                return !d.empty()
                    && std::none_of(d.begin(), d.end(), [&space](char c) { return c == '=' || space(c); });
            };
            if (!valid(newBegin) || !valid(newEnd))
                break;
            begin = newBegin;
            end = newEnd;
        } else if (kind == '#' || kind == '^') {
            // The offset just after the opening tag; at the close, closeAt minus it is the
            // section's contents, nested tags included.
            sectionStarts.push_back(pos);
            // Counted on the opening tag, so the deepest one names the line.
            if (int(sectionStarts.size()) > ReportTemplate::MaxSectionDepth) {
                found.faultLine = tagLine;
                found.fault = QStringLiteral("sections nest more than %1 deep").arg(ReportTemplate::MaxSectionDepth);
                return found;
            }
            run = 0;
        } else if (kind == '/') {
            // A close with nothing open is left for the library; the names of opening and closing
            // tags are not compared here.
            if (sectionStarts.empty())
                break;
            sectionText += qsizetype(closeAt - sectionStarts.back());
            sectionStarts.pop_back();
            // Checked on each close, so the fault names the line of the closing tag that passes
            // the bound.
            if (sectionText > ReportTemplate::MaxSectionText) {
                found.faultLine = tagLine;
                found.fault = QStringLiteral("the body's sections enclose more than %1 MiB of text between them")
                                  .arg(ReportTemplate::MaxSectionText >> 20);
                return found;
            }
        } else if (kind == '>') {
            // Partials are refused outright, whatever the name.
            found.faultLine = tagLine;
            found.fault = QStringLiteral("a body includes no other template ({{>%1}})")
                              .arg(QString::fromStdString(trimmed(tag.substr(1))));
            return found;
        } else if (kind != '!') {
            // A value: what follows it up to the next value or section is one step of the filling in.
            run = 0;
        }
    }
    // Marked text is kept only when the whole body was read without a break.
    if (pos >= body.size())
        found.marked = std::move(marked);
    return found;
}

} // namespace

std::optional<ReportTemplate> ReportTemplate::load(const QString& path, ReportError* error)
{
    ReportError e{ path, 0, {} };
    const QFileInfo info(path);
    if (!info.exists()) {
        e.reason = QStringLiteral("the template file does not exist (%1)").arg(QDir::toNativeSeparators(path));
    } else if (!info.isFile()) {
        e.reason = QStringLiteral("the template is not a file");
    } else {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            // A template is a page of text; anything much larger is not one.
            if (file.size() > 16 * 1024 * 1024) {
                e.reason = QStringLiteral("the template file is larger than 16 MiB");
            } else {
                const QByteArray text = file.readAll();
                // readAll can return part of a file on a failed read, so the device's error
                // decides.
                if (file.error() == QFileDevice::NoError)
                    return parse(path, text, error);
                e.reason = QStringLiteral("the template file could not be read (%1)").arg(file.errorString());
            }
        } else {
            e.reason = QStringLiteral("the template file could not be read (%1)").arg(file.errorString());
        }
    }
    if (error)
        *error = e;
    return std::nullopt;
}

// fail fills the error when one is given and returns nothing, so each check reads as one return.
std::optional<ReportTemplate> ReportTemplate::parse(const QString& path, const QByteArray& bytes, ReportError* error)
{
    auto fail = [&](int line, const QString& reason) -> std::optional<ReportTemplate> {
        if (error)
            *error = ReportError{ path, line, reason };
        return std::nullopt;
    };

    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return fail(0, QStringLiteral("the template is not UTF-8 text"));
    // A decoder keeps the first bytes of a character for the next piece: here there is none, and a
    // character left unfinished at the end is a file cut short.
    // The last line alone is read again to see it: a line starts where a character does.
    QStringDecoder lastLine(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Bytes after the last newline, read again without state; a file ending in a newline gives
    // nothing here and passes. The line named is the newline count plus one, the last line.
    const QString last = lastLine.decode(bytes.mid(bytes.lastIndexOf('\n') + 1));
    if (lastLine.hasError())
        return fail(int(bytes.count('\n')) + 1, QStringLiteral("the template ends inside a UTF-8 character"));
    // A byte order mark would otherwise sit before the first header and make it text outside a
    // section.
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);
    // After this no line ends with \r; a lone \r is kept.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QStringList lines = text.split(QLatin1Char('\n'));

    ReportTemplate t;
    t.path = path;
    enum class Section { None, Report, Query, Body } section = Section::None;
    bool seenReport = false;
    int sheetNameLine = 0;
    // A line that is only a bracketed name, spaces allowed around it; the name is captured
    // trimmed. A SQL line of just "[x]" is read as a header too.
    static const QRegularExpression header(QStringLiteral("^\\[\\s*([^\\]]*?)\\s*\\]\\s*$"));
    // "query items in assets on id" captures items, assets and id; the parts left out capture
    // empty.
    static const QRegularExpression queryHeader(
        QStringLiteral("^query\\s+(\\S+)(?:\\s+in\\s+(\\S+)(?:\\s+on\\s+(\\S+))?)?$"));

    // Kept outside the loop: after the break at [body], i indexes that header line.
    int i = 0;
    for (; i < lines.size(); ++i) {
        const int lineNo = i + 1;
        const QString line = lines.at(i);
        const QString trimmed = line.trimmed();
        const QRegularExpressionMatch h = header.match(trimmed);
        if (h.hasMatch()) {
            const QString name = h.captured(1);
            if (name == QLatin1String("report")) {
                if (seenReport)
                    return fail(lineNo, QStringLiteral("a second [report] section"));
                seenReport = true;
                section = Section::Report;
                continue;
            }
            // Everything after [body] is body, even lines that look like headers.
            if (name == QLatin1String("body")) {
                section = Section::Body;
                break;
            }
            const QRegularExpressionMatch q = queryHeader.match(name);
            if (!q.hasMatch())
                return fail(
                    lineNo,
                    QStringLiteral("unknown section [%1]; a template has [report], "
                                   "[query NAME], [query NAME in PARENT], [query NAME in PARENT on COLUMN] and [body]")
                        .arg(name));
            Query query;
            query.name = q.captured(1);
            query.parent = q.captured(2);
            query.key = q.captured(3);
            query.line = lineNo;
            if (!isName(query.name))
                return fail(lineNo,
                            QStringLiteral("\"%1\" is not a query name (letters, digits and _)").arg(query.name));
            if (BuiltInNames.contains(query.name))
                return fail(lineNo, QStringLiteral("the name %1 is the report's own").arg(query.name));
            // A parent must be declared earlier, so queries always appear after the queries they
            // run in.
            if (t.query(query.name))
                return fail(lineNo, QStringLiteral("a second query named %1").arg(query.name));
            if (!query.parent.isEmpty() && !t.query(query.parent))
                return fail(
                    lineNo,
                    QStringLiteral("query %1 runs in %2, which is not a query above it").arg(query.name, query.parent));
            t.queries.push_back(query);
            section = Section::Query;
            continue;
        }
        // A line starting with # after trimming is dropped even inside SQL; blank lines before the
        // first statement line are dropped, later ones kept.
        if (section == Section::Query) {
            if (trimmed.startsWith(QLatin1Char('#')))
                continue;
            QString& sql = t.queries.back().sql;
            if (!sql.isEmpty() || !trimmed.isEmpty())
                sql += line + QLatin1Char('\n');
            continue;
        }
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        // Reached only before the first header, since query lines were handled above and [body]
        // breaks the loop.
        if (section != Section::Report)
            return fail(lineNo, QStringLiteral("text outside a section; a template starts with [report]"));
        // The first '=' splits, so a value may itself hold '='.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            return fail(lineNo, QStringLiteral("expected \"key = value\""));
        const QString key = line.left(eq).trimmed();
        const QString value = withoutTrailingComment(line.mid(eq + 1));
        if (key == QLatin1String("title")) {
            t.title = value;
        } else if (key == QLatin1String("orientation")) {
            if (value == QLatin1String("portrait"))
                t.orientation = QPageLayout::Portrait;
            else if (value == QLatin1String("landscape"))
                t.orientation = QPageLayout::Landscape;
            else
                return fail(lineNo, QStringLiteral("orientation is portrait or landscape, not \"%1\"").arg(value));
        } else if (key == QLatin1String("sheet")) {
            t.sheet = value;
        } else if (key == QLatin1String("sheet-name")) {
            if (const QString problem = sheetNameProblem(value); !problem.isEmpty())
                return fail(lineNo, QStringLiteral("sheet-name: %1").arg(problem));
            t.sheetName = value;
            // Remembered so that a sheet-name without a sheet can be faulted at its own line.
            sheetNameLine = lineNo;
        } else if (key == QLatin1String("risk-columns")) {
            t.riskColumns = listOf(value);
        } else if (key == QLatin1String("treated-columns")) {
            t.treatedColumns = listOf(value);
        } else {
            return fail(lineNo, QStringLiteral("unknown setting \"%1\"").arg(key));
        }
    }

    if (!seenReport)
        return fail(0, QStringLiteral("the template has no [report] section"));
    if (t.title.isEmpty())
        return fail(0, QStringLiteral("the [report] section gives no title"));
    // Section is Body only if the loop broke at a [body] header.
    if (section != Section::Body)
        return fail(0, QStringLiteral("the template has no [body] section"));
    for (Query& q : t.queries) {
        q.sql = q.sql.trimmed();
        if (q.sql.isEmpty())
            return fail(q.line, QStringLiteral("query %1 has no statement").arg(q.name));
        q.parameters = parametersOf(q.sql);
        // A query matched on a column takes no parameters, and a query with no parent can take
        // none.
        if (!q.key.isEmpty() && !q.parameters.isEmpty())
            return fail(
                q.line,
                QStringLiteral("query %1 is matched on %2 and takes no :%3").arg(q.name, q.key, q.parameters.first()));
        if (q.parent.isEmpty() && !q.parameters.isEmpty())
            return fail(
                q.line,
                QStringLiteral("query %1 takes :%2 but runs in no other query").arg(q.name, q.parameters.first()));
    }
    // The sheet must name a declared query that runs once, at the top level.
    if (!t.sheet.isEmpty()) {
        const Query* sheet = t.query(t.sheet);
        if (!sheet)
            return fail(0, QStringLiteral("the sheet %1 is not a query of the template").arg(t.sheet));
        if (!sheet->parent.isEmpty())
            return fail(sheet->line, QStringLiteral("the sheet %1 must run once, not in another query").arg(t.sheet));
    } else if (!t.riskColumns.isEmpty() || !t.treatedColumns.isEmpty()) {
        return fail(0, QStringLiteral("risk-columns and treated-columns need a sheet"));
    } else if (sheetNameLine > 0) {
        return fail(sheetNameLine, QStringLiteral("sheet-name needs a sheet"));
    }

    t.bodyLine = i + 2;
    t.body = lines.mid(i + 1).join(QLatin1Char('\n'));
    // An empty body is faulted at the [body] header's line.
    if (t.body.trimmed().isEmpty())
        return fail(t.bodyLine - 1, QStringLiteral("the body is empty"));

    // Body tags and library offsets are in UTF-8 bytes, so both read this byte copy.
    const std::string body = t.body.toStdString();
    const BodyTags tags = readBodyTags(body, t.bodyLine);
    if (!tags.fault.isEmpty())
        return fail(tags.faultLine, tags.fault);
    t.bodyTextRun = tags.textRun;
    t.markedBody = tags.marked;
    const kainjow::mustache::mustache compiled(body);
    if (!compiled.is_valid()) {
        // The library names a character offset ("Unclosed section \"x\" at 120"): turn it into a line.
        const QString message = QString::fromStdString(compiled.error_message());
        static const QRegularExpression at(QStringLiteral("^(.*) at (\\d+)$"));
        const QRegularExpressionMatch m = at.match(message);
        if (m.hasMatch()) {
            // Offsets count bytes of the UTF-8 body.
            const QByteArray utf8 = t.body.toUtf8().left(m.captured(2).toLongLong());
            return fail(t.bodyLine + static_cast<int>(utf8.count('\n')), m.captured(1).toLower());
        }
        // A message without an offset is put at the body's first line.
        return fail(t.bodyLine, message);
    }
    return t;
}

} // namespace korvane::reports
