#include "BodyLayout.h"

#include "HtmlScan.h"
#include "PageSpool.h"
#include "ReportTextDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <unordered_map>

namespace korvane::reports
{

// A stretch of the body between tables, laid out by Qt's rich text.
struct BodyLayout::Flow {
    QString html; // of a flow that lets its document go
    // Laid out while the body is read. A short flow, such as the heading of a group of rows, then lets
    // it go and lays it out again, for a moment, whenever it is painted or its text is asked for: a
    // report may have a flow between every two tables, and a document held for each would be much of
    // what its layout holds. A long one keeps it, as it is painted on many pages.
    std::unique_ptr<QTextDocument> doc;
    std::vector<std::pair<qreal, Heading>> headings; // with their tops; the pages are not yet known
    qreal height = 0;
    std::vector<qreal> breaks; // where a page may end, ascending; the last is the height
    std::vector<qreal> forced; // where a page must end (page-break-before and -after)
    qreal keepFrom = -1; // the top of the headings that end the stretch: they go with what follows
    bool breakBefore = false; // its first block starts a page
    bool blank = false; // it prints nothing but space, as a spacer paragraph between tables
};

struct BodyLayout::Table {
    // Packed, as a register has many: a table's cells are its largest part.
    struct Cell {
        std::shared_ptr<const CellText> text; // shared with the other cells of its text
        int column = 0;
        QRgb background = 0; // none when wholly transparent
        quint16 span = 1;
        quint8 valign = 0; // 0 top, 1 middle, 2 bottom
    };
    struct Row {
        std::vector<Cell> cells;
        QColor background;
        qreal height = 0;
    };
    qreal left = 0;
    qreal width = 0;
    qreal marginTop = 0;
    qreal marginBottom = 0;
    qreal padding = 0;
    qreal spacing = 0;
    qreal border = 0;
    QColor borderColour = QColor(0x88, 0x88, 0x88);
    bool breakBefore = false;
    bool breakAfter = false;
    std::vector<qreal> edges; // the left edge of each column, and the right edge of the last
    std::vector<Row> rows;
    int headerRows = 0;
    qreal headerHeight = 0; // the header rows with the spacing below each

    qreal rowHeight(int r) const { return rows[size_t(r)].height + spacing; }
    // Where the text of a cell begins below the top of its row: past the padding and half the border
    // line, lower in a cell aligned to the middle or the bottom. A row taller than a page is cut, and
    // painted, by it: a line at a cut is then on one page of the two.
    qreal textTop(const Row& row, const Cell& cell) const
    {
        const qreal inset = padding + (border > 0 ? std::min<qreal>(border, 1) / 2 : 0);
        const qreal content = row.height - 2 * inset;
        if (cell.valign == 1)
            return inset + (content - cell.text->height()) / 2;
        if (cell.valign == 2)
            return inset + content - cell.text->height();
        return inset;
    }
};

// What the body is read into, in order. A piece is let go of once the pages it is placed on are
// recorded.
struct BodyLayout::Piece {
    enum Kind { FlowPiece, TablePiece, Section } kind = FlowPiece;
    std::shared_ptr<Flow> flow;
    std::unique_ptr<Table> table;
    QString section;
    bool textGiven = false; // a page's record has given its text (or its header's) to the body's
};

// Part of a piece on a page: a stretch [from, to) of a flow, or rows [from, to) of a table (the
// header rows are rows too), or a slice [sliceTop, sliceBottom) of one row taller than a page.
struct BodyLayout::Placement {
    int piece = 0;
    qreal y = 0; // on the page
    qreal from = 0;
    qreal to = 0;
    qreal sliceTop = 0;
    qreal sliceBottom = 1e9;
};

struct BodyLayout::Page {
    std::vector<Placement> placements; // until the page is complete and recorded
    QString section;
    qsizetype record = -1; // in the spool
};

namespace
{

constexpr int AskEvery = 200; // rows or pieces between two questions whether to stop

// Where a table ends whose start tag has been read: *from is where its reading goes on, *depth how
// many tables are open there. -1 when the HTML read so far ends first and more may follow (not
// final): *from is then where to go on once it has.
qsizetype tableEnd(const QString& html, qsizetype* from, int* depth, bool final)
{
    HtmlScan scan(html, *from);
    for (HtmlScan::Token t = scan.next(); t.kind != HtmlScan::Token::End; t = scan.next()) {
        // A token that reaches the end of what is read may go on in what follows.
        if (!final && t.end >= html.size())
            return -1;
        *from = t.end;
        if (t.kind != HtmlScan::Token::Tag || t.name != QLatin1String("table"))
            continue;
        *depth += t.closing ? -1 : 1;
        if (*depth == 0)
            return t.end;
    }
    return final ? html.size() : -1;
}

bool isBlank(QStringView text)
{
    for (const QChar c : text)
        if (!c.isSpace())
            return false;
    return true;
}

int alignmentOf(const QString& value, int fallback)
{
    const QString v = value.trimmed().toLower();
    if (v == QLatin1String("center") || v == QLatin1String("middle"))
        return Qt::AlignHCenter;
    if (v == QLatin1String("right"))
        return Qt::AlignRight;
    if (v == QLatin1String("left"))
        return Qt::AlignLeft;
    if (v == QLatin1String("justify"))
        return Qt::AlignJustify;
    return fallback;
}

int valignOf(const QString& value, int fallback)
{
    const QString v = value.trimmed().toLower();
    if (v == QLatin1String("top"))
        return 0;
    if (v == QLatin1String("middle") || v == QLatin1String("center"))
        return 1;
    if (v == QLatin1String("bottom"))
        return 2;
    return fallback;
}

// A length in points from "12", "12px" or "12pt"; percent of whole from "50%"; < 0 when none.
qreal lengthOf(const QString& value, qreal whole)
{
    QString v = value.trimmed().toLower();
    if (v.isEmpty())
        return -1;
    bool ok = false;
    if (v.endsWith(QLatin1Char('%'))) {
        const qreal percent = v.chopped(1).trimmed().toDouble(&ok);
        return ok && percent >= 0 ? percent * whole / 100 : -1;
    }
    if (v.endsWith(QLatin1String("px")) || v.endsWith(QLatin1String("pt")))
        v.chop(2);
    const qreal length = v.trimmed().toDouble(&ok);
    return ok && length >= 0 ? length : -1;
}

// What a table, row or cell says of its text and its background.
void applyStyle(QStringView attributes, TextStyle* style, QColor* background,
                std::vector<std::pair<QString, QString>>* rest)
{
    const QString bgcolor = HtmlScan::attribute(attributes, QLatin1String("bgcolor"));
    if (!bgcolor.isNull() && background)
        *background = HtmlScan::colourOf(bgcolor);
    for (auto& [name, value] : HtmlScan::styleOf(attributes)) {
        if (name == QLatin1String("background-color") || name == QLatin1String("background")) {
            if (background)
                *background = HtmlScan::colourOf(value);
        } else if (!(style && style->apply(name, value)) && rest) {
            rest->emplace_back(name, value);
        }
    }
}

bool breaksPage(const std::vector<std::pair<QString, QString>>& style, QLatin1String which)
{
    return std::any_of(style.begin(), style.end(), [which](const auto& d) {
        return d.first == which && d.second.trimmed().toLower() == QLatin1String("always");
    });
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Reading the body

namespace
{

// One table of the body read into rows and cells, with each cell's HTML; null when it holds what the
// report does not lay out itself (a caption, rows spanning rows, text between rows).
struct TableSource {
    struct Cell {
        QString html;
        QStringView attributes;
        bool header = false; // th
        int span = 1;
    };
    struct Row {
        QStringView attributes;
        std::vector<Cell> cells;
        bool inHead = false;
    };
    QStringView attributes;
    std::vector<Row> rows;
};

std::optional<TableSource> readTable(const QString& html, qsizetype start, qsizetype end)
{
    TableSource source;
    HtmlScan scan(QStringView(html).left(end), start);
    const HtmlScan::Token open = scan.next();
    source.attributes = open.attributes;
    int depth = 1;
    bool inHead = false;
    qsizetype cellStart = -1;
    auto closeCell = [&](qsizetype at) {
        if (cellStart < 0)
            return;
        source.rows.back().cells.back().html = html.mid(cellStart, at - cellStart);
        cellStart = -1;
    };
    bool rowOpen = false;
    for (HtmlScan::Token t = scan.next(); t.kind != HtmlScan::Token::End; t = scan.next()) {
        if (t.kind == HtmlScan::Token::Tag && t.name == QLatin1String("table")) {
            depth += t.closing ? -1 : 1;
            if (depth == 0) {
                closeCell(t.begin);
                break;
            }
            continue;
        }
        if (depth > 1
            || (cellStart >= 0
                && !(t.kind == HtmlScan::Token::Tag
                     && (t.name == QLatin1String("td") || t.name == QLatin1String("th") || t.name == QLatin1String("tr")
                         || t.name == QLatin1String("thead") || t.name == QLatin1String("tbody")
                         || t.name == QLatin1String("tfoot")))))
            continue; // the content of a cell
        if (t.kind == HtmlScan::Token::Comment)
            continue;
        if (t.kind == HtmlScan::Token::Text) {
            if (!isBlank(QStringView(html).mid(t.begin, t.end - t.begin)))
                return std::nullopt;
            continue;
        }
        const QString& name = t.name;
        if (name == QLatin1String("thead") || name == QLatin1String("tbody") || name == QLatin1String("tfoot")) {
            closeCell(t.begin);
            rowOpen = false;
            inHead = !t.closing && name == QLatin1String("thead");
        } else if (name == QLatin1String("tr")) {
            closeCell(t.begin);
            rowOpen = !t.closing;
            if (rowOpen)
                source.rows.push_back({ t.attributes, {}, inHead });
        } else if (name == QLatin1String("td") || name == QLatin1String("th")) {
            closeCell(t.begin);
            if (t.closing)
                continue;
            if (!rowOpen) {
                // A cell after a closed row: Qt reads it as a table nested in the row's last cell, and
                // the report prints what Qt reads.
                if (!source.rows.empty())
                    return std::nullopt;
                source.rows.push_back({ {}, {}, inHead });
                rowOpen = true;
            }
            const QString rowspan = HtmlScan::attribute(t.attributes, QLatin1String("rowspan"));
            if (!rowspan.isNull() && rowspan.trimmed() != QLatin1String("1"))
                return std::nullopt;
            TableSource::Cell cell;
            cell.attributes = t.attributes;
            cell.header = name == QLatin1String("th");
            const QString colspan = HtmlScan::attribute(t.attributes, QLatin1String("colspan"));
            cell.span = colspan.isNull() ? 1 : std::clamp(colspan.trimmed().toInt(), 1, 1000);
            source.rows.back().cells.push_back(cell);
            if (t.selfClosing)
                continue;
            cellStart = t.end;
        } else if (name == QLatin1String("col") || name == QLatin1String("colgroup")) {
            continue;
        } else {
            return std::nullopt; // a caption, or an element between rows
        }
    }
    closeCell(end);
    return source;
}

// The style of a row's text, from its table's.
TextStyle rowStyleOf(const TableSource::Row& row, const TextStyle& tableStyle)
{
    TextStyle style = tableStyle;
    applyStyle(row.attributes, &style, nullptr, nullptr);
    return style;
}

// The style of a cell's text, from its row's: th is bold and centred.
TextStyle cellStyleOf(const TableSource::Row& row, const TableSource::Cell& cell, const TextStyle& rowStyle,
                      QColor* background)
{
    TextStyle style = rowStyle;
    style.bold = style.bold || cell.header;
    const int rowAlign = alignmentOf(HtmlScan::attribute(row.attributes, QLatin1String("align")), -1);
    style.align = Qt::Alignment(
        alignmentOf(HtmlScan::attribute(cell.attributes, QLatin1String("align")),
                    rowAlign >= 0 ? rowAlign : (cell.header ? int(Qt::AlignHCenter) : int(Qt::AlignLeft))));
    if (!HtmlScan::attribute(cell.attributes, QLatin1String("nowrap")).isNull())
        style.noWrap = true;
    applyStyle(cell.attributes, &style, background, nullptr);
    return style;
}

// Lays a table out: its columns, and each row's cells and height.
std::unique_ptr<BodyLayout::Table> layOutTable(const TableSource& source, qreal available,
                                               const TextStyle& documentStyle, CellTextCache& cells,
                                               const std::function<bool()>& cancelled, bool* stop)
{
    auto table = std::make_unique<BodyLayout::Table>();
    TextStyle tableStyle = documentStyle;
    QColor tableBackground;
    std::vector<std::pair<QString, QString>> rest;
    applyStyle(source.attributes, &tableStyle, &tableBackground, &rest);
    const auto attr = [&](QLatin1String name) { return HtmlScan::attribute(source.attributes, name); };
    table->padding = std::max<qreal>(0, lengthOf(attr(QLatin1String("cellpadding")), 0));
    const qreal spacing = lengthOf(attr(QLatin1String("cellspacing")), 0);
    table->spacing = spacing < 0 ? 2 : spacing;
    table->border = std::max<qreal>(0, lengthOf(attr(QLatin1String("border")), 0));
    for (const auto& [name, value] : rest) {
        if (name == QLatin1String("margin-top"))
            table->marginTop = std::max<qreal>(0, lengthOf(value, 0));
        else if (name == QLatin1String("margin-bottom"))
            table->marginBottom = std::max<qreal>(0, lengthOf(value, 0));
        else if (name == QLatin1String("border-color"))
            table->borderColour = HtmlScan::colourOf(value).isValid() ? HtmlScan::colourOf(value) : table->borderColour;
        else if (name == QLatin1String("border-collapse") && value.trimmed() == QLatin1String("collapse"))
            table->spacing = 0;
    }
    table->breakBefore = breaksPage(rest, QLatin1String("page-break-before"));
    table->breakAfter = breaksPage(rest, QLatin1String("page-break-after"));

    // Columns: as many as the widest row; widths from the cells of one column, in percent of the
    // table or in points; the columns without a width share what is left by their content.
    int columns = 0;
    for (const auto& row : source.rows) {
        int n = 0;
        for (const auto& cell : row.cells)
            n += cell.span;
        columns = std::max(columns, n);
    }
    const qreal givenWidth = lengthOf(attr(QLatin1String("width")), available);
    const bool autoWidth = givenWidth < 0;
    table->width = autoWidth ? available : std::min(givenWidth, available);
    // Each cell has its padding on both sides and half a border line on each (neighbours share one).
    const qreal cellExtra = 2 * table->padding + (table->border > 0 ? std::min<qreal>(table->border, 1) : 0);
    qreal inner = table->width - (columns + 1) * table->spacing;
    std::vector<qreal> given(size_t(columns), -1);
    for (const auto& row : source.rows) {
        int c = 0;
        for (const auto& cell : row.cells) {
            if (cell.span == 1 && given[size_t(c)] < 0) {
                const qreal w = lengthOf(HtmlScan::attribute(cell.attributes, QLatin1String("width")), inner);
                if (w >= 0)
                    given[size_t(c)] = w;
            }
            c += cell.span;
        }
    }
    // What a column's content would take on one line, for columns without a width.
    std::vector<qreal> natural(size_t(columns), 0);
    const bool anyFree = std::any_of(given.begin(), given.end(), [](qreal w) { return w < 0; });
    if (anyFree || autoWidth) {
        for (const auto& row : source.rows) {
            const TextStyle rowStyle = rowStyleOf(row, tableStyle);
            int c = 0;
            for (const auto& cell : row.cells) {
                if (cell.span == 1 && c < columns) {
                    const TextStyle style = cellStyleOf(row, cell, rowStyle, nullptr);
                    const auto text = cells.get(cell.html, 100000, style);
                    if (text->nestsTooDeep())
                        return nullptr;
                    natural[size_t(c)] = std::max(natural[size_t(c)], text->naturalWidth() + cellExtra);
                }
                c += cell.span;
            }
        }
    }
    std::vector<qreal> widths(size_t(columns), 0);
    qreal assigned = 0;
    for (int c = 0; c < columns; ++c)
        assigned += given[size_t(c)] >= 0 ? given[size_t(c)] : 0;
    if (autoWidth) {
        qreal wanted = 0;
        for (int c = 0; c < columns; ++c)
            wanted += given[size_t(c)] >= 0 ? given[size_t(c)] : natural[size_t(c)];
        table->width = std::min(available, wanted + (columns + 1) * table->spacing);
        inner = table->width - (columns + 1) * table->spacing;
    }
    if (assigned > inner && assigned > 0) {
        for (qreal& g : given)
            if (g >= 0)
                g *= inner / assigned;
        assigned = inner;
    }
    qreal freeNatural = 0;
    for (int c = 0; c < columns; ++c)
        if (given[size_t(c)] < 0)
            freeNatural += std::max<qreal>(natural[size_t(c)], 1);
    const qreal left = std::max<qreal>(inner - assigned, 0);
    for (int c = 0; c < columns; ++c) {
        if (given[size_t(c)] >= 0)
            widths[size_t(c)] = given[size_t(c)];
        else
            widths[size_t(c)] = freeNatural > 0 ? left * std::max<qreal>(natural[size_t(c)], 1) / freeNatural : 0;
    }
    // Columns with widths that fall short of the table share the rest by their widths.
    const qreal total = std::accumulate(widths.begin(), widths.end(), qreal(0));
    if (!autoWidth && total > 0 && total < inner - 0.5) {
        for (qreal& w : widths)
            w *= inner / total;
    }
    // No word is cut where its column can be widened: a column narrower than its widest word takes
    // the room from the columns that have more than theirs. The header rows and the first rows tell.
    {
        constexpr int Sampled = 100;
        std::vector<qreal> least(size_t(columns), 0);
        int sampled = 0;
        for (const auto& row : source.rows) {
            if (!row.inHead && ++sampled > Sampled)
                break;
            const TextStyle rowStyle = rowStyleOf(row, tableStyle);
            int c = 0;
            for (const auto& cell : row.cells) {
                if (cell.span == 1 && c < columns) {
                    const TextStyle style = cellStyleOf(row, cell, rowStyle, nullptr);
                    least[size_t(c)] = std::max(least[size_t(c)], cells.longestWord(cell.html, style) + cellExtra);
                }
                c += cell.span;
            }
        }
        qreal short_ = 0;
        qreal slack = 0;
        for (int c = 0; c < columns; ++c) {
            short_ += std::max<qreal>(least[size_t(c)] - widths[size_t(c)], 0);
            slack += std::max<qreal>(widths[size_t(c)] - least[size_t(c)], 0);
        }
        if (short_ > 0 && slack > 0) {
            const qreal given = std::min(short_, slack);
            for (int c = 0; c < columns; ++c) {
                const qreal need = least[size_t(c)] - widths[size_t(c)];
                if (need > 0)
                    widths[size_t(c)] += need * given / short_;
                else
                    widths[size_t(c)] -= -need * given / slack;
            }
        }
    }
    table->edges.resize(size_t(columns) + 1);
    qreal x = table->spacing;
    for (int c = 0; c < columns; ++c) {
        table->edges[size_t(c)] = x;
        x += widths[size_t(c)] + table->spacing;
    }
    table->edges[size_t(columns)] = x - table->spacing;
    const QString align = attr(QLatin1String("align")).toLower();
    if (align == QLatin1String("center"))
        table->left = (available - table->width) / 2;
    else if (align == QLatin1String("right"))
        table->left = available - table->width;

    // Rows: each cell laid out in its width.
    int asked = 0;
    for (const auto& rowSource : source.rows) {
        if (cancelled && ++asked % AskEvery == 0 && cancelled()) {
            *stop = true;
            return nullptr;
        }
        BodyLayout::Table::Row row;
        TextStyle rowStyle = tableStyle;
        row.background = tableBackground;
        applyStyle(rowSource.attributes, &rowStyle, &row.background, nullptr);
        const int rowValign = valignOf(HtmlScan::attribute(rowSource.attributes, QLatin1String("valign")), 0);
        int c = 0;
        qreal height = 0;
        row.cells.reserve(rowSource.cells.size());
        for (const auto& cellSource : rowSource.cells) {
            if (c >= columns)
                break;
            BodyLayout::Table::Cell cell;
            cell.column = c;
            cell.span = quint16(std::min(cellSource.span, columns - c));
            QColor background;
            const TextStyle style = cellStyleOf(rowSource, cellSource, rowStyle, &background);
            cell.background = background.isValid() ? background.rgba() : 0;
            cell.valign
                = quint8(valignOf(HtmlScan::attribute(cellSource.attributes, QLatin1String("valign")), rowValign));
            const qreal width = table->edges[size_t(c + cell.span - 1)] + widths[size_t(c + cell.span - 1)]
                - table->edges[size_t(c)] - cellExtra;
            cell.text = cells.get(cellSource.html, std::max<qreal>(width, 1), style);
            if (cell.text->nestsTooDeep())
                return nullptr;
            height = std::max(height, cell.text->height() + cellExtra);
            c += cell.span;
            row.cells.push_back(std::move(cell));
        }
        row.height = std::ceil(height * 4) / 4;
        table->rows.push_back(std::move(row));
    }
    for (const auto& row : source.rows) {
        if (!row.inHead)
            break;
        ++table->headerRows;
    }
    if (table->headerRows == int(table->rows.size()))
        table->headerRows = 0; // a table of header rows only is a table like any other
    for (int r = 0; r < table->headerRows; ++r)
        table->headerHeight += table->rowHeight(r);
    return table;
}

} // namespace

BodyLayout::BodyLayout(QSizeF body, const QString& logoUrl, const QImage& logo, std::function<bool()> cancelled)
    : m_body(body), m_logoUrl(logoUrl), m_logo(logo), m_cancelled(std::move(cancelled))
{
}

BodyLayout::BodyLayout(const QString& html, QSizeF body, const QString& logoUrl, const QImage& logo,
                       const std::function<bool()>& cancelled)
    : BodyLayout(body, logoUrl, logo, cancelled)
{
    m_html = html; // shared, not copied: the body is read whole
    finish();
}

bool BodyLayout::add(const QString& piece)
{
    if (m_failed)
        return false;
    if (m_html.isEmpty())
        m_html = piece; // shared, not copied
    else
        m_html += piece;
    // What could not be read yet (a comment, a style sheet or a tag that goes on) is read again only
    // once the text after its start has doubled: a comment left open is not searched again for each
    // piece.
    if (m_html.size() < m_readAgainAt)
        return true;
    if (!consume(false) || !paginate(false))
        return fail();
    const qsizetype waiting = std::min(m_styleFrom, m_tableAt >= 0 ? m_tableScan : m_scanFrom);
    m_readAgainAt = m_html.size() + std::max<qsizetype>(m_html.size() - waiting, 0);
    // What is laid out is let go of: the rest is copied, and the piece (which its maker may share)
    // goes.
    if (m_flowStart > 0) {
        m_newlinesBefore += QStringView(m_html).left(m_flowStart).count(u'\n');
        m_html = m_html.mid(m_flowStart);
        m_base += m_flowStart;
        m_scanFrom -= m_flowStart;
        m_styleFrom = std::max<qsizetype>(m_styleFrom - m_flowStart, 0);
        m_checked -= m_flowStart;
        m_readAgainAt -= m_flowStart;
        if (m_tableAt >= 0) {
            m_tableAt -= m_flowStart;
            m_tableScan -= m_flowStart;
        }
        m_flowStart = 0;
    }
    return true;
}

bool BodyLayout::finish()
{
    const bool read = !m_failed && consume(true);
    m_html = QString();
    // The laid-out cells stay with the rows that show them; what the cache knew by their HTML goes.
    m_cells.reset();
    if (!read || !paginate(true))
        return fail();
    m_laidOut = true;
    return true;
}

bool BodyLayout::fail()
{
    m_failed = true;
    m_pieces.clear();
    m_pages.clear();
    m_headings.clear();
    m_cells.reset();
    return false;
}

void BodyLayout::setError(const QString& reason, qsizetype at)
{
    m_error = reason;
    at = std::clamp<qsizetype>(at, 0, m_html.size());
    m_errorOffset = m_base + at;
    m_errorNewlines = m_newlinesBefore + QStringView(m_html).left(at).count(u'\n');
}

BodyLayout::~BodyLayout() = default;

BodyLayout::FlowFault BodyLayout::readFlow(QTextDocument* doc, const QString& html) const
{
    doc->setUndoRedoEnabled(false);
    doc->setUseDesignMetrics(true);
    doc->setDocumentMargin(0);
    doc->setDefaultFont(TextStyle().font());
    doc->setDefaultStyleSheet(m_styleSheet);
    if (!m_logo.isNull())
        doc->addResource(QTextDocument::ImageResource, QUrl(m_logoUrl), m_logo);
    doc->setHtml(html);
    if (framesNestDeeper(doc->rootFrame(), MaxTableNesting))
        return FlowFault::TooDeep;
    if (richLayoutCost(doc, 1) > MaxFlowCost)
        return FlowFault::TooCostly;
    // With a paint device a document lays itself out as its HTML is read: it gets one only once its
    // tables are known to nest within bounds.
    doc->documentLayout()->setPaintDevice(reportLayoutDevice());
    doc->setTextWidth(m_body.width());
    return FlowFault::None;
}

int BodyLayout::pageCount() const
{
    return int(m_pages.size());
}

// Where in html, from from to to, a table opens more than MaxTableNesting deep as its start and end
// tags nest; from when none does (Qt also nests a table where a cell follows a closed row).
qsizetype BodyLayout::tableTooDeepAt(const QString& html, qsizetype from, qsizetype to)
{
    int depth = 0;
    HtmlScan scan(html, from);
    for (HtmlScan::Token t = scan.next(); t.kind != HtmlScan::Token::End && t.begin < to; t = scan.next()) {
        if (t.kind != HtmlScan::Token::Tag || t.name != QLatin1String("table"))
            continue;
        depth += t.closing ? -1 : 1;
        if (depth > MaxTableNesting)
            return t.begin;
    }
    return from;
}

// The style sheets of the body apply to all of it that is laid out after them: to the whole of a body
// read at once.
void BodyLayout::collectStyleSheets(bool final)
{
    HtmlScan scan(m_html, m_styleFrom);
    QString found;
    for (HtmlScan::Token t = scan.next(); t.kind != HtmlScan::Token::End; t = scan.next()) {
        if (!final && t.end >= m_html.size())
            break;
        if (t.kind == HtmlScan::Token::Tag && t.name == QLatin1String("style") && !t.closing) {
            const qsizetype from = t.end;
            scan.skipRawText(t.name);
            if (!final && scan.position() >= m_html.size())
                break;
            const qsizetype close = m_html.lastIndexOf(QLatin1String("</"), scan.position());
            found += QStringView(m_html).mid(from, std::max<qsizetype>(close - from, 0));
            found += QLatin1Char('\n');
        }
        m_styleFrom = scan.position();
    }
    if (found.isEmpty())
        return;
    m_styleSheet += found;
    // Cells laid out before stay as they are; those to come take the new sheet.
    m_cells.reset();
}

bool BodyLayout::checkBounds(qsizetype to)
{
    if (to <= m_checked)
        return true;
    qsizetype faultAt = -1;
    const QString fault
        = m_bounds.check(QStringView(m_html).mid(m_checked, to - m_checked), m_base + m_checked, &faultAt);
    m_checked = to;
    if (fault.isEmpty())
        return true;
    setError(fault, faultAt - m_base);
    return false;
}

void BodyLayout::refuse(const QString& resource, qsizetype from)
{
    setError({}, std::max<qsizetype>(m_html.indexOf(resource, from), from));
    m_error = refusedResourceMessage(resource, m_errorNewlines + 1);
}

bool BodyLayout::addFlow(qsizetype end)
{
    const QStringView text = QStringView(m_html).mid(m_flowStart, end - m_flowStart);
    if (isBlank(text))
        return true;
    // A stretch that is only markup without text (an end tag, a spacer of blanks) still counts:
    // a spacer paragraph makes room.
    auto flow = std::make_shared<Flow>();
    flow->html = text.toString();
    auto owned = std::make_unique<ReportTextDocument>();
    const ReportTextDocument* resources = owned.get();
    flow->doc = std::move(owned);
    QTextDocument* doc = flow->doc.get();
    const FlowFault fault = readFlow(doc, flow->html);
    if (fault == FlowFault::TooDeep) {
        setError(QStringLiteral("the report's tables nest more than %1 deep").arg(MaxTableNesting),
                 tableTooDeepAt(m_html, m_flowStart, end));
        return false;
    }
    if (fault == FlowFault::TooCostly) {
        // The outermost table of the stretch holds it.
        const qsizetype table = m_html.indexOf(QLatin1String("<table"), m_flowStart, Qt::CaseInsensitive);
        setError(QStringLiteral("the report's tables hold too much text for how deep they nest; a long text "
                                "is best kept out of tables in tables"),
                 table >= 0 && table < end ? table : m_flowStart);
        return false;
    }
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    flow->height = layout->documentSize().height();
    if (!resources->refusedResource().isEmpty()) {
        refuse(resources->refusedResource(), m_flowStart);
        return false;
    }
    qreal headingTop = -1;
    for (QTextFrame::iterator it = doc->rootFrame()->begin(); !it.atEnd(); ++it) {
        qreal top = 0;
        qreal bottom = 0;
        bool before = false;
        bool after = false;
        if (QTextFrame* frame = it.currentFrame()) {
            const QRectF rect = layout->frameBoundingRect(frame);
            top = rect.top();
            bottom = rect.bottom();
            before = frame->frameFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore;
            after = frame->frameFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysAfter;
            flow->breaks.push_back(bottom);
            headingTop = -1;
        } else {
            const QTextBlock block = it.currentBlock();
            const QRectF rect = layout->blockBoundingRect(block);
            top = rect.top();
            bottom = rect.bottom();
            before = block.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore;
            after = block.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysAfter;
            if (block.blockFormat().headingLevel() > 0) {
                // No break under a heading: it stays with what follows.
                if (headingTop < 0)
                    headingTop = top;
            } else {
                headingTop = -1;
                const QTextLayout* lines = block.layout();
                for (int i = 0; lines && i < lines->lineCount(); ++i) {
                    const QTextLine line = lines->lineAt(i);
                    flow->breaks.push_back(top + line.y() + line.height());
                }
                flow->breaks.push_back(bottom);
            }
        }
        if (before && top > 0.01)
            flow->forced.push_back(top);
        else if (before)
            flow->breakBefore = true;
        if (after)
            flow->forced.push_back(bottom);
    }
    flow->keepFrom = headingTop;
    flow->blank = doc->toPlainText().trimmed().isEmpty();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        const QString heading = block.text().simplified();
        if (level > 0 && !heading.isEmpty())
            flow->headings.push_back({ layout->blockBoundingRect(block).top(), { level, heading, 0 } });
    }
    constexpr qsizetype ShortFlow = 2000; // characters of HTML
    if (flow->html.size() <= ShortFlow && flow->height <= m_body.height())
        flow->doc.reset();
    else
        flow->html = QString();
    flow->breaks.push_back(flow->height);
    std::sort(flow->breaks.begin(), flow->breaks.end());
    flow->breaks.erase(std::unique(flow->breaks.begin(), flow->breaks.end()), flow->breaks.end());
    Piece piece;
    piece.kind = Piece::FlowPiece;
    piece.flow = std::move(flow);
    m_pieces.push_back(std::move(piece));
    return true;
}

bool BodyLayout::takeTable(qsizetype begin, qsizetype end)
{
    if (m_cancelled && ++m_asked % AskEvery == 0 && m_cancelled())
        return false;
    if (!checkBounds(end))
        return false;
    const std::optional<TableSource> source = readTable(m_html, begin, end);
    // Qt's rich text lays out what the report does not: it goes with the text around it.
    if (!source || source->rows.empty())
        return true;
    if (!addFlow(begin))
        return false;
    if (!m_cells)
        m_cells = std::make_unique<CellTextCache>(m_styleSheet);
    bool stop = false;
    auto table = layOutTable(*source, m_body.width(), TextStyle(), *m_cells, m_cancelled, &stop);
    if (stop)
        return false;
    if (!m_cells->refusedResource().isEmpty()) {
        refuse(m_cells->refusedResource(), begin);
        return false;
    }
    if (!table) {
        setError(QStringLiteral("the report's tables nest more than %1 deep").arg(MaxTableNesting),
                 tableTooDeepAt(m_html, begin, end));
        return false;
    }
    Piece piece;
    piece.kind = Piece::TablePiece;
    piece.table = std::move(table);
    m_pieces.push_back(std::move(piece));
    m_flowStart = end;
    return true;
}

bool BodyLayout::consume(bool final)
{
    collectStyleSheets(final);
    for (;;) {
        if (m_tableAt >= 0) {
            const qsizetype end = tableEnd(m_html, &m_tableScan, &m_tableDepth, final);
            if (end < 0)
                return true; // its end is still to come
            if (!takeTable(std::exchange(m_tableAt, -1), end))
                return false;
            m_scanFrom = end;
        }
        HtmlScan scan(m_html, m_scanFrom);
        const HtmlScan::Token t = scan.next();
        if (t.kind == HtmlScan::Token::End)
            break;
        // A token that reaches the end of what is read may go on in the next piece.
        if (!final && t.end >= m_html.size())
            return true;
        if (t.kind != HtmlScan::Token::Tag || t.closing) {
            m_scanFrom = t.end;
            continue;
        }
        if (t.name == QLatin1String("style") || t.name == QLatin1String("script")) {
            scan.skipRawText(t.name);
            if (!final && scan.position() >= m_html.size())
                return true;
            m_scanFrom = scan.position();
            continue;
        }
        if (t.name == QLatin1String("meta")
            && HtmlScan::attribute(t.attributes, QLatin1String("name"))
                    .compare(QLatin1String("running-header"), Qt::CaseInsensitive)
                == 0) {
            if (!checkBounds(t.end) || !addFlow(t.begin))
                return false;
            Piece piece;
            piece.kind = Piece::Section;
            piece.section = HtmlScan::attribute(t.attributes, QLatin1String("content")).simplified();
            m_pieces.push_back(std::move(piece));
            m_flowStart = m_scanFrom = t.end;
            continue;
        }
        m_scanFrom = t.end;
        if (t.name == QLatin1String("table")) {
            m_tableAt = t.begin;
            m_tableScan = t.end;
            m_tableDepth = 1;
        }
    }
    return !final || (checkBounds(m_html.size()) && addFlow(m_html.size()));
}

// ---------------------------------------------------------------------------------------------------
// Pages

bool BodyLayout::paginate(bool final)
{
    // A piece is placed once the next piece with content has come: the headings that end a stretch go
    // with what follows when that does not fit under them.
    std::size_t end = m_pieces.size();
    if (!final) {
        end = m_placed;
        for (std::size_t i = m_pieces.size(); i > m_placed; --i)
            if (m_pieces[i - 1].kind != Piece::Section) {
                end = i - 1;
                break;
            }
    }
    const qreal pageHeight = m_body.height();
    if (m_pages.empty())
        m_pages.push_back({});
    qreal& y = m_y;
    QString& section = m_section;
    auto newPage = [&] {
        m_pages.push_back({});
        m_pages.back().section = section;
        y = 0;
    };
    auto empty = [&] { return m_pages.back().placements.empty(); };
    // A section was named: the page its content begins on shows it (a spacer is no content).
    bool& sectionBegins = m_sectionBegins;
    auto place = [&](int piece, qreal from, qreal to, qreal height, qreal sliceTop = 0, qreal sliceBottom = 1e9) {
        const Piece& placed = m_pieces[size_t(piece)];
        if (sectionBegins && !(placed.kind == Piece::FlowPiece && placed.flow->blank)) {
            m_pages.back().section = section;
            sectionBegins = false;
        }
        m_pages.back().placements.push_back({ piece, y, from, to, sliceTop, sliceBottom });
        y += height;
    };
    // The height the first rows or lines of piece need on a page.
    auto firstUnit = [&](size_t index) -> qreal {
        for (; index < m_pieces.size(); ++index) {
            const Piece& p = m_pieces[index];
            if (p.kind == Piece::TablePiece) {
                const Table& t = *p.table;
                const int first = std::min(t.headerRows, int(t.rows.size()) - 1);
                return t.marginTop + t.spacing + t.headerHeight + (first >= t.headerRows ? t.rowHeight(first) : 0);
            }
            if (p.kind == Piece::FlowPiece)
                return p.flow->breaks.empty() ? 0 : p.flow->breaks.front();
        }
        return 0;
    };
    for (size_t index = m_placed; index < end; ++index) {
        const Piece& piece = m_pieces[index];
        const int id = int(index);
        if (piece.kind == Piece::Section) {
            section = piece.section;
            sectionBegins = true;
            continue;
        }
        if (piece.kind == Piece::FlowPiece) {
            const Flow& flow = *piece.flow;
            if (flow.breakBefore && !empty())
                newPage();
            const std::size_t firstPage = m_pages.size() - 1;
            std::vector<qreal> stops = flow.forced;
            stops.push_back(flow.height);
            std::sort(stops.begin(), stops.end());
            qreal from = 0;
            for (const qreal stop : stops) {
                if (stop <= from)
                    continue;
                if (from > 0 && !empty())
                    newPage();
                while (from < stop - 0.01) {
                    const qreal room = pageHeight - y;
                    if (stop - from <= room + 0.01) {
                        place(id, from, stop, stop - from);
                        from = stop;
                        break;
                    }
                    // The last place a page may end within the room.
                    auto it = std::upper_bound(flow.breaks.begin(), flow.breaks.end(), from + room + 0.01);
                    qreal cut = it == flow.breaks.begin() ? from : *(it - 1);
                    if (cut <= from + 0.01) {
                        if (!empty()) {
                            newPage();
                            continue;
                        }
                        cut = from + room; // a line taller than a page is cut
                    }
                    place(id, from, cut, cut - from);
                    from = cut;
                    newPage();
                }
            }
            // Headings that end the stretch go with what follows when that does not fit under them.
            if (flow.keepFrom >= 0 && !empty()) {
                Placement& last = m_pages.back().placements.back();
                if (last.piece == id && last.from < flow.keepFrom - 0.01 && y + firstUnit(index + 1) > pageHeight) {
                    const qreal to = last.to;
                    y -= last.to - flow.keepFrom;
                    last.to = flow.keepFrom;
                    newPage();
                    place(id, flow.keepFrom, to, to - flow.keepFrom);
                }
            }
            placeHeadings(index, firstPage);
            continue;
        }
        const Table& table = *piece.table;
        if (table.breakBefore && !empty())
            newPage();
        const int rows = int(table.rows.size());
        const qreal margin = empty() ? 0 : table.marginTop;
        if (!empty() && y + margin + firstUnit(index) - table.marginTop > pageHeight)
            newPage();
        y += empty() ? 0 : margin;
        y += table.spacing;
        // A header taller than a third of the page is printed once, not on every page.
        const bool repeatHeader = table.headerRows > 0 && table.headerHeight < pageHeight / 3;
        if (table.headerRows > 0)
            place(id, 0, table.headerRows, table.headerHeight);
        for (int r = table.headerRows; r < rows; ++r) {
            if (m_cancelled && ++m_asked % AskEvery == 0 && m_cancelled())
                return false;
            const qreal h = table.rowHeight(r);
            auto& placements = m_pages.back().placements;
            if (y + h <= pageHeight + 0.01) {
                if (!placements.empty() && placements.back().piece == id && qRound(placements.back().to) == r
                    && placements.back().sliceBottom >= 1e9) {
                    placements.back().to = r + 1;
                    y += h;
                } else {
                    place(id, r, r + 1, h);
                }
                continue;
            }
            const qreal headerRoom = repeatHeader ? table.headerHeight : 0;
            if (h <= pageHeight - headerRoom - table.spacing + 0.01) {
                newPage();
                y += table.spacing;
                if (repeatHeader)
                    place(id, 0, table.headerRows, table.headerHeight);
                place(id, r, r + 1, h);
                continue;
            }
            // A row taller than a page: cut between lines of its cells, each page under the header.
            qreal sliceTop = 0;
            while (sliceTop < h - 0.01) {
                qreal room = pageHeight - y;
                if (room < 24 && !empty()) {
                    newPage();
                    y += table.spacing;
                    if (repeatHeader)
                        place(id, 0, table.headerRows, table.headerHeight);
                    room = pageHeight - y;
                }
                qreal cut = sliceTop + room;
                if (cut < h) {
                    // Move the cut up to where no line of any cell is cut through.
                    for (const Table::Cell& cell : table.rows[size_t(r)].cells) {
                        const qreal top = table.textTop(table.rows[size_t(r)], cell);
                        const auto& bottoms = cell.text->lineBottoms();
                        // The first line that ends below the cut: the cut moves up to its top.
                        const auto crossing = std::upper_bound(bottoms.begin(), bottoms.end(), cut - top + 0.01);
                        if (crossing == bottoms.end())
                            continue;
                        const qreal lineTop = top + (crossing == bottoms.begin() ? 0 : *(crossing - 1));
                        if (lineTop > sliceTop + 0.01)
                            cut = std::min(cut, lineTop);
                    }
                } else {
                    cut = h;
                }
                place(id, r, r + 1, cut - sliceTop, sliceTop, cut);
                sliceTop = cut;
                if (sliceTop < h - 0.01) {
                    newPage();
                    y += table.spacing;
                    if (repeatHeader)
                        place(id, 0, table.headerRows, table.headerHeight);
                }
            }
        }
        y += table.marginBottom;
        if (table.breakAfter)
            newPage();
    }
    m_placed = end;
    // A last page left empty by a break at the very end is no page.
    if (final && m_pages.size() > 1 && m_pages.back().placements.empty())
        m_pages.pop_back();
    recordPages(final);
    return true;
}

void BodyLayout::placeHeadings(std::size_t index, std::size_t firstPage)
{
    // Each heading found in the flow stands where the flow was placed, in one of its stretches.
    for (const auto& [top, heading] : m_pieces[index].flow->headings) {
        int page = 0;
        for (std::size_t p = firstPage; p < m_pages.size(); ++p)
            for (const Placement& pl : m_pages[p].placements)
                if (pl.piece == int(index) && top >= pl.from - 0.01 && top < pl.to)
                    page = int(p);
        m_headings.append({ heading.level, heading.text, page });
    }
}

void BodyLayout::recordPages(bool final)
{
    const std::size_t complete = final ? m_pages.size() : m_pages.size() - 1;
    for (; m_recorded < complete; ++m_recorded)
        recordPage(m_pages[m_recorded]);
    // What no page still to be recorded shows is let go of.
    std::size_t kept = final ? m_pieces.size() : m_placed;
    if (!final && !m_pages.back().placements.empty())
        kept = std::min(kept, std::size_t(m_pages.back().placements.front().piece));
    for (; m_released < kept; ++m_released) {
        m_pieces[m_released].flow.reset();
        m_pieces[m_released].table.reset();
    }
}

// A page's record: the cells it shows, each once, then its placements. A placement of a table holds
// the table's measures and the rows placed; of a flow, its HTML, or the number of a flow kept whole.
void BodyLayout::recordPage(Page& page)
{
    RecordWriter texts;
    RecordWriter items;
    std::unordered_map<const CellText*, quint32> numbers;
    // A row taller than a page is printed a slice on each of several pages: its cells are kept
    // whole, once, rather than recorded whole on every one of them.
    const auto numberOf = [&](const std::shared_ptr<const CellText>& text, bool sliced) {
        const auto [it, added] = numbers.emplace(text.get(), quint32(numbers.size()));
        if (!added)
            return it->second;
        if (text->isRecordable() && !sliced) {
            texts.put(quint8(0));
            text->record(texts, m_fonts);
        } else {
            texts.put(quint8(1));
            texts.put(m_keptCells.numberOf(text));
        }
        return it->second;
    };
    items.put(quint64(page.placements.size()));
    for (const Placement& placement : page.placements) {
        Piece& piece = m_pieces[std::size_t(placement.piece)];
        items.put(placement.y);
        items.put(placement.from);
        items.put(placement.to);
        items.put(placement.sliceTop);
        items.put(placement.sliceBottom);
        if (piece.kind == Piece::FlowPiece) {
            const std::shared_ptr<Flow>& flow = piece.flow;
            items.put(quint8(0));
            items.put(quint8(!std::exchange(piece.textGiven, true)));
            items.put(quint8(bool(flow->doc)));
            if (flow->doc)
                items.put(m_keptFlows.numberOf(flow));
            else
                items.putString(flow->html);
            continue;
        }
        const Table& table = *piece.table;
        const int from = qRound(placement.from);
        const int to = qRound(placement.to);
        // Its text is the body's once: a repeated header, or a row's slice after its first, is not.
        const bool header = table.headerRows > 0 && from == 0;
        const bool given = header ? !std::exchange(piece.textGiven, true) : placement.sliceTop <= 0;
        items.put(quint8(1));
        items.put(quint8(given));
        items.put(table.left);
        items.put(table.width);
        items.put(table.padding);
        items.put(table.spacing);
        items.put(table.border);
        items.put(table.borderColour.rgba64());
        items.putArray(table.edges);
        items.put(quint64(std::max(to - from, 0)));
        const bool sliced = placement.sliceTop > 0 || placement.sliceBottom < 1e9;
        for (int r = from; r < to; ++r) {
            const Table::Row& row = table.rows[std::size_t(r)];
            items.put(quint8(row.background.isValid()));
            items.put(row.background.rgba64());
            items.put(row.height);
            items.put(quint64(row.cells.size()));
            for (const Table::Cell& cell : row.cells) {
                items.put(qint32(cell.column));
                items.put(cell.background);
                items.put(cell.span);
                items.put(cell.valign);
                items.put(numberOf(cell.text, sliced));
            }
        }
    }
    RecordWriter record;
    record.put(quint64(numbers.size()));
    record.append(texts);
    record.append(items);
    page.record = m_spool.add(record.bytes());
    page.placements = {};
}

// A page as its record has it: the tables hold the rows placed on it, from 0.
struct BodyLayout::PageContent {
    struct Item {
        Placement placement;
        bool given = false; // its text is the body's here (see plainText())
        std::shared_ptr<const Flow> flow; // a flow kept whole
        QString html; // of any other flow
        std::unique_ptr<Table> table;
    };
    std::vector<Item> items;
};

std::unique_ptr<BodyLayout::PageContent> BodyLayout::readPage(int index) const
{
    if (index < 0 || index >= pageCount())
        return nullptr;
    const QByteArray bytes = m_spool.at(m_pages[std::size_t(index)].record);
    if (!m_spool.error().isEmpty()) {
        m_readFault = m_spool.error();
        return nullptr;
    }
    RecordReader in(bytes);
    auto content = std::make_unique<PageContent>();
    std::vector<std::shared_ptr<const CellText>> texts(std::min<quint64>(in.get<quint64>(), quint64(bytes.size())));
    for (auto& text : texts) {
        if (in.get<quint8>() == 0) {
            text = CellText::fromRecord(in, m_fonts);
        } else {
            text = m_keptCells.at(in.get<quint32>());
        }
        if (!text)
            in.fail();
    }
    const quint64 count = std::min<quint64>(in.get<quint64>(), quint64(bytes.size()));
    for (quint64 i = 0; i < count && !in.failed(); ++i) {
        PageContent::Item item;
        item.placement.y = in.get<qreal>();
        item.placement.from = in.get<qreal>();
        item.placement.to = in.get<qreal>();
        item.placement.sliceTop = in.get<qreal>();
        item.placement.sliceBottom = in.get<qreal>();
        const bool isTable = in.get<quint8>() != 0;
        item.given = in.get<quint8>() != 0;
        if (!isTable) {
            if (in.get<quint8>() == 0)
                item.html = in.getString();
            else if (!(item.flow = m_keptFlows.at(in.get<quint32>())))
                in.fail();
            content->items.push_back(std::move(item));
            continue;
        }
        auto table = std::make_unique<Table>();
        table->left = in.get<qreal>();
        table->width = in.get<qreal>();
        table->padding = in.get<qreal>();
        table->spacing = in.get<qreal>();
        table->border = in.get<qreal>();
        table->borderColour = QColor::fromRgba64(in.get<QRgba64>());
        table->edges = in.getArray<qreal>();
        const quint64 rows = std::min<quint64>(in.get<quint64>(), quint64(bytes.size()));
        for (quint64 r = 0; r < rows && !in.failed(); ++r) {
            Table::Row row;
            const bool coloured = in.get<quint8>() != 0;
            const QRgba64 background = in.get<QRgba64>();
            if (coloured)
                row.background = QColor::fromRgba64(background);
            row.height = in.get<qreal>();
            const quint64 cells = std::min<quint64>(in.get<quint64>(), quint64(bytes.size()));
            for (quint64 c = 0; c < cells && !in.failed(); ++c) {
                Table::Cell cell;
                cell.column = in.get<qint32>();
                cell.background = in.get<QRgb>();
                cell.span = in.get<quint16>();
                cell.valign = in.get<quint8>();
                const quint32 text = in.get<quint32>();
                if (text < texts.size() && cell.column >= 0 && cell.span > 0
                    && std::size_t(cell.column) + cell.span < table->edges.size())
                    cell.text = texts[text];
                else
                    in.fail();
                row.cells.push_back(std::move(cell));
            }
            table->rows.push_back(std::move(row));
        }
        item.placement.from = 0;
        item.placement.to = qreal(table->rows.size());
        item.table = std::move(table);
        content->items.push_back(std::move(item));
    }
    if (in.failed()) {
        m_readFault = QStringLiteral("page %1 of the report could not be read back").arg(index + 1);
        return nullptr;
    }
    return content;
}

const QString& BodyLayout::readFault() const
{
    return m_readFault;
}

const QTextDocument* BodyLayout::documentOf(const Flow* kept, const QString& html,
                                            std::unique_ptr<QTextDocument>* made) const
{
    if (kept)
        return kept->doc.get();
    *made = std::make_unique<ReportTextDocument>();
    readFlow(made->get(), html);
    return made->get();
}

QString BodyLayout::sectionOn(int index) const
{
    return index >= 0 && index < pageCount() ? m_pages[size_t(index)].section : QString();
}

// ---------------------------------------------------------------------------------------------------
// Painting

void BodyLayout::paintTableRows(QPainter* painter, const Table& table, int from, int to, qreal y, qreal sliceTop,
                                qreal sliceBottom) const
{
    const bool slice = sliceTop > 0 || sliceBottom < 1e9;
    for (int r = from; r < to; ++r) {
        const Table::Row& row = table.rows[size_t(r)];
        const qreal rowTop = y - (slice ? sliceTop : 0);
        const qreal visibleTop = slice ? y : rowTop;
        const qreal visibleBottom = slice ? y + (std::min(sliceBottom, row.height) - sliceTop) : rowTop + row.height;
        // The row's colour in one go, under its cells; a cell of a colour of its own paints it over.
        if (row.background.isValid() && row.background.alpha() > 0 && !row.cells.empty()) {
            const Table::Cell& last = row.cells.back();
            const int end = last.column + last.span;
            painter->fillRect(QRectF(table.left + table.edges[size_t(row.cells.front().column)], visibleTop,
                                     table.edges[size_t(end)] - table.edges[size_t(row.cells.front().column)],
                                     visibleBottom - visibleTop),
                              row.background);
        }
        for (const Table::Cell& cell : row.cells) {
            const qreal left = table.left + table.edges[size_t(cell.column)];
            const int last = cell.column + cell.span - 1;
            const qreal right = table.left + table.edges[size_t(last) + 1]
                - (last + 1 < int(table.edges.size()) - 1 ? table.spacing : 0);
            const QRectF box(left, visibleTop, right - left, visibleBottom - visibleTop);
            if (qAlpha(cell.background) > 0)
                painter->fillRect(box, QColor::fromRgba(cell.background));
            const qreal inset = table.padding + (table.border > 0 ? std::min<qreal>(table.border, 1) / 2 : 0);
            const qreal top = rowTop + table.textTop(row, cell);
            if (slice && cell.column == 0 && sliceTop > 0 && top - rowTop + cell.text->height() <= sliceTop + 0.01) {
                // The row goes on from the page before: its first cell, the reference, says which row it is.
                painter->save();
                painter->setOpacity(0.6);
                cell.text->draw(painter, left + inset, visibleTop + inset);
                painter->restore();
            } else if (slice)
                cell.text->draw(painter, left + inset, top, sliceTop - (top - rowTop), sliceBottom - (top - rowTop));
            else
                cell.text->draw(painter, left + inset, top);
            if (table.border > 0) {
                painter->save();
                painter->setPen(QPen(table.borderColour, std::min<qreal>(table.border, 1)));
                painter->setBrush(Qt::NoBrush);
                painter->drawRect(box);
                painter->restore();
            }
        }
        y += (slice ? visibleBottom - visibleTop : row.height) + table.spacing;
    }
}

void BodyLayout::paintPage(QPainter* painter, int index) const
{
    const std::unique_ptr<PageContent> content = readPage(index);
    if (!content)
        return;
    for (const PageContent::Item& item : content->items) {
        const Placement& placement = item.placement;
        if (item.table) {
            paintTableRows(painter, *item.table, 0, int(item.table->rows.size()), placement.y, placement.sliceTop,
                           placement.sliceBottom);
            continue;
        }
        painter->save();
        painter->translate(0, placement.y - placement.from);
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text, Qt::black);
        context.clip = QRectF(0, placement.from, m_body.width(), placement.to - placement.from);
        painter->setClipRect(context.clip.adjusted(-2, 0, 2, 0));
        std::unique_ptr<QTextDocument> made;
        documentOf(item.flow.get(), item.html, &made)->documentLayout()->draw(painter, context);
        painter->restore();
    }
}

QString BodyLayout::plainText() const
{
    QStringList parts;
    for (int index = 0; index < pageCount(); ++index) {
        const std::unique_ptr<PageContent> content = readPage(index);
        if (!content)
            return {};
        for (const PageContent::Item& item : content->items) {
            if (!item.given)
                continue;
            if (!item.table) {
                std::unique_ptr<QTextDocument> made;
                parts << documentOf(item.flow.get(), item.html, &made)->toPlainText();
                continue;
            }
            for (const Table::Row& row : item.table->rows)
                for (const Table::Cell& cell : row.cells)
                    parts << cell.text->plainText();
        }
    }
    return parts.join(QLatin1Char('\n'));
}

QString BodyLayout::pageText(int index) const
{
    const std::unique_ptr<PageContent> content = readPage(index);
    if (!content)
        return {};
    QStringList parts;
    for (const PageContent::Item& item : content->items) {
        const Placement& placement = item.placement;
        if (item.table) {
            for (const Table::Row& row : item.table->rows)
                for (const Table::Cell& cell : row.cells)
                    parts << cell.text->plainText();
            continue;
        }
        std::unique_ptr<QTextDocument> made;
        const QTextDocument* doc = documentOf(item.flow.get(), item.html, &made);
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            const qreal top = doc->documentLayout()->blockBoundingRect(block).top();
            if (top >= placement.from - 0.01 && top < placement.to - 0.01)
                parts << block.text();
        }
    }
    return parts.join(QLatin1Char('\n'));
}

} // namespace korvane::reports
