/*
 * Checks report HTML against Qt's limits on element depth and table cells, one stretch per call.
 * The stack of open elements is kept in m_open, so each call carries on where the last one
 * stopped. Each start tag is named and the closes it implies are applied. A cell counts towards
 * its own table, and towards the outermost table with a weight that grows with depth. The first
 * bound passed returns a message and sets *faultAt. A comment or style sheet left open sets
 * m_stopped, and after that every call returns nothing.
 */
#include "HtmlBounds.h"

#include "ReportDocument.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace korvane::reports
{

namespace
{

// The colspan a cell's attributes give, 1 when they give none.
qint64 colspanOf(QStringView attributes)
{
    // The first "colspan" anywhere in the attributes is taken, then an '=', an optional quote and
    // up to nine digits. So colspan="3" gives 3, and colspan=x gives 0, which the caller raises to
    // 1.
    const qsizetype at = attributes.indexOf(QLatin1String("colspan"), 0, Qt::CaseInsensitive);
    if (at < 0)
        return 1;
    QStringView rest = attributes.mid(at + 7).trimmed();
    if (!rest.startsWith(QLatin1Char('=')))
        return 1;
    rest = rest.mid(1).trimmed();
    if (rest.startsWith(QLatin1Char('"')) || rest.startsWith(QLatin1Char('\'')))
        rest = rest.mid(1).trimmed();
    qint64 span = 0;
    for (qsizetype i = 0; i < rest.size() && i < 9 && rest.at(i).isDigit(); ++i)
        span = span * 10 + rest.at(i).digitValue();
    return span;
}

} // namespace

QString HtmlBounds::check(QStringView html, qsizetype base, qsizetype* faultAt)
{
    if (m_stopped)
        return {};
    const auto stop = [this] {
        m_stopped = true;
        return QString();
    };
    static const QSet<QByteArray> empty = { "br",   "img",   "hr",  "meta",  "link",   "input", "col",      "area",
                                            "base", "param", "wbr", "embed", "source", "track", "basefont", "frame" };
    static const QSet<QByteArray> blocks = { "p",  "div", "table", "ul", "ol",  "dl",         "h1", "h2",
                                             "h3", "h4",  "h5",    "h6", "pre", "blockquote", "hr", "center" };
    static const QSet<QByteArray> tableParts = { "table", "thead", "tbody", "tfoot" };
    // Qt makes a cell at most this many columns wide.
    constexpr qint64 WidestColspan = 20480;
    std::vector<Open>& open = m_open;
    auto top = [&open]() -> QByteArray { return open.empty() ? QByteArray() : open.back().name; };
    auto popWhile = [&](const QSet<QByteArray>& names) {
        while (!open.empty() && names.contains(open.back().name))
            open.pop_back();
    };
    auto table = [&open]() -> Open* {
        for (auto it = open.rbegin(); it != open.rend(); ++it)
            if (it->name == "table")
                return &*it;
        return nullptr;
    };
    // Shared with push, so each element opened records the body position of the tag that opened
    // it, including elements that are only implied.
    qsizetype tagStart = 0;
    auto push = [&](const QByteArray& name) {
        // A row counts on its nearest open table: the table gains one row, and the column count
        // starts again for that row.
        if (name == "tr") {
            if (Open* t = table()) {
                ++t->rows;
                t->columns = 0;
            }
        }
        open.push_back({ name, base + tagStart });
    };
    const qsizetype size = html.size();
    for (qsizetype pos = html.indexOf(QLatin1Char('<')); pos >= 0 && pos < size;
         pos = html.indexOf(QLatin1Char('<'), pos + 1)) {
        if (QStringView(html).mid(pos, 4) == QLatin1String("<!--")) {
            pos = html.indexOf(QLatin1String("-->"), pos + 4);
            // An unclosed comment hides the rest of the body, so this call and every later one
            // return nothing.
            if (pos < 0)
                return stop();
            continue;
        }
        const bool end = pos + 1 < size && html.at(pos + 1) == QLatin1Char('/');
        tagStart = pos;
        qsizetype at = pos + (end ? 2 : 1);
        QByteArray name;
        while (at < size && html.at(at).unicode() < 128 && html.at(at).isLetterOrNumber())
            name += char(html.at(at++).toLower().unicode());
        // A '<' with no ASCII letter or digit after it, as in "< 5" or "<!DOCTYPE", is taken as
        // text.
        if (name.isEmpty())
            continue;
        // The tag ends at the first '>'. Quotes are not followed: a value in quotes holds no '>' in
        // a report (the values of a project are escaped), and a quote left open must not hide the
        // rest of the HTML.
        const qsizetype attributes = at;
        at = html.indexOf(QLatin1Char('>'), at);
        if (at < 0)
            at = size;
        const bool selfClosing = at > 0 && at < size && html.at(at - 1) == QLatin1Char('/');
        const QStringView tag = QStringView(html).mid(attributes, at - attributes);
        pos = at;
        if (end) {
            // An end tag closes the nearest open element of its name and every element opened
            // after it. An end tag with no such element changes nothing.
            for (auto it = open.rbegin(); it != open.rend(); ++it) {
                if (it->name != name)
                    continue;
                open.erase(std::next(it).base(), open.end());
                if (name == "tr") {
                    if (Open* t = table())
                        t->closedRow = true;
                }
                break;
            }
            continue;
        }
        if (name == "style") {
            // The style element is never pushed. Its end tag is passed over as well, because the
            // next search starts after its '<'.
            pos = html.indexOf(QLatin1String("</style"), pos, Qt::CaseInsensitive);
            if (pos < 0)
                return stop();
            continue;
        }
        // This runs before the empty-element test, so an hr, which is in both sets, still closes
        // an open p.
        if (blocks.contains(name) && top() == "p")
            open.pop_back();
        if (empty.contains(name) || selfClosing)
            continue;
        if (name == "p" || name == "li" || name == "dt" || name == "dd" || name == "option") {
            if (top() == name)
                open.pop_back();
        } else if (name == "tr") {
            popWhile({ "td", "th", "tr" });
        } else if (name == "thead" || name == "tbody" || name == "tfoot") {
            popWhile({ "td", "th", "tr", "thead", "tbody", "tfoot" });
        } else if (name == "td" || name == "th") {
            // A cell closes the cell before it. With no row open on a table, it opens a row. It
            // also opens a new table when there is no table, when it is not directly in a table or
            // section, or when that table has closed a row: <table><tr><td></tr><td> nests a table
            // for the second cell.
            popWhile({ "td", "th" });
            Open* t = table();
            if (top() != "tr" || !t) {
                if (!t || !tableParts.contains(top()) || t->closedRow)
                    push("table");
                push("tr");
                t = table();
            }
            // A colspan of 0 or a missing one gives 1; a colspan of 99999 gives 20480.
            const qint64 width = std::clamp<qint64>(colspanOf(tag), 1, WidestColspan);
            t->columns += width;
            t->widest = std::max(t->widest, t->columns);
            // The table in the HTML's flow is laid out as a whole, the tables in its cells with it,
            // each level of them about twice over.
            Open* outermost = nullptr;
            int level = 0;
            for (Open& o : open) {
                if (o.name == "table") {
                    outermost = outermost ? outermost : &o;
                    ++level;
                }
            }
            if (level > 1)
                outermost->nestedCells += width << std::min(level - 1, 20);
            if (t->rows * t->widest > ReportDocument::MaxTableCells
                || outermost->rows * outermost->widest + outermost->nestedCells > ReportDocument::MaxTableCells) {
                *faultAt = base + tagStart;
                return QStringLiteral("a table of the report has more than %1 cells; a long table is best made "
                                      "of tables of fewer rows")
                    .arg(ReportDocument::MaxTableCells);
            }
        }
        push(name);
        if (int(open.size()) > ReportDocument::MaxElementDepth) {
            // Where the element left open most often was last opened.
            QHash<QByteArray, int> counts;
            int most = 0;
            for (const Open& o : open)
                most = std::max(most, ++counts[o.name]);
            // Example: with html, body, div, div, span and div open, div occurs most often, 3
            // times, and the fault is placed at the last div opened.
            for (auto it = open.rbegin(); it != open.rend(); ++it) {
                if (counts.value(it->name) == most) {
                    *faultAt = it->at;
                    break;
                }
            }
            return QStringLiteral("the report's HTML nests more than %1 elements deep; is an element of a "
                                  "repeated section left open?")
                .arg(ReportDocument::MaxElementDepth);
        }
    }
    return {};
}

} // namespace korvane::reports
