#include "ReportDocument.h"

#include "BodyLayout.h"
#include "CellText.h"

#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <malloc.h>
#include <mutex>

namespace korvane::reports
{

namespace
{

// The page's margins, in points: the running header sits in the top one, the footer in the bottom
// one (PageFrame).
constexpr qreal SideMargin = 40;
constexpr qreal TopMargin = 58;
constexpr qreal BottomMargin = 50;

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
// rather than fewer. *faultAt is where the fault shows: the start tag that goes past the bound.
QString htmlFault(const QString& html, qsizetype* faultAt)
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
        qsizetype at = 0; // its start tag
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
    qsizetype tagStart = 0;
    auto push = [&](const QByteArray& name) {
        if (name == "tr") {
            if (Open* t = table()) {
                ++t->rows;
                t->columns = 0;
            }
        }
        open.push_back({ name, tagStart });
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
        tagStart = pos;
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
                || outermost->rows * outermost->widest + outermost->nestedCells > ReportDocument::MaxTableCells) {
                *faultAt = tagStart;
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

Q_LOGGING_CATEGORY(pdfWriting, "korvane.reports.pdf", QtInfoMsg)

// Qt's PDF engine compresses each page through two fresh buffers of 10 MB. With the allocator's
// defaults the heap grows for them and shrinks again on every page, and each page's content is
// copied into memory the kernel has to hand out anew: that took about half of the time a PDF took to
// write. Large blocks are kept for reuse instead, once for the process; after a PDF, what was kept is
// given back.
void keepLargeBlocksForReuse()
{
    static std::once_flag once;
    std::call_once(once, [] {
        constexpr int Mapped = 32 * 1024 * 1024; // the largest the allocator takes
        constexpr int Kept = 128 * 1024 * 1024;
        // An allocator that takes no such settings (a sanitizer's) only makes the PDF slower: that is
        // for whoever measures it, not for the user.
        if (mallopt(M_MMAP_THRESHOLD, Mapped) != 1 || mallopt(M_TRIM_THRESHOLD, Kept) != 1)
            qCDebug(pdfWriting, "the allocator's thresholds could not be set: PDFs are written more slowly");
    });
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
    : m_setup(setup), m_frame(PageFrame::of(output)), m_layoutFault{ output.templateName, 0, {} }
{
    if (cancelled && cancelled())
        return;
    qsizetype faultAt = -1;
    m_layoutFault.reason = htmlFault(output.html, &faultAt);
    if (m_layoutFault.reason.isEmpty()) {
        m_body = std::make_unique<BodyLayout>(output.html, m_setup.bodyRect().size(), output.logoUrl, output.logo,
                                              cancelled);
        m_laidOut = m_body->isLaidOut();
        m_layoutFault.reason = m_body->error();
        faultAt = m_body->errorOffset();
        if (!m_laidOut)
            m_body.reset();
    }
    if (!m_layoutFault.reason.isEmpty() && faultAt >= 0)
        m_layoutFault.line = output.bodyLines.lineAt(output.html, faultAt);
}

ReportDocument::~ReportDocument() = default;

int ReportDocument::pageCount() const
{
    return m_laidOut ? m_body->pageCount() : 0;
}

QList<BodyLayout::Heading> ReportDocument::headings() const
{
    return m_laidOut ? m_body->headings() : QList<BodyLayout::Heading>();
}

QString ReportDocument::plainText() const
{
    return m_laidOut ? m_body->plainText() : QString();
}

QString ReportDocument::pageText(int index) const
{
    return m_laidOut ? m_body->pageText(index) : QString();
}

void ReportDocument::paintPage(QPainter* painter, int index, int totalPages) const
{
    const QRectF body = m_setup.bodyRect();
    painter->save();

    // The frame names the section of the report the page belongs to, such as an asset type.
    PageFrame frame = m_frame;
    frame.section = m_laidOut ? m_body->sectionOn(index) : QString();
    frame.paint(painter, m_setup, index, totalPages);

    if (m_laidOut) {
        painter->translate(body.topLeft());
        m_body->paintPage(painter, index);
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
    keepLargeBlocksForReuse();
    // Whatever way the writing ends, the memory it leaves free goes back to the system.
    const auto giveBack = qScopeGuard([] { malloc_trim(0); });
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
