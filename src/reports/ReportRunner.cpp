#include "ReportRunner.h"

#include "ProjectDatabase.h"
#include "ProjectLogo.h"
#include "Recordset.h"
#include "ReportDocument.h"
#include "RiskModel.h"
#include "SqliteHandles.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>
#include <QSet>
#include <deque>
#include <kainjow/mustache.hpp>
#include <limits>
#include <sqlite3.h>

namespace korvane::reports
{

namespace
{

using Data = kainjow::mustache::data;
using store::StatementHandle;

// The functions a query may call: SQLite's core functions, with its aggregate and window
// functions, and its date and time functions. The others reach beyond the project's data (loading
// a library, the tokenizer interface of full-text search, how the library was built) or have no
// place in a report.
bool isAllowedFunction(const char* name)
{
    static const QSet<QByteArray> allowed = [] {
        QSet<QByteArray> names;
        for (const char* n : { // core
                               "abs", "changes", "char", "coalesce", "format", "glob", "hex", "ifnull", "iif", "instr",
                               "last_insert_rowid", "length", "like", "likelihood", "likely", "lower", "ltrim", "max",
                               "min", "nullif", "printf", "quote", "random", "randomblob", "replace", "round", "rtrim",
                               "sign", "soundex", "substr", "substring", "total_changes", "trim", "typeof", "unicode",
                               "unlikely", "upper", "zeroblob", "concat", "concat_ws", "octet_length", "unhex",
                               // aggregate
                               "avg", "count", "group_concat", "string_agg", "sum", "total",
                               // window
                               "row_number", "rank", "dense_rank", "percent_rank", "cume_dist", "ntile", "lag", "lead",
                               "first_value", "last_value", "nth_value",
                               // date and time
                               "date", "time", "datetime", "julianday", "unixepoch", "strftime", "timediff",
                               "current_date", "current_time", "current_timestamp" })
            names.insert(QByteArray(n));
        return names;
    }();
    return name && allowed.contains(QByteArray(name).toLower());
}

// What a refused action would have done, in words.
QString refusedAction(int action, const char* a, const char* b)
{
    const QString first = QString::fromUtf8(a ? a : "");
    switch (action) {
    case SQLITE_INSERT:
        return QStringLiteral("insert into %1").arg(first);
    case SQLITE_UPDATE:
        return QStringLiteral("update %1").arg(first);
    case SQLITE_DELETE:
        return QStringLiteral("delete from %1").arg(first);
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_TABLE:
        return QStringLiteral("create the table %1").arg(first);
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_TABLE:
        return QStringLiteral("drop the table %1").arg(first);
    case SQLITE_ATTACH:
        return QStringLiteral("attach a database");
    case SQLITE_DETACH:
        return QStringLiteral("detach a database");
    case SQLITE_PRAGMA:
        return QStringLiteral("run the pragma %1").arg(first);
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
        return QStringLiteral("begin or end a transaction");
    case SQLITE_FUNCTION:
        return QStringLiteral("call %1(), which is not one of SQLite's core or date and time functions")
            .arg(QString::fromUtf8(b ? b : ""));
    default:
        return QStringLiteral("take action %1 of SQLite's authorizer").arg(action);
    }
}

// Lets a statement read and compute, nothing else: no write, no attach, no pragma, no change of the
// connection, no function outside the core and date and time sets, whatever a template holds. The
// first action refused is kept, for the message.
struct Refusal {
    QString action; // empty while nothing is refused
};

int readOnlyAuthorizer(void* data, int action, const char* a, const char* b, const char*, const char*)
{
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_FUNCTION:
        if (isAllowedFunction(b))
            return SQLITE_OK;
        break;
    default:
        break;
    }
    auto* refusal = static_cast<Refusal*>(data);
    if (refusal->action.isEmpty())
        refusal->action = refusedAction(action, a, b);
    return SQLITE_DENY;
}

// A value as HTML text: markup characters escaped, and a remark typed on several lines printed on
// several lines. Works on UTF-8, as text columns come from SQLite.
std::string htmlText(const char* text, int size)
{
    std::string html;
    html.reserve(static_cast<size_t>(size) + 16);
    for (int i = 0; i < size; ++i) {
        switch (const char ch = text[i]) {
        case '&':
            html += "&amp;";
            break;
        case '<':
            html += "&lt;";
            break;
        case '>':
            html += "&gt;";
            break;
        case '"':
            html += "&quot;";
            break;
        case '\'':
            html += "&#39;";
            break;
        case '\r':
            if (i + 1 < size && text[i + 1] == '\n')
                break;
            html += "<br>";
            break;
        case '\n':
            html += "<br>";
            break;
        default:
            html += ch;
        }
    }
    return html;
}

// A value as the pages print it: as htmlText, but one longer than maxChars characters (as a QString
// counts them, a character beyond the Basic Multilingual Plane being two) is cut before the
// character that would pass maxChars, and followed by the note of what is left out. The cut is made
// in the value, before it is escaped: it never falls inside a character reference, a line break's
// markup or a surrogate pair. maxChars 0: the value whole.
std::string printedText(const char* text, int size, qsizetype maxChars)
{
    // A QString never holds more characters than the UTF-8 it comes from has bytes.
    if (maxChars <= 0 || size <= maxChars)
        return htmlText(text, size);
    qsizetype chars = 0;
    int cut = -1;
    qsizetype kept = 0;
    for (int i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) == 0x80)
            continue; // the rest of a character
        const int units = byte >= 0xF0 ? 2 : 1;
        if (cut < 0 && chars + units > maxChars) {
            cut = i;
            kept = chars;
        }
        chars += units;
    }
    if (cut < 0)
        return htmlText(text, size);
    return htmlText(text, cut) + ReportRunner::leftOutNote(chars - kept).toStdString();
}

std::string htmlText(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return htmlText(utf8.constData(), static_cast<int>(utf8.size()));
}

// The value a key is matched on: NULL and empty text match each other.
QString keyText(const QVariant& value)
{
    return store::Recordset::textOf(value);
}

QVariant valueOf(sqlite3_stmt* stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, column));
    case SQLITE_NULL:
        return QVariant();
    default:
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                                          sqlite3_column_bytes(stmt, column)));
    }
}

// Why filling in the body stopped before its end: a bound it went past, or (no reason) the run was
// cancelled.
struct BodyStopped {
    QString reason;
    bool byTaker = false; // the body's taker refused it (BodyTaker::fault)
};

// Whether the style sheets of a template's body all stand before its first section, table and
// running header (or a partial or a change of delimiters, which may hide one): laid out as it is made,
// the body then has them all before anything is laid out.
bool styleSheetsLead(const QString& body)
{
    const qsizetype lastStyle = body.lastIndexOf(QLatin1String("<style"), -1, Qt::CaseInsensitive);
    if (lastStyle < 0)
        return true;
    for (const char* mark : { "{{#", "{{^", "{{>", "{{=", "<table", "<meta" }) {
        const qsizetype at = body.indexOf(QLatin1String(mark), 0, Qt::CaseInsensitive);
        if (at >= 0 && at < lastStyle)
            return false;
    }
    return true;
}

QString dataSize(qint64 bytes)
{
    return QLocale::c().formattedDataSize(bytes, 0);
}

// The filled-in body as the template library writes it out, a line at a time, and the bound on its
// size. The line the library is still making is out of sight until it is written; each step of the
// filling in (see WatchedData) adds to it at most the body's longest run of text and the value it
// looked up, so the line is bounded by counting those steps.
class BodyOutput
{
public:
    BodyOutput(qint64 limit, int textRun) : m_limit(limit), m_textRun(textRun) { m_html.reserve(1 << 16); }

    BodyOutput& operator<<(const std::string& text)
    {
        m_unwritten = 0;
        add(qint64(text.size()));
        if (m_line > 0 && m_line != m_nextLine) {
            m_lines.marks.push_back({ m_handedOn + m_html.size(), m_line, m_newlines });
            m_nextLine = m_line;
        }
        const qsizetype newlines = std::count(text.begin(), text.end(), '\n');
        m_nextLine += int(newlines);
        const QString added = QString::fromUtf8(text.data(), qsizetype(text.size()));
        m_html += added;
        m_newlines += newlines;
        if (m_leading) {
            // Handed on in pieces, the body's start is kept apart until its leading part is.
            QString& start = m_taker ? m_start : m_html;
            if (m_taker)
                m_start += added;
            if (start.size() > m_leadingChars) {
                // The start of a long body, once it goes on past a row or paragraph beyond leadingChars.
                const QString leading = ReportDocument::leadingPart(start, m_leadingChars);
                if (leading.size() < start.size()) {
                    std::exchange(m_leading, nullptr)(leading);
                    m_start = QString();
                }
            }
        }
        if (m_taker && m_html.size() >= m_pieceChars)
            handOn();
        return *this;
    }
    // Hands leading, once, the start of the body as soon as it is longer than chars.
    void handOnLeadingPart(int chars, std::function<void(const QString&)> leading)
    {
        m_leadingChars = chars;
        m_leading = std::move(leading);
    }
    bool leadingPartHandedOn() const { return m_leadingChars > 0 && !m_leading; }
    // Hands the body to taker as it is made, in pieces of about pieceChars, or whole once it is made
    // (pieceChars 0).
    void handOnTo(BodyTaker* taker, qsizetype pieceChars)
    {
        m_taker = taker;
        m_pieceChars = pieceChars > 0 ? pieceChars : std::numeric_limits<qsizetype>::max();
    }
    // The body is made: what is left of it goes to the taker.
    void finish()
    {
        if (m_taker && !m_html.isEmpty())
            handOn();
    }
    // The template's line that the body is being filled in from, from here on.
    void atTemplateLine(int line) { m_line = line; }
    // Which template line made which part of the body so far.
    const BodyLines& bodyLines() const { return m_lines; }
    void step(size_t valueBytes)
    {
        m_unwritten += m_textRun + qint64(valueBytes);
        add(0);
    }
    // The body as made so far, in no more memory than it needs; taken, the output holds nothing more.
    QString take()
    {
        m_html.squeeze();
        return std::exchange(m_html, QString());
    }
    BodyLines takeBodyLines() { return std::exchange(m_lines, BodyLines()); }

private:
    void add(qint64 written)
    {
        m_written += written;
        if (m_written + m_unwritten > m_limit)
            throw BodyStopped{ QStringLiteral("the report is larger than %1 of HTML").arg(dataSize(m_limit)) };
    }

    void handOn()
    {
        const qsizetype size = m_html.size();
        if (!m_taker->add(m_html, m_lines))
            throw BodyStopped{ {}, true };
        m_handedOn += size;
        // The taker may keep what it was handed: the body's own goes on in a string of its own.
        m_html = QString();
        m_html.reserve(std::min<qsizetype>(m_pieceChars, 1 << 20) + 4096);
    }

    QString m_html;
    QString m_start; // the start of a body handed on in pieces, until its leading part is handed on
    BodyTaker* m_taker = nullptr;
    qsizetype m_pieceChars = 0;
    qsizetype m_handedOn = 0; // characters handed to the taker
    qsizetype m_newlines = 0; // of the whole body
    BodyLines m_lines;
    int m_line = 0; // the template line being filled in
    int m_nextLine = 0; // the template line the HTML is at, from its line breaks since the last mark
    int m_leadingChars = 0;
    std::function<void(const QString&)> m_leading;
    qint64 m_limit;
    qint64 m_textRun;
    qint64 m_written = 0;
    qint64 m_unwritten = 0;
};

// The data the body is filled in from, as the template library looks it up. Every look-up is a step
// of the filling in: counted against the size of the output and against a bound of its own, and now
// and then a check whether the run is to stop, since a body whose sections repeat one another can
// take longer than any bound.
//
// The rows of a query at the body's top level are not all made before the body is filled in: its
// list holds a stand-in per row, and each row is read and made when its section reaches it (the
// library pushes the stand-in, and the row made for it is pushed instead), then let go when the
// section moves on. What the run holds is then one row of each such query at a time.
class WatchedData : public kainjow::mustache::context<std::string>
{
public:
    // The row a stand-in stands for, made anew; null for data that stands for itself.
    using Resolve = std::function<std::unique_ptr<Data>(const Data*)>;
    // Told of a row made by Resolve just before it goes.
    using Release = std::function<void(const Data*)>;

    // Adds to the data what a name that is not there yet stands for, if anything: true when it did.
    using Fetch = std::function<bool(const std::string&)>;

    WatchedData(const Data* root, BodyOutput& output, qint64 maxSteps, std::function<bool()> stopped, Resolve resolve,
                Release release, Fetch fetch)
        : context(root),
          m_output(output),
          m_maxSteps(maxSteps),
          m_stopped(std::move(stopped)),
          m_resolve(std::move(resolve)),
          m_release(std::move(release)),
          m_fetch(std::move(fetch))
    {
    }

    void push(const Data* data) override
    {
        step(0);
        std::unique_ptr<Data> made = m_resolve(data);
        const Data* pushed = made ? made.get() : data;
        m_made.push_back(std::move(made));
        context::push(pushed);
    }
    void pop() override
    {
        context::pop();
        if (m_made.back())
            m_release(m_made.back().get());
        m_made.pop_back();
    }
    const Data* get(const std::string& name) const override
    {
        if (!name.empty() && name.front() == ReportTemplate::LineMark) {
            m_output.atTemplateLine(std::atoi(name.c_str() + 1));
            return nullptr;
        }
        const Data* found = context::get(name);
        if (!found && m_fetch(name))
            found = context::get(name);
        step(found && found->is_string() ? found->string_value().size() : 0);
        return found;
    }
    // A body includes no other template, and no value of a project is read as one.
    const Data* get_partial(const std::string&) const override { return nullptr; }

private:
    void step(size_t valueBytes) const
    {
        m_output.step(valueBytes);
        if (qint64(++m_steps) > m_maxSteps)
            throw BodyStopped{ QStringLiteral("filling in the body takes more than %1 steps; does a section repeat "
                                              "a list inside itself?")
                                   .arg(m_maxSteps) };
        if ((m_steps & 0x3ff) == 0 && m_stopped())
            throw BodyStopped{};
    }

    BodyOutput& m_output;
    qint64 m_maxSteps;
    std::function<bool()> m_stopped;
    Resolve m_resolve;
    Release m_release;
    Fetch m_fetch;
    std::vector<std::unique_ptr<Data>> m_made; // for each push since the root: the row made for it, if any
    mutable quint64 m_steps = 0;
};

class Run
{
public:
    Run(const ReportTemplate& report, sqlite3* db, const ReportRunner::Options& options, const QDateTime& generated,
        const QString& projectName, ReportError* error)
        : m_report(report),
          m_db(db),
          m_options(options),
          m_generated(generated),
          m_projectName(projectName),
          m_error(error)
    {
    }

    std::optional<ReportOutput> go()
    {
        ReportOutput out;
        out.templateName = QFileInfo(m_report.path).fileName();
        out.title = m_report.title;
        out.orientation = m_report.orientation;
        out.generated = m_generated;
        out.projectName = m_projectName;

        // The engine asks the run now and then, inside a statement too, whether to go on: a statement
        // that would never end stops when the run is cancelled.
        sqlite3_progress_handler(m_db, ProgressSteps, &Run::progress, this);
        const auto quiet = qScopeGuard([this] { sqlite3_progress_handler(m_db, 0, nullptr, nullptr); });
        // The engine's own statements, before the template's are confined to reading.
        if (m_options.collectChoices && !collectChoices(&out.choices))
            return std::nullopt;
        if (m_options.limit.isSet()) {
            if (!applyLimit())
                return std::nullopt;
            out.limit = m_options.limit.caption();
        }
        if (sqlite3_set_authorizer(m_db, readOnlyAuthorizer, &m_refusal) != SQLITE_OK)
            return fail(0, QStringLiteral("the queries could not be made read-only"));
        if (stopped())
            return std::nullopt;

        if (m_options.sheetOnly)
            return sheetOnly(std::move(out));
        for (const ReportTemplate::Query& q : m_report.queries) {
            StatementHandle stmt;
            if (!prepare(q, &stmt))
                return std::nullopt;
            m_statements.emplace(q.name, std::move(stmt));
        }
        out.organisation = organisation();

        Data root;
        root.set("title", htmlText(m_report.title));
        root.set("today", htmlText(QLocale().toString(m_generated.date(), QLocale::LongFormat)));
        root.set("threshold", std::to_string(risk::RiskThreshold));
        // The project's own logo, read from this run's copy; the program's default picture for a
        // project without one.
        QByteArray bytes;
        store::StoreError logoError;
        if (!store::ProjectLogo::read(m_db, &bytes, &logoError))
            return fail(0, QStringLiteral("the logo could not be read: %1").arg(logoError.message));
        if (QImage::fromData(bytes).isNull() && !m_options.logoPath.isEmpty()
            && QFileInfo(m_options.logoPath).isFile()) {
            QFile logo(m_options.logoPath);
            bytes = logo.open(QIODevice::ReadOnly) ? logo.readAll() : QByteArray();
        }
        out.logo = QImage::fromData(bytes);
        if (!out.logo.isNull()) {
            const bool gif = bytes.startsWith("GIF8");
            QByteArray embedded = bytes;
            if (!gif) {
                // Whatever the picture is, the HTML file embeds it as PNG.
                embedded.clear();
                QBuffer buffer(&embedded);
                buffer.open(QIODevice::WriteOnly);
                out.logo.save(&buffer, "PNG");
            }
            out.logoUrl
                = QStringLiteral("data:image/%1;base64,").arg(gif ? QStringLiteral("gif") : QStringLiteral("png"))
                + QString::fromLatin1(embedded.toBase64());
        }
        root.set("logo", out.logoUrl.isEmpty() ? Data(false) : Data(out.logoUrl.toStdString()));

        // A query at the top level runs when the body first names it (see fetchTopLevel); the sheet's
        // columns are checked now, and its rows read for the file once the body is made.
        for (const ReportTemplate::Query& q : m_report.queries) {
            if (q.parent.isEmpty())
                m_unread.emplace(q.name.toStdString(), &q);
        }
        m_root = &root;
        if (!m_report.sheet.isEmpty()) {
            if (const ReportTemplate::Query* q = m_report.query(m_report.sheet); q && q->parent.isEmpty())
                sheetHeaders(*q, &out.sheet);
            if (!sheetColumns(&out.sheet))
                return std::nullopt;
        }

        kainjow::mustache::mustache body(m_report.markedBody.empty() ? m_report.body.toStdString()
                                                                     : m_report.markedBody);
        if (!body.is_valid())
            return fail(m_report.bodyLine, QString::fromStdString(body.error_message()));
        // Every value was made HTML text as it was read; the body adds nothing to it.
        body.set_custom_escape([](const std::string& s) { return s; });
        BodyOutput html(m_options.limits.htmlBytes, m_report.bodyTextRun);
        if (BodyTaker* taker = m_options.bodyTaker) {
            taker->begin(out);
            html.handOnTo(taker, styleSheetsLead(m_report.body) ? m_options.bodyPieceChars : 0);
        }
        if (m_options.leading && m_options.leadingChars > 0) {
            html.handOnLeadingPart(m_options.leadingChars, [this, &out, &html](const QString& leading) {
                ReportOutput start = out;
                start.html = leading;
                start.bodyLines = html.bodyLines();
                start.sheet = {};
                m_options.leading(start);
            });
        }
        WatchedData data(
            &root, html, m_options.limits.bodySteps, [this] { return stopped(); },
            [this](const Data* d) { return madeRow(d); }, [this](const Data* d) { releaseRow(d); },
            [this](const std::string& name) { return fetchTopLevel(name); });
        try {
            body.render(data, html);
            if (body.is_valid() && !stopped())
                html.finish();
        } catch (const BodyStopped& stop) {
            if (stop.byTaker) {
                ReportError fault = m_options.bodyTaker->fault();
                if (fault.reason.isEmpty())
                    fault = ReportError{ m_report.path, 0, QStringLiteral("the run was cancelled"), true };
                if (m_error)
                    *m_error = fault;
                return std::nullopt;
            }
            if (stop.reason.isEmpty())
                return std::nullopt;
            return fail(m_report.bodyLine, stop.reason);
        }
        if (!body.is_valid())
            return fail(m_report.bodyLine, QString::fromStdString(body.error_message()));
        if (stopped())
            return std::nullopt;
        out.html = html.take();
        out.bodyLines = html.takeBodyLines();
        out.leadingHandedOn = html.leadingPartHandedOn();
        if (!m_report.sheet.isEmpty() && !m_options.bodyOnly) {
            const ReportTemplate::Query* q = m_report.query(m_report.sheet);
            if (q && q->parent.isEmpty()) {
                out.sheet.headers.clear();
                if (!fillSheet(*q, &out.sheet))
                    return std::nullopt;
            }
        }
        return out;
    }

private:
    // Runs one of the engine's own statements on the run's copy of the project, with value (when
    // given) bound as ?1; the first column of each row goes to rows.
    bool execute(const char* sql, const QString* value, QStringList* rows)
    {
        const auto failed = [this] {
            if (!stopped())
                fail(0,
                     QStringLiteral("the project's data could not be read: %1")
                         .arg(QString::fromUtf8(sqlite3_errmsg(m_db))));
            return false;
        };
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &raw, nullptr) != SQLITE_OK)
            return failed();
        StatementHandle stmt(raw);
        if (value) {
            const QByteArray text = value->toUtf8();
            if (sqlite3_bind_text(raw, 1, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT)
                != SQLITE_OK)
                return failed();
        }
        int rc;
        while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
            if (rows)
                rows->append(store::Recordset::textOf(valueOf(raw, 0)));
        }
        return rc == SQLITE_DONE || failed();
    }

    bool collectChoices(LimitChoices* choices)
    {
        return execute("SELECT DISTINCT asset_id FROM master WHERE trim(ifnull(asset_id, '')) <> '' ORDER BY 1",
                       nullptr, &choices->assets)
            && execute("SELECT owner FROM master WHERE trim(ifnull(owner, '')) <> '' "
                       "UNION SELECT responsibility FROM docu_details WHERE trim(ifnull(responsibility, '')) <> '' "
                       "UNION SELECT responsibility FROM trace WHERE trim(ifnull(responsibility, '')) <> '' "
                       "ORDER BY 1",
                       nullptr, &choices->owners);
    }

    // Leaves in the run's copy of the project the register rows of the one asset or owner, and for
    // an owner the documents and traceability records that are that owner's responsibility. The
    // project file is not touched: the copy is the run's own, in memory.
    bool applyLimit()
    {
        const QString& value = m_options.limit.value;
        QStringList found;
        if (m_options.limit.kind == ReportLimit::Kind::Asset) {
            if (!execute("SELECT EXISTS (SELECT 1 FROM master WHERE asset_id = ?1)", &value, &found))
                return false;
            if (found.value(0) != QLatin1String("1")) {
                fail(0, QStringLiteral("no risk of the register is of the asset \"%1\"").arg(value));
                return false;
            }
            return execute("DELETE FROM master WHERE asset_id IS NOT ?1", &value, nullptr);
        }
        if (!execute("SELECT EXISTS (SELECT 1 FROM master WHERE owner = ?1) "
                     "OR EXISTS (SELECT 1 FROM docu_details WHERE responsibility = ?1) "
                     "OR EXISTS (SELECT 1 FROM trace WHERE responsibility = ?1)",
                     &value, &found))
            return false;
        if (found.value(0) != QLatin1String("1")) {
            fail(0, QStringLiteral("no risk, document or traceability record has the owner \"%1\"").arg(value));
            return false;
        }
        return execute("DELETE FROM master WHERE owner IS NOT ?1", &value, nullptr)
            && execute("DELETE FROM docu_details WHERE responsibility IS NOT ?1", &value, nullptr)
            && execute("DELETE FROM trace WHERE responsibility IS NOT ?1", &value, nullptr);
    }

    // The sheet query alone, its rows kept as values for the file: no other query runs, and no row
    // is made into the body's HTML.
    std::optional<ReportOutput> sheetOnly(ReportOutput out)
    {
        const ReportTemplate::Query* q = m_report.sheet.isEmpty() ? nullptr : m_report.query(m_report.sheet);
        if (!q)
            return fail(0, QStringLiteral("the report \"%1\" has no table to export").arg(m_report.title));
        StatementHandle stmt;
        if (!prepare(*q, &stmt))
            return std::nullopt;
        m_statements.emplace(q->name, std::move(stmt));
        if (!fillSheet(*q, &out.sheet) || !sheetColumns(&out.sheet))
            return std::nullopt;
        return out;
    }

    // Counts a row's bytes into what the run holds; false, the run failed, once that passes the bound.
    bool keptWithinBudget(const ReportTemplate::Query& q, qint64 rowBytes)
    {
        m_dataBytes += rowBytes;
        if (m_dataBytes <= m_options.limits.dataBytes)
            return true;
        fail(q.line,
             QStringLiteral("query %1: the report's data would take more than %2 of memory")
                 .arg(q.name, dataSize(m_options.limits.dataBytes)));
        return false;
    }

    // Counts a row taken from q, read from its statement or made again from rows kept as read; false,
    // the run failed or was stopped, once the run takes more rows than its bound.
    bool tookRow(const ReportTemplate::Query& q)
    {
        if (++m_rowsTaken > m_options.limits.rows) {
            fail(q.line,
                 QStringLiteral("query %1: the report takes more than %2 rows from its queries; does a query or a "
                                "section of rows repeat without end?")
                     .arg(q.name)
                     .arg(m_options.limits.rows));
            return false;
        }
        return (++m_rowsRead & 0xff) != 0 || !stopped();
    }

    // The end of a query's rows: a statement that ran to its end is reset for its next run; any other
    // end fails the run, unless it was stopped.
    bool stepped(const ReportTemplate::Query& q, int rc, sqlite3_stmt* stmt)
    {
        if (rc != SQLITE_DONE) {
            if (!stopped())
                fail(q.line, QStringLiteral("query %1: %2").arg(q.name, QString::fromUtf8(sqlite3_errmsg(m_db))));
            return false;
        }
        sqlite3_reset(stmt);
        return true;
    }

    void sheetHeaders(const ReportTemplate::Query& q, ReportSheet* sheet)
    {
        sqlite3_stmt* stmt = m_statements.at(q.name).get();
        sheet->name = m_report.sheetName;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c)
            sheet->headers << QString::fromUtf8(sqlite3_column_name(stmt, c));
    }

    bool fillSheet(const ReportTemplate::Query& q, ReportSheet* sheet)
    {
        sqlite3_stmt* stmt = m_statements.at(q.name).get();
        const int columns = sqlite3_column_count(stmt);
        sheetHeaders(q, sheet);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (!tookRow(q))
                return false;
            std::vector<QVariant> row(static_cast<size_t>(columns));
            qint64 rowBytes = 0;
            for (int c = 0; c < columns; ++c) {
                QVariant& value = row[static_cast<size_t>(c)];
                value = valueOf(stmt, c);
                // As the sheet of a full run counts it: a value, and its text as UTF-16.
                rowBytes
                    += ValueBytes + (value.typeId() == QMetaType::QString ? 2 * qint64(value.toString().size()) : 0);
            }
            if (!keptWithinBudget(q, rowBytes))
                return false;
            sheet->rows.push_back(std::move(row));
        }
        return stepped(q, rc, stmt);
    }

    std::optional<ReportOutput> fail(int line, const QString& reason)
    {
        if (m_error)
            *m_error = ReportError{ m_report.path, line, reason };
        return std::nullopt;
    }

    // Whether the run is to stop, asked of the caller; once it is, it stays so.
    bool stopped()
    {
        if (m_stopped)
            return true;
        if ((m_options.cancelled && m_options.cancelled()) || (m_options.cancel && m_options.cancel->isCancelled())) {
            m_stopped = true;
            if (m_error)
                *m_error = ReportError{ m_report.path, 0, QStringLiteral("the run was cancelled"), true };
        }
        return m_stopped;
    }

    static int progress(void* run) { return static_cast<Run*>(run)->stopped() ? 1 : 0; }

    bool prepare(const ReportTemplate::Query& q, StatementHandle* out)
    {
        const QByteArray sql = q.sql.toUtf8();
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v3(m_db, sql.constData(), static_cast<int>(sql.size()),
                                          SQLITE_PREPARE_PERSISTENT, &raw, &tail);
        StatementHandle stmt(raw);
        if (rc != SQLITE_OK) {
            if (stopped())
                return false;
            // A refused function is reported as an error of the statement rather than of its
            // authorization; either way the authorizer knows what it refused.
            if (!m_refusal.action.isEmpty())
                fail(q.line,
                     QStringLiteral("query %1 may only read the project: it would %2").arg(q.name, m_refusal.action));
            else
                fail(q.line, QStringLiteral("query %1: %2").arg(q.name, QString::fromUtf8(sqlite3_errmsg(m_db))));
            return false;
        }
        if (!raw) {
            fail(q.line, QStringLiteral("query %1 has no statement").arg(q.name));
            return false;
        }
        if (tail && !isOnlySqlComments(QByteArrayView(tail, sql.constData() + sql.size() - tail))) {
            fail(q.line, QStringLiteral("query %1 holds more than one statement").arg(q.name));
            return false;
        }
        if (!sqlite3_stmt_readonly(raw)) {
            fail(q.line, QStringLiteral("query %1 may only read the project").arg(q.name));
            return false;
        }
        if (!q.key.isEmpty()) {
            const QByteArray key = q.key.toUtf8();
            const int own = columnNamed(raw, key);
            const int parents = columnNamed(m_statements.at(q.parent).get(), key);
            if (own < 0 || parents < 0) {
                fail(
                    q.line,
                    QStringLiteral("query %1 is matched on %2, which is not a column of %3")
                        .arg(q.name, q.key, own < 0 ? QStringLiteral("its own") : QStringLiteral("query ") + q.parent));
                return false;
            }
            m_keys[q.name] = { parents, own };
        } else if (!q.parent.isEmpty()) {
            const ReportTemplate::Query* parent = m_report.query(q.parent);
            sqlite3_stmt* p = m_statements.at(parent->name).get();
            for (int i = 1; i <= sqlite3_bind_parameter_count(raw); ++i) {
                const char* name = sqlite3_bind_parameter_name(raw, i);
                if (!name || name[0] != ':') {
                    fail(q.line, QStringLiteral("query %1 takes a parameter that is not a :name").arg(q.name));
                    return false;
                }
                int column = -1;
                for (int c = 0; c < sqlite3_column_count(p); ++c)
                    if (qstrcmp(sqlite3_column_name(p, c), name + 1) == 0)
                        column = c;
                if (column < 0) {
                    fail(q.line,
                         QStringLiteral("query %1 takes %2, which is not a column of query %3")
                             .arg(q.name, QString::fromUtf8(name), parent->name));
                    return false;
                }
                m_bindings[q.name].push_back({ i, column });
            }
        } else if (sqlite3_bind_parameter_count(raw) > 0) {
            fail(q.line, QStringLiteral("query %1 takes parameters but runs in no other query").arg(q.name));
            return false;
        }
        *out = std::move(stmt);
        return true;
    }

    static int columnNamed(sqlite3_stmt* stmt, const QByteArray& name)
    {
        for (int c = 0; c < sqlite3_column_count(stmt); ++c)
            if (name == sqlite3_column_name(stmt, c))
                return c;
        return -1;
    }

    // A row as read: each column's value as text, one after the other in one string (a row waiting
    // for its parent costs two allocations, not one per column; it is made HTML text when it is
    // made into the body's data), and the values themselves where the run needs them (to bind the
    // queries run in it, to match it on its key).
    struct RawRow {
        std::string text;
        std::vector<quint32> ends; // where each column's text ends in text
        std::vector<QVariant> values;
        qint64 bytes = 0; // as counted into what the run holds
    };
    // What a query's rows hold, known before any is read.
    struct Shape {
        const ReportTemplate::Query* query = nullptr;
        std::vector<std::string> names;
        std::vector<const ReportTemplate::Query*> children;
        // The columns whose values are kept: the key the query is matched on, and those its
        // children are bound from or matched on. Empty when none.
        std::vector<bool> kept;
    };
    // The rows of a query matched on a key that hold one value of the key, as read: they are made
    // into the body's data only when the parent row of that value takes them.
    struct Bucket {
        std::vector<RawRow> rows;
        bool taken = false;
    };
    // A query at the body's top level: its list in the body's data holds count stand-ins, and the
    // row of each is read and made when the body reaches it (see WatchedData).
    struct LazyRows {
        const ReportTemplate::Query* query = nullptr;
        const Data* first = nullptr;
        size_t count = 0;
        size_t next = 0; // the row the statement gives when it is stepped next
        // The rows as first read, while they take little memory (see readTopLevel); otherwise the
        // statement runs again as the body reaches them.
        std::vector<RawRow> kept;
    };

    // The template library copies whatever it is given, and a report's rows are most of its memory
    // and time: these two hand them over instead. Its lists and objects are ordinary containers
    // owned by the data, reached through the library's read access.
    static void appendMoved(Data* list, Data&& item)
    {
        auto& rows = const_cast<kainjow::mustache::list&>(list->list_value());
        // The template library's values may throw when moved, so a growing vector would copy every
        // row it holds, each a map of its columns: the rows move to a larger vector here instead.
        if (rows.size() == rows.capacity()) {
            kainjow::mustache::list larger;
            larger.reserve(std::max<size_t>(16, rows.capacity() * 2));
            for (Data& row : rows)
                larger.push_back(std::move(row));
            rows.swap(larger);
        }
        rows.push_back(std::move(item));
    }
    static void setMoved(Data* object, const std::string& name, Data&& value)
    {
        object->set(name, Data(false));
        *const_cast<Data*>(object->get(name)) = std::move(value);
    }

    QString organisation()
    {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(m_db, "SELECT org_name FROM org_add ORDER BY org_id LIMIT 1", -1, &raw, nullptr)
            != SQLITE_OK)
            return {};
        StatementHandle stmt(raw);
        if (sqlite3_step(raw) != SQLITE_ROW)
            return {};
        return store::Recordset::textOf(valueOf(raw, 0));
    }

    const Shape& shapeOf(const ReportTemplate::Query& q)
    {
        auto found = m_shapes.find(q.name);
        if (found != m_shapes.end())
            return found->second;
        Shape shape;
        shape.query = &q;
        sqlite3_stmt* stmt = m_statements.at(q.name).get();
        for (int c = 0; c < sqlite3_column_count(stmt); ++c)
            shape.names.emplace_back(sqlite3_column_name(stmt, c));
        for (const ReportTemplate::Query& child : m_report.queries)
            if (child.parent == q.name)
                shape.children.push_back(&child);
        std::vector<bool> kept(shape.names.size(), false);
        bool any = false;
        const auto keep = [&](int column) {
            kept[static_cast<size_t>(column)] = true;
            any = true;
        };
        if (!q.key.isEmpty())
            keep(m_keys.at(q.name).second);
        for (const ReportTemplate::Query* child : shape.children) {
            if (!child->key.isEmpty())
                keep(m_keys.at(child->name).first);
            for (const auto& binding : m_bindings[child->name])
                keep(binding.second);
        }
        if (any)
            shape.kept = std::move(kept);
        return m_shapes.emplace(q.name, std::move(shape)).first->second;
    }

    // Reads the row stmt stands on; false, the run failed, once the run's data passes its bound.
    bool readRow(const ReportTemplate::Query& q, sqlite3_stmt* stmt, const Shape& shape, RawRow* raw)
    {
        const size_t columns = shape.names.size();
        const bool keepValues = !shape.kept.empty();
        raw->ends.resize(columns);
        if (keepValues)
            raw->values.resize(columns);
        qint64 rowBytes = 0;
        for (size_t c = 0; c < columns; ++c) {
            const int column = static_cast<int>(c);
            // Text reaches the body without being made a value first.
            if (sqlite3_column_type(stmt, column) == SQLITE_TEXT) {
                raw->text.append(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                                 size_t(sqlite3_column_bytes(stmt, column)));
                if (keepValues && shape.kept[c])
                    raw->values[c] = valueOf(stmt, column);
            } else {
                QVariant value = valueOf(stmt, column);
                raw->text += store::Recordset::textOf(value).toStdString();
                if (keepValues && shape.kept[c])
                    raw->values[c] = std::move(value);
            }
            raw->ends[c] = static_cast<quint32>(raw->text.size());
            rowBytes += ValueBytes;
        }
        rowBytes += qint64(raw->text.size());
        raw->bytes = rowBytes;
        return keptWithinBudget(q, rowBytes);
    }

    // Makes a row read of q the body's data for it, the rows of the queries run in it included;
    // index counts from 0 among the rows it stands with.
    bool makeItem(const Shape& shape, RawRow&& raw, int index, Data* item)
    {
        // Made, a row takes far more than as read: a map of its values, its index and its place in
        // its list. A list of narrow rows takes several times what their values do.
        const qint64 madeCost = MadeRowBytes + qint64(shape.names.size()) * MadeValueBytes;
        if (!keptWithinBudget(*shape.query, madeCost))
            return false;
        m_madeBytes += raw.bytes + madeCost;
        quint32 start = 0;
        for (size_t c = 0; c < shape.names.size(); ++c) {
            const quint32 end = raw.ends[c];
            // An empty value is false to a section; it still hides a value of the same name further out.
            item->set(shape.names[c],
                      end == start ? Data(false)
                                   : Data(printedText(raw.text.data() + start, static_cast<int>(end - start),
                                                      m_options.wholeValues ? 0 : ReportRunner::MaxPrintedValueChars)));
            start = end;
        }
        item->set("_index", std::to_string(index + 1));
        for (const ReportTemplate::Query* child : shape.children) {
            Data list(Data::type::list);
            int count = 0;
            if (!(child->key.isEmpty() ? fill(*child, raw.values, &list, &count)
                                       : takeMatched(*child, raw.values, &list, &count)))
                return false;
            setMoved(item, child->name.toStdString(), std::move(list));
            item->set((child->name + QLatin1String("_count")).toStdString(), std::to_string(count));
        }
        return true;
    }

    // Runs q, bound from the values of the parent row, and appends its rows to list.
    bool fill(const ReportTemplate::Query& q, const std::vector<QVariant>& parentValues, Data* list, int* count)
    {
        sqlite3_stmt* stmt = m_statements.at(q.name).get();
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        for (const auto& [parameter, column] : m_bindings[q.name]) {
            const QVariant& v = parentValues.at(static_cast<size_t>(column));
            switch (v.typeId()) {
            case QMetaType::LongLong:
                sqlite3_bind_int64(stmt, parameter, v.toLongLong());
                break;
            case QMetaType::Double:
                sqlite3_bind_double(stmt, parameter, v.toDouble());
                break;
            case QMetaType::QString: {
                const QByteArray text = v.toString().toUtf8();
                sqlite3_bind_text(stmt, parameter, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
                break;
            }
            default:
                sqlite3_bind_null(stmt, parameter);
            }
        }
        const Shape& shape = shapeOf(q);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (!tookRow(q))
                return false;
            RawRow raw;
            Data item;
            // The queries run in the row step statements of their own: this one's row is read first.
            if (!readRow(q, stmt, shape, &raw) || !makeItem(shape, std::move(raw), *count, &item))
                return false;
            appendMoved(list, std::move(item));
            ++*count;
        }
        return stepped(q, rc, stmt);
    }

    // Runs a query matched on a key once, and sorts its rows by the key's value, as read.
    bool readMatched(const ReportTemplate::Query& q, std::unordered_map<QString, Bucket>* buckets)
    {
        sqlite3_stmt* stmt = m_statements.at(q.name).get();
        sqlite3_reset(stmt);
        const Shape& shape = shapeOf(q);
        const size_t keyColumn = static_cast<size_t>(m_keys.at(q.name).second);
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (!tookRow(q))
                return false;
            RawRow raw;
            if (!readRow(q, stmt, shape, &raw))
                return false;
            (*buckets)[keyText(raw.values[keyColumn])].rows.push_back(std::move(raw));
        }
        return stepped(q, rc, stmt);
    }

    // The rows of q, matched on its key, that the parent row with parentValues takes, appended to
    // list.
    bool takeMatched(const ReportTemplate::Query& q, const std::vector<QVariant>& parentValues, Data* list, int* count)
    {
        if (!m_matched.count(q.name) && !readMatched(q, &m_matched[q.name]))
            return false;
        auto& buckets = m_matched[q.name];
        const QString key = keyText(parentValues.at(static_cast<size_t>(m_keys.at(q.name).first)));
        auto found = buckets.find(key);
        if (found == buckets.end())
            return true;
        const Shape& shape = shapeOf(q);
        const auto append = [&](RawRow&& raw) {
            Data item;
            if (!makeItem(shape, std::move(raw), *count, &item))
                return false;
            appendMoved(list, std::move(item));
            ++*count;
            return true;
        };
        if (!std::exchange(found->second.taken, true)) {
            // The rows go to their parent row once made, and are let go here.
            std::vector<RawRow> rows = std::move(found->second.rows);
            for (RawRow& raw : rows)
                if (!append(std::move(raw)))
                    return false;
            return true;
        }
        // A second parent row of the same key: the query is read again, once for every such parent
        // row of every key (reading it for each would run the whole query once more for each), and
        // its rows are kept as read and made again from there. A copy counts while its parent row is
        // held, and as a row taken.
        if (!m_matchedAgain.count(q.name) && !readMatched(q, &m_matchedAgain[q.name]))
            return false;
        const auto again = m_matchedAgain[q.name].find(key);
        if (again == m_matchedAgain[q.name].end())
            return true;
        for (const RawRow& kept : again->second.rows)
            if (!tookRow(q) || !keptWithinBudget(q, kept.bytes) || !append(RawRow(kept)))
                return false;
        return true;
    }

    // Runs a top-level query through to count its rows. Rows that take little memory (a report's
    // groups, headings and totals) are kept as read, so that a query that is slow to run, such as one
    // that gathers the register rows of every control, runs once. The rows of a larger query, such as
    // a flat list of thousands, are let go as soon as they pass that size: the body reads them again,
    // one at a time.
    bool readTopLevel(const ReportTemplate::Query& q, std::vector<RawRow>* kept, int* count)
    {
        const qint64 keepAtMost = std::min(MaxKeptTopLevelBytes, m_options.limits.dataBytes / 4);
        sqlite3_stmt* stmt = m_statements.at(q.name).get();
        sqlite3_reset(stmt);
        const Shape& shape = shapeOf(q);
        bool keeping = true;
        qint64 keptBytes = 0;
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            if (!tookRow(q))
                return false;
            ++*count;
            if (!keeping)
                continue;
            RawRow raw;
            if (!readRow(q, stmt, shape, &raw))
                return false;
            keptBytes += raw.bytes;
            kept->push_back(std::move(raw));
            if (keptBytes > keepAtMost) {
                keeping = false;
                m_dataBytes -= keptBytes;
                std::vector<RawRow>().swap(*kept);
            }
        }
        return stepped(q, rc, stmt);
    }

    // Reads and makes row index of a top-level query. The body takes the rows in order; a section
    // that takes them again (or a section of a query inside one of the same query) starts the
    // statement again.
    bool makeLazyItem(LazyRows& lazy, size_t index, Data* item)
    {
        const ReportTemplate::Query& q = *lazy.query;
        const Shape& shape = shapeOf(q);
        RawRow raw;
        if (!lazy.kept.empty()) {
            // A copy: a body may go through the rows again. It counts while it is held.
            raw = lazy.kept.at(index);
            if (!tookRow(q) || !keptWithinBudget(q, raw.bytes))
                return false;
        } else if (!stepTo(lazy, index) || !readRow(q, m_statements.at(q.name).get(), shape, &raw)) {
            return false;
        }
        const qint64 made = m_madeBytes;
        if (!makeItem(shape, std::move(raw), static_cast<int>(index), item))
            return false;
        m_heldBy[item] = m_madeBytes - made;
        return true;
    }

    // Steps a top-level query's statement onto row index, from the start when the body does not take
    // the rows in order.
    bool stepTo(LazyRows& lazy, size_t index)
    {
        const ReportTemplate::Query& q = *lazy.query;
        sqlite3_stmt* stmt = m_statements.at(q.name).get();
        if (index != lazy.next || index == 0) {
            sqlite3_reset(stmt);
            lazy.next = 0;
        }
        for (;;) {
            const int rc = sqlite3_step(stmt);
            if (rc != SQLITE_ROW) {
                if (rc != SQLITE_DONE)
                    return stepped(q, rc, stmt);
                if (!stopped())
                    fail(q.line,
                         QStringLiteral("query %1 gave fewer rows the second time it was read: "
                                        "a report's queries must give the same rows each time they run")
                             .arg(q.name));
                return false;
            }
            if (!tookRow(q))
                return false;
            if (lazy.next++ == index)
                return true;
        }
    }

    // A query at the top level runs when the body first names it, or its count (NAME_count, or
    // NAME.field): its list of stand-ins and its count go into the body's data then. A report whose
    // start needs only its first queries is made that far without waiting for the others.
    bool fetchTopLevel(const std::string& name)
    {
        std::string base = name.substr(0, name.find('.'));
        auto unread = m_unread.find(base);
        if (unread == m_unread.end() && base.size() > 6 && base.compare(base.size() - 6, 6, "_count") == 0)
            unread = m_unread.find(base.substr(0, base.size() - 6));
        if (unread == m_unread.end())
            return false;
        const ReportTemplate::Query& q = *unread->second;
        m_unread.erase(unread);
        int count = 0;
        std::vector<RawRow> kept;
        // Why it failed is the run's error already, or the run was cancelled.
        if (!readTopLevel(q, &kept, &count))
            throw BodyStopped{};
        Data standIns(Data::type::list);
        auto& list = const_cast<kainjow::mustache::list&>(standIns.list_value());
        list.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            list.emplace_back(false);
        const std::string listName = q.name.toStdString();
        setMoved(m_root, listName, std::move(standIns));
        m_root->set(listName + "_count", std::to_string(count));
        m_lazy.push_back(
            { &q, m_root->get(listName)->list_value().data(), static_cast<size_t>(count), 0, std::move(kept) });
        return true;
    }

    // A row made for a stand-in has gone: what it held no longer counts.
    void releaseRow(const Data* item)
    {
        const auto found = m_heldBy.find(item);
        if (found == m_heldBy.end())
            return;
        m_dataBytes -= found->second;
        m_heldBy.erase(found);
    }

    // The row a stand-in of a top-level query's list stands for, made now; null for any other data.
    std::unique_ptr<Data> madeRow(const Data* data)
    {
        const std::less<const Data*> before;
        for (LazyRows& lazy : m_lazy) {
            if (lazy.count == 0 || before(data, lazy.first) || !before(data, lazy.first + lazy.count))
                continue;
            auto item = std::make_unique<Data>();
            // Why it failed is the run's error already, or the run was cancelled.
            if (!makeLazyItem(lazy, static_cast<size_t>(data - lazy.first), item.get()))
                throw BodyStopped{};
            return item;
        }
        return nullptr;
    }

    bool sheetColumns(ReportSheet* sheet)
    {
        auto indexes = [&](const QStringList& names, std::vector<int>* out) {
            for (const QString& name : names) {
                const int i = static_cast<int>(sheet->headers.indexOf(name));
                if (i < 0) {
                    fail(m_report.query(m_report.sheet)->line,
                         QStringLiteral("\"%1\" is not a column of the sheet %2").arg(name, m_report.sheet));
                    return false;
                }
                out->push_back(i);
            }
            return true;
        };
        return indexes(m_report.riskColumns, &sheet->riskColumns)
            && indexes(m_report.treatedColumns, &sheet->treatedColumns);
    }

    // How many steps of its program the engine takes between two checks whether the run is to stop.
    static constexpr int ProgressSteps = 1000;
    // What a value read is taken to cost in memory besides its text, in the body's data and in the
    // sheet.
    static constexpr qint64 ValueBytes = 96;
    // What a row made into the body's data takes besides its values as read: the map of its values
    // and its index, and its place in its list; and each of its values besides that.
    static constexpr qint64 MadeRowBytes = 256;
    static constexpr qint64 MadeValueBytes = 128;
    // The most a top-level query's rows are kept as read.
    static constexpr qint64 MaxKeptTopLevelBytes = qint64(16) << 20;

    const ReportTemplate& m_report;
    sqlite3* m_db;
    const ReportRunner::Options& m_options;
    const QDateTime m_generated;
    const QString m_projectName;
    ReportError* m_error;
    std::unordered_map<QString, StatementHandle> m_statements;
    std::unordered_map<QString, std::vector<std::pair<int, int>>> m_bindings; // parameter, parent column
    std::unordered_map<QString, std::pair<int, int>> m_keys; // the key's column in the parent, in the query
    std::unordered_map<QString, std::unordered_map<QString, Bucket>> m_matched;
    // The rows of a matched query read again for the parent rows that share a key, kept as read.
    std::unordered_map<QString, std::unordered_map<QString, Bucket>> m_matchedAgain;
    std::unordered_map<QString, Shape> m_shapes;
    std::deque<LazyRows> m_lazy; // its rows stay where they are as more are added
    std::unordered_map<std::string, const ReportTemplate::Query*> m_unread; // top-level queries not yet run
    Data* m_root = nullptr;
    // What the rows made for stand-ins hold, each with the rows made in it, while they live.
    std::unordered_map<const Data*, qint64> m_heldBy;
    qint64 m_madeBytes = 0; // every row made into the body's data so far
    quint64 m_rowsRead = 0;
    qint64 m_rowsTaken = 0; // read, or made again from rows kept as read; see Limits::rows
    qint64 m_dataBytes = 0;
    bool m_stopped = false;
    Refusal m_refusal;
};

// The settings of a run's connection, on top of those of every project image: full-text search
// may not hand out its tokenizers (their addresses in memory), and a statement is bounded in the
// length of what it makes, its own length and the depth of its expressions.
bool confine(sqlite3* db, QString* why)
{
    int fts3Tokenizer = -1;
    if (sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, &fts3Tokenizer) != SQLITE_OK
        || fts3Tokenizer != 0) {
        *why = QStringLiteral("the full-text tokenizers could not be switched off");
        return false;
    }
    const std::pair<int, int> limits[] = { { SQLITE_LIMIT_LENGTH, ReportRunner::MaxValueBytes },
                                           { SQLITE_LIMIT_SQL_LENGTH, ReportRunner::MaxStatementBytes },
                                           { SQLITE_LIMIT_EXPR_DEPTH, ReportRunner::MaxExpressionDepth },
                                           { SQLITE_LIMIT_ATTACHED, 0 } };
    for (const auto& [limit, value] : limits) {
        sqlite3_limit(db, limit, value);
        if (sqlite3_limit(db, limit, -1) != value) {
            *why = QStringLiteral("the bounds of the queries could not be set");
            return false;
        }
    }
    return true;
}

} // namespace

void ReportCancel::cancel()
{
    m_cancelled = true;
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_db)
        sqlite3_interrupt(m_db);
}

void ReportCancel::attach(sqlite3* db)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_db = db;
}

void ReportCancel::detach()
{
    attach(nullptr);
}

QString ReportRunner::leftOutNote(qsizetype more)
{
    return QStringLiteral("<br>[\u2026 %1 more characters: see the spreadsheet or HTML export]").arg(more);
}

std::optional<ReportOutput> ReportRunner::run(const ReportTemplate& report, const QString& projectPath,
                                              const QString& password, const Options& options, ReportError* error)
{
    // One time for the whole run: the body's date and every page's footer agree.
    const QDateTime generated = QDateTime::currentDateTime();
    // The file as saved: every committed change is on disk. It is read without the lock, which the
    // program that has the project open keeps.
    QByteArray image;
    store::StoreError storeError;
    if (!store::ProjectDatabase::readImage(projectPath, password, &image, &storeError, options.key.get())) {
        if (error)
            *error = ReportError{ report.path, 0,
                                  QStringLiteral("the project file %1 could not be read: %2")
                                      .arg(QFileInfo(projectPath).fileName(), storeError.message) };
        return std::nullopt;
    }
    // Never committed: the engine's own copy of the image is all the run holds of it.
    auto db = store::ProjectDatabase::fromImage(std::move(image), &storeError, store::ProjectDatabase::Kept::Nothing);
    if (!db) {
        if (error)
            *error = ReportError{ report.path, 0,
                                  QStringLiteral("the project file %1 could not be read: %2")
                                      .arg(QFileInfo(projectPath).fileName(), storeError.message) };
        return std::nullopt;
    }
    QString why;
    if (!confine(db->handle(), &why)) {
        if (error)
            *error = ReportError{ report.path, 0, why };
        return std::nullopt;
    }
    // Only this connection, opened here over the image and closed with it, is ever handed to the
    // run and to the cancel, which lets it go before it is closed.
    if (options.cancel)
        options.cancel->attach(db->handle());
    const auto letGo = qScopeGuard([&options] {
        if (options.cancel)
            options.cancel->detach();
    });
    return Run(report, db->handle(), options, generated, QFileInfo(projectPath).fileName(), error).go();
}

std::optional<ReportOutput> ReportRunner::runFile(const QString& templatePath, const QString& projectPath,
                                                  const QString& password, const Options& options, ReportError* error)
{
    const std::optional<ReportTemplate> report = ReportTemplate::load(templatePath, error);
    if (!report)
        return std::nullopt;
    return run(*report, projectPath, password, options, error);
}

} // namespace korvane::reports
