#include "ReportDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace korvane::reports
{

namespace
{

// The page's margins, in points: the running header sits in the top one, the footer in the bottom
// one (PageFrame).
constexpr qreal SideMargin = 40;
constexpr qreal TopMargin = 58;
constexpr qreal BottomMargin = 50;

// The body is laid out as if on a device of 72 dots per inch, so that a unit is a point on every
// device it is later painted on.
QImage& layoutDevice()
{
    thread_local QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(72 / 0.0254));
        image.setDotsPerMeterY(qRound(72 / 0.0254));
        return image;
    }();
    return device;
}

// The tallest of the first few table headers (a table's opening tag and its thead) in html, laid out
// on their own at the body's width.
qreal headerHeightOf(const QString& html, qreal width, const QFont& font)
{
    constexpr int Sampled = 12;
    QString headers;
    qsizetype from = 0;
    for (int n = 0; n < Sampled; ++n) {
        const qsizetype start = html.indexOf(QLatin1String("<table"), from, Qt::CaseInsensitive);
        if (start < 0)
            break;
        const qsizetype head = html.indexOf(QLatin1String("<thead"), start, Qt::CaseInsensitive);
        const qsizetype headEnd = html.indexOf(QLatin1String("</thead>"), start, Qt::CaseInsensitive);
        const qsizetype next = html.indexOf(QLatin1String("<table"), start + 1, Qt::CaseInsensitive);
        from = start + 1;
        if (head < 0 || headEnd < 0 || (next >= 0 && next < head))
            continue;
        headers += QStringView(html).mid(start, headEnd + 8 - start);
        headers += QLatin1String("</table>");
        from = headEnd;
    }
    if (headers.isEmpty())
        return 0;
    QTextDocument doc;
    doc.setUseDesignMetrics(true);
    doc.setDocumentMargin(0);
    doc.setDefaultFont(font);
    doc.setHtml(headers);
    doc.documentLayout()->setPaintDevice(&layoutDevice());
    doc.setTextWidth(width);
    qreal tallest = 0;
    for (QTextFrame* frame : doc.rootFrame()->childFrames())
        tallest = std::max(tallest, doc.documentLayout()->frameBoundingRect(frame).height());
    return std::ceil(tallest);
}

// The colspan a cell's attributes give, 1 when they give none.
qint64 colspanOf(QStringView attributes)
{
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

// Why Qt would take far too long, or far too much memory, to read html, or nothing. The HTML is
// read about as Qt's rich text reads it: an element without an end tag (br, img...) holds nothing;
// a new paragraph, list item or row closes the one before, as a row closes its cells and a block
// closes a paragraph; an end tag closes the elements opened since its own; a cell that follows a
// closed row of its table opens a table of its own in the last cell (Qt nests one there); and a
// table has as many cells as its rows times its widest row, a cell as wide as its colspan, and the
// cells of the tables in its cells count towards it twice for every level they are nested. Comments
// and style sheets hold no elements. Where it cannot tell how Qt reads the HTML it counts more
// rather than fewer.
QString htmlFault(const QString& html)
{
    static const QSet<QByteArray> empty = { "br",   "img",   "hr",  "meta",  "link",   "input", "col",      "area",
                                            "base", "param", "wbr", "embed", "source", "track", "basefont", "frame" };
    static const QSet<QByteArray> blocks = { "p",  "div", "table", "ul", "ol",  "dl",         "h1", "h2",
                                             "h3", "h4",  "h5",    "h6", "pre", "blockquote", "hr", "center" };
    static const QSet<QByteArray> tableParts = { "table", "thead", "tbody", "tfoot" };
    // Qt makes a cell at most this many columns wide.
    constexpr qint64 WidestColspan = 20480;
    struct Open {
        QByteArray name;
        // Of a table:
        bool closedRow = false; // one of its rows has been closed
        qint64 rows = 0;
        qint64 columns = 0; // of the row being read
        qint64 widest = 0;
        qint64 nestedCells = 0; // of the tables nested in it, weighed by the time they take
    };
    std::vector<Open> open;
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
    auto push = [&](const QByteArray& name) {
        if (name == "tr") {
            if (Open* t = table()) {
                ++t->rows;
                t->columns = 0;
            }
        }
        open.push_back({ name });
    };
    const qsizetype size = html.size();
    for (qsizetype pos = html.indexOf(QLatin1Char('<')); pos >= 0 && pos < size;
         pos = html.indexOf(QLatin1Char('<'), pos + 1)) {
        if (QStringView(html).mid(pos, 4) == QLatin1String("<!--")) {
            pos = html.indexOf(QLatin1String("-->"), pos + 4);
            if (pos < 0)
                break;
            continue;
        }
        const bool end = pos + 1 < size && html.at(pos + 1) == QLatin1Char('/');
        qsizetype at = pos + (end ? 2 : 1);
        QByteArray name;
        while (at < size && html.at(at).unicode() < 128 && html.at(at).isLetterOrNumber())
            name += char(html.at(at++).toLower().unicode());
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
            pos = html.indexOf(QLatin1String("</style"), pos, Qt::CaseInsensitive);
            if (pos < 0)
                break;
            continue;
        }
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
            popWhile({ "td", "th" });
            Open* t = table();
            if (top() != "tr" || !t) {
                if (!t || !tableParts.contains(top()) || t->closedRow)
                    push("table");
                push("tr");
                t = table();
            }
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
                || outermost->rows * outermost->widest + outermost->nestedCells > ReportDocument::MaxTableCells)
                return QStringLiteral("a table of the report has more than %1 cells; a long table is best made "
                                      "of tables of fewer rows")
                    .arg(ReportDocument::MaxTableCells);
        }
        push(name);
        if (int(open.size()) > ReportDocument::MaxElementDepth)
            return QStringLiteral("the report's HTML nests more than %1 elements deep; is an element of a "
                                  "repeated section left open?")
                .arg(ReportDocument::MaxElementDepth);
    }
    return {};
}

// Whether the frames below frame nest more than levels deep; it looks no deeper than that.
bool nestsDeeper(const QTextFrame* frame, int levels)
{
    if (levels < 0)
        return true;
    const QList<QTextFrame*> children = frame->childFrames();
    return std::any_of(children.begin(), children.end(),
                       [levels](const QTextFrame* child) { return nestsDeeper(child, levels - 1); });
}

bool tableSpansPages(const QRectF& rect, qreal pageHeight)
{
    return std::floor(rect.top() / pageHeight) != std::floor((rect.bottom() - 1) / pageHeight);
}

} // namespace

PageSetup PageSetup::forLocale(const QLocale& locale, QPageLayout::Orientation orientation)
{
    PageSetup setup;
    setup.size = QPageSize(locale.measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter : QPageSize::A4);
    setup.orientation = orientation;
    return setup;
}

QSizeF PageSetup::paperSize() const
{
    const QSizeF portrait = size.size(QPageSize::Point);
    return orientation == QPageLayout::Landscape ? portrait.transposed() : portrait;
}

QRectF PageSetup::bodyRect() const
{
    const QSizeF paper = paperSize();
    return QRectF(SideMargin, TopMargin, paper.width() - 2 * SideMargin, paper.height() - TopMargin - BottomMargin);
}

ReportDocument::ReportDocument(const ReportOutput& output, const PageSetup& setup,
                               const std::function<bool()>& cancelled)
    : m_setup(setup), m_doc(std::make_unique<QTextDocument>()), m_frame(PageFrame::of(output))
{
    m_doc->setUndoRedoEnabled(false);
    m_doc->setUseDesignMetrics(true);
    m_doc->setDocumentMargin(0);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(9);
    m_doc->setDefaultFont(font);
    if (!output.logo.isNull())
        m_doc->addResource(QTextDocument::ImageResource, QUrl(output.logoUrl), output.logo);
    if (cancelled && cancelled())
        return;
    m_layoutError = htmlFault(output.html);
    if (!m_layoutError.isEmpty())
        return;
    // Reading the HTML is the one step that cannot be cut short: a second or so for each ten
    // thousand rows of a register.
    m_doc->setHtml(output.html);
    // The tables as Qt made them of the HTML.
    if (nestsDeeper(m_doc->rootFrame(), MaxNesting))
        m_layoutError = QStringLiteral("the report's tables nest more than %1 deep").arg(MaxNesting);
    else
        m_laidOut = layOut(output.html, cancelled);
    if (!m_laidOut) {
        m_headedTables.clear();
        m_doc->clear();
    }
}

// A table's header rows (thead) are repeated on every page the table continues on. The text layout
// would repeat them itself, but it then paints every repetition of a table on each page it paints,
// which makes a register of thousands of rows take minutes. So the layout is told of no header rows;
// a strip above the body of each page is kept free, and the header of a table that continues on the
// page is painted there from where the table begins.
bool ReportDocument::layOut(const QString& html, const std::function<bool()>& cancelled)
{
    for (QTextFrame* frame : m_doc->rootFrame()->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(frame);
        if (!table)
            continue;
        QTextTableFormat format = table->format();
        const int headerRows = std::min(format.headerRowCount(), table->rows() - 1);
        if (headerRows <= 0)
            continue;
        format.setHeaderRowCount(0);
        table->setFormat(format);
        m_headedTables.push_back({ table, headerRows, {}, 0, 0 });
    }
    const QSizeF body = m_setup.bodyRect().size();
    // The strip is as tall as the first headers, laid out on their own; should a later header that
    // is repeated be taller, the body is laid out again.
    m_headerReserve = m_headedTables.empty() ? 0 : headerHeightOf(html, body.width(), m_doc->defaultFont());
    m_doc->documentLayout()->setPaintDevice(&layoutDevice());
    m_doc->setPageSize(QSizeF(body.width(), body.height() - m_headerReserve));
    if (!layOutInSteps(cancelled))
        return false;
    measureTables();
    qreal tallest = 0;
    const qreal pageHeight = m_doc->pageSize().height();
    for (const HeadedTable& t : m_headedTables) {
        // A header that is itself cut by a page break says nothing of the height it needs.
        const bool headerCut = tableSpansPages(QRectF(0, t.rect.top(), 1, t.headerHeight), pageHeight);
        if (!headerCut && tableSpansPages(t.rect, pageHeight))
            tallest = std::max(tallest, t.headerHeight);
    }
    if (tallest > m_headerReserve && tallest < body.height() / 3) {
        m_headerReserve = std::ceil(tallest);
        m_doc->setPageSize(QSizeF(body.width(), body.height() - m_headerReserve));
        if (!layOutInSteps(cancelled))
            return false;
        measureTables();
    }
    return true;
}

bool ReportDocument::layOutInSteps(const std::function<bool()>& cancelled)
{
    if (!cancelled)
        return true;
    // The layout goes as far as the block asked about; a stretch of this many blocks takes a tenth of
    // a second or two, a table of a register's chunk laid out whole.
    constexpr int StepBlocks = 500;
    QAbstractTextDocumentLayout* layout = m_doc->documentLayout();
    int blocks = 0;
    for (QTextBlock block = m_doc->begin(); block.isValid(); block = block.next()) {
        if (++blocks % StepBlocks != 0)
            continue;
        layout->blockBoundingRect(block);
        if (cancelled())
            return false;
    }
    return !cancelled();
}

void ReportDocument::measureTables()
{
    QAbstractTextDocumentLayout* layout = m_doc->documentLayout();
    for (HeadedTable& t : m_headedTables) {
        t.rect = layout->frameBoundingRect(t.table);
        qreal bottom = t.rect.top();
        for (int c = 0; c < t.table->columns(); ++c) {
            const QTextTableCell cell = t.table->cellAt(t.headerRows - 1, c);
            const QRectF last = layout->blockBoundingRect(cell.lastCursorPosition().block());
            bottom = std::max(bottom, last.bottom());
        }
        const QTextTableFormat format = t.table->format();
        t.headerHeight = bottom - t.rect.top() + format.cellPadding() + format.border() + format.cellSpacing();
        t.bodyTop = t.rect.bottom();
        for (int c = 0; c < t.table->columns(); ++c) {
            const QTextTableCell cell = t.table->cellAt(t.headerRows, c);
            t.bodyTop = std::min(t.bodyTop, layout->blockBoundingRect(cell.firstCursorPosition().block()).top());
        }
    }
}

QList<QRectF> ReportDocument::headersLeftBehindOn(int index) const
{
    const qreal pageHeight = m_doc->pageSize().height();
    const qreal top = index * pageHeight;
    const qreal bottom = top + pageHeight;
    QList<QRectF> behind;
    auto t = std::lower_bound(m_headedTables.begin(), m_headedTables.end(), top,
                              [](const HeadedTable& table, qreal y) { return table.rect.top() < y; });
    for (; t != m_headedTables.end() && t->rect.top() < bottom; ++t) {
        const qreal headerBottom = t->rect.top() + t->headerHeight;
        if (headerBottom <= bottom && t->bodyTop >= bottom)
            behind << QRectF(0, t->rect.top(), m_setup.bodyRect().width(), bottom - t->rect.top());
    }
    return behind;
}

const ReportDocument::HeadedTable* ReportDocument::tableContinuingOn(int index) const
{
    const qreal pageHeight = m_doc->pageSize().height();
    const qreal top = index * pageHeight;
    // The tables are in document order: the last one that begins above this page is the candidate.
    auto after = std::upper_bound(m_headedTables.begin(), m_headedTables.end(), top,
                                  [](qreal y, const HeadedTable& t) { return y <= t.rect.top(); });
    if (after == m_headedTables.begin())
        return nullptr;
    const HeadedTable& t = *(after - 1);
    // It continues here when rows below its header reach onto this page.
    if (t.rect.bottom() > top + 1 && t.rect.top() + t.headerHeight < top)
        return &t;
    return nullptr;
}

ReportDocument::~ReportDocument() = default;

int ReportDocument::pageCount() const
{
    return m_laidOut ? m_doc->pageCount() : 0;
}

void ReportDocument::paintPage(QPainter* painter, int index, int totalPages) const
{
    const QRectF body = m_setup.bodyRect();
    painter->save();

    m_frame.paint(painter, m_setup, index, totalPages);

    // The body: the document's page index, shifted into the body rectangle, below the header of a
    // table that goes on from the page before. The strip kept for that header is left free at the
    // foot of the page, so every page starts right under the running header.
    const qreal pageHeight = m_doc->pageSize().height();
    const HeadedTable* continued = tableContinuingOn(index);
    const qreal bodyTop = body.top() + (continued ? continued->headerHeight : 0);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);
    painter->save();
    painter->translate(body.left(), bodyTop - index * pageHeight);
    context.clip = QRectF(0, index * pageHeight, body.width(), pageHeight);
    // A header left alone at the foot of the page is not printed there: the next page has it above
    // the table's first rows.
    const QList<QRectF> behind = headersLeftBehindOn(index);
    if (behind.isEmpty()) {
        painter->setClipRect(context.clip);
    } else {
        QPainterPath visible;
        visible.addRect(context.clip);
        for (const QRectF& header : behind) {
            QPainterPath hidden;
            hidden.addRect(header);
            visible = visible.subtracted(hidden);
        }
        painter->setClipPath(visible);
    }
    m_doc->documentLayout()->draw(painter, context);
    painter->restore();

    if (continued) {
        painter->translate(body.left(), bodyTop - continued->headerHeight - continued->rect.top());
        context.clip = QRectF(0, continued->rect.top(), body.width(), continued->headerHeight);
        painter->setClipRect(context.clip);
        m_doc->documentLayout()->draw(painter, context);
    }
    painter->restore();
}

bool ReportDocument::writePdf(const QString& path, QString* error,
                              const std::function<bool(int done, int total)>& progress) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    {
        QPdfWriter writer(&file);
        writer.setCreator(QStringLiteral("Korvane"));
        writer.setTitle(m_frame.title);
        writer.setPageLayout(QPageLayout(m_setup.size, m_setup.orientation, QMarginsF(0, 0, 0, 0)));
        QPainter painter;
        if (!painter.begin(&writer)) {
            file.cancelWriting();
            if (error)
                *error = QStringLiteral("the PDF could not be started");
            return false;
        }
        const qreal scale = writer.resolution() / 72.0;
        painter.scale(scale, scale);
        const int total = pageCount();
        for (int i = 0; i < total; ++i) {
            if (i > 0)
                writer.newPage();
            paintPage(&painter, i, total);
            if (progress && !progress(i + 1, total)) {
                painter.end();
                file.cancelWriting();
                if (error)
                    *error = QStringLiteral("cancelled");
                return false;
            }
        }
        painter.end();
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool ReportDocument::writeHtml(const ReportOutput& output, const QString& path, QString* error)
{
    QString html = output.html;
    if (!html.trimmed().startsWith(QLatin1String("<!DOCTYPE"), Qt::CaseInsensitive)
        && !html.trimmed().startsWith(QLatin1String("<html"), Qt::CaseInsensitive)) {
        html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title></head>\n<body>\n")
                   .arg(output.title.toHtmlEscaped())
            + html + QStringLiteral("\n</body></html>\n");
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(html.toUtf8()) < 0 || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

QString ReportDocument::leadingPart(const QString& html, int maxChars)
{
    if (html.size() <= maxChars)
        return html;
    // Cut after the first row or paragraph that ends beyond the limit; the parser closes what is open.
    qsizetype cut = -1;
    for (const QLatin1String end : { QLatin1String("</tr>"), QLatin1String("</p>"), QLatin1String("</div>") }) {
        const qsizetype at = html.indexOf(end, maxChars, Qt::CaseInsensitive);
        if (at >= 0 && (cut < 0 || at + end.size() < cut))
            cut = at + end.size();
    }
    return cut < 0 ? html : html.left(cut);
}

} // namespace korvane::reports
