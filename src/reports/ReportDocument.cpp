#include "ReportDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QUrl>

namespace korvane::reports {

namespace {

// The page frame, in points: the running header sits in the top margin, the page number in the
// bottom one.
constexpr qreal SideMargin = 40;
constexpr qreal TopMargin = 58;
constexpr qreal BottomMargin = 50;
constexpr qreal HeaderBaseline = 36;
constexpr qreal FooterBaseline = 26; // above the bottom edge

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

// The header and footer font for a painter whose units are points, whatever its device's resolution.
QFont frameFont(const QPaintDevice* device)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(7.5 * 72.0 / device->logicalDpiY());
    return font;
}

// Rows a table holds before it is continued as a table of its own. The text layout places a long
// table row by row against everything above it, so a register of thousands of rows in one table is
// laid out many times slower than the same rows in tables of this size.
constexpr int RowsPerTable = 40;

qsizetype indexOfTag(const QString& html, QLatin1String tag, qsizetype from)
{
    return html.indexOf(tag, from, Qt::CaseInsensitive);
}

// Splits every table of more than RowsPerTable rows into tables of that many, each opened as the
// first was and with its header rows (thead) repeated. Tables that hold tables stay whole.
QString splitLongTables(const QString& html)
{
    static const QLatin1String open("<table"), close("</table>"), rowEnd("</tr>"), headEnd("</thead>");
    QString out;
    qsizetype pos = 0;
    while (true) {
        const qsizetype start = indexOfTag(html, open, pos);
        if (start < 0)
            break;
        const qsizetype end = indexOfTag(html, close, start);
        const qsizetype openEnd = html.indexOf(QLatin1Char('>'), start);
        if (end < 0 || openEnd < 0 || openEnd > end)
            break;
        out += QStringView(html).mid(pos, start - pos);
        pos = end + close.size();
        const QStringView table = QStringView(html).mid(start, pos - start);
        if (indexOfTag(html, open, start + 1) < end && indexOfTag(html, open, start + 1) >= 0) {
            out += table; // a nested table: left as it is
            continue;
        }
        const QStringView openTag = QStringView(html).mid(start, openEnd + 1 - start);
        qsizetype bodyStart = openEnd + 1;
        QStringView head;
        const qsizetype headAt = indexOfTag(html, headEnd, bodyStart);
        if (headAt >= 0 && headAt < end) {
            head = QStringView(html).mid(bodyStart, headAt + headEnd.size() - bodyStart);
            bodyStart = headAt + headEnd.size();
        }
        out += QStringView(html).mid(start, bodyStart - start);
        qsizetype from = bodyStart;
        int rows = 0;
        while (true) {
            const qsizetype tr = indexOfTag(html, rowEnd, from);
            if (tr < 0 || tr > end)
                break;
            const qsizetype after = tr + rowEnd.size();
            out += QStringView(html).mid(from, after - from);
            from = after;
            if (++rows % RowsPerTable == 0 && indexOfTag(html, rowEnd, from) >= 0
                && indexOfTag(html, rowEnd, from) < end) {
                out += close;
                out += openTag;
                out += head;
            }
        }
        out += QStringView(html).mid(from, pos - from);
    }
    out += QStringView(html).mid(pos);
    return out;
}

// A table continued by splitLongTables follows its first part without a gap: the empty paragraph a
// text document keeps between two tables takes no height.
void closeGapsBetweenTables(QTextDocument* doc)
{
    QTextFrame* root = doc->rootFrame();
    const QList<QTextFrame*> frames = root->childFrames();
    for (qsizetype i = 0; i + 1 < frames.size(); ++i) {
        QTextCursor between(doc);
        between.setPosition(frames.at(i)->lastPosition() + 1);
        const QTextBlock block = between.block();
        if (block.length() > 1 || block.position() + block.length() != frames.at(i + 1)->firstPosition())
            continue;
        QTextBlockFormat format = block.blockFormat();
        format.setLineHeight(0, QTextBlockFormat::FixedHeight);
        format.setTopMargin(0);
        format.setBottomMargin(0);
        between.setBlockFormat(format);
    }
}

} // namespace

PageSetup PageSetup::forLocale(const QLocale& locale, QPageLayout::Orientation orientation)
{
    PageSetup setup;
    setup.size = QPageSize(locale.measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter
                                                                                   : QPageSize::A4);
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

ReportDocument::ReportDocument(const ReportOutput& output, const PageSetup& setup)
    : m_setup(setup)
    , m_doc(std::make_unique<QTextDocument>())
    , m_organisation(output.organisation)
    , m_title(output.title)
{
    m_doc->setUndoRedoEnabled(false);
    m_doc->setUseDesignMetrics(true);
    m_doc->setDocumentMargin(0);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(9);
    m_doc->setDefaultFont(font);
    if (!output.logo.isNull())
        m_doc->addResource(QTextDocument::ImageResource, QUrl(output.logoUrl), output.logo);
    m_doc->setHtml(splitLongTables(output.html));
    closeGapsBetweenTables(m_doc.get());
    // Laid out once, when everything is in place.
    m_doc->documentLayout()->setPaintDevice(&layoutDevice());
    m_doc->setPageSize(m_setup.bodyRect().size());
}

ReportDocument::~ReportDocument() = default;

int ReportDocument::pageCount() const
{
    return m_doc->pageCount();
}

void ReportDocument::paintPage(QPainter* painter, int index, int totalPages) const
{
    const QSizeF paper = m_setup.paperSize();
    const QRectF body = m_setup.bodyRect();
    painter->save();

    // Running header: the organisation on the left, the report's title on the right, a rule below.
    painter->setFont(frameFont(painter->device()));
    painter->setPen(QColor(80, 80, 80));
    const qreal width = paper.width() - 2 * SideMargin;
    const QFontMetricsF metrics(frameFont(&layoutDevice()), &layoutDevice());
    const QString right = metrics.elidedText(m_title, Qt::ElideRight, width * 0.45);
    const QString left = metrics.elidedText(m_organisation, Qt::ElideRight, width - metrics.horizontalAdvance(right) - 12);
    painter->drawText(QPointF(SideMargin, HeaderBaseline), left);
    painter->drawText(QPointF(paper.width() - SideMargin - metrics.horizontalAdvance(right), HeaderBaseline), right);
    painter->setPen(QPen(QColor(150, 150, 150), 0.5));
    painter->drawLine(QPointF(SideMargin, HeaderBaseline + 5), QPointF(paper.width() - SideMargin, HeaderBaseline + 5));

    // Footer: "page X of Y", centred.
    painter->setPen(QColor(80, 80, 80));
    const QString pageText = totalPages > 0 ? QStringLiteral("page %1 of %2").arg(index + 1).arg(totalPages)
                                            : QStringLiteral("page %1 of …").arg(index + 1);
    painter->drawText(QPointF((paper.width() - metrics.horizontalAdvance(pageText)) / 2,
                              paper.height() - FooterBaseline),
                      pageText);

    // The body: the document's page index, shifted into the body rectangle.
    const qreal pageHeight = m_doc->pageSize().height();
    painter->translate(body.left(), body.top() - index * pageHeight);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(0, index * pageHeight, body.width(), pageHeight);
    context.palette.setColor(QPalette::Text, Qt::black);
    painter->setClipRect(context.clip);
    m_doc->documentLayout()->draw(painter, context);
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
        writer.setTitle(m_title);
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
    for (const QLatin1String end : {QLatin1String("</tr>"), QLatin1String("</p>"), QLatin1String("</div>")}) {
        const qsizetype at = html.indexOf(end, maxChars, Qt::CaseInsensitive);
        if (at >= 0 && (cut < 0 || at + end.size() < cut))
            cut = at + end.size();
    }
    return cut < 0 ? html : html.left(cut);
}

} // namespace korvane::reports
