#include "ReportDocument.h"

#include "BodyLayout.h"
#include "CellText.h"

#include <QFileInfo>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QScopeGuard>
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

ReportDocument::Reader::Reader(const PageSetup& setup, std::function<bool()> cancelled)
    : m_setup(setup), m_cancelled(std::move(cancelled))
{
}

void ReportDocument::Reader::begin(const ReportOutput& head)
{
    m_fault = ReportError{ head.templateName, 0, {} };
    m_body = std::make_unique<BodyLayout>(m_setup.bodyRect().size(), head.logoUrl, head.logo, m_cancelled);
}

bool ReportDocument::Reader::add(const QString& piece, const BodyLines& lines)
{
    if (!m_body)
        return false;
    if (m_body->add(piece))
        return true;
    setFault(lines);
    return false;
}

void ReportDocument::Reader::setFault(const BodyLines& lines)
{
    m_fault.reason = m_body->error();
    m_faultOffset = m_body->errorOffset();
    m_faultNewlines = m_body->errorNewlines();
    if (!m_fault.reason.isEmpty() && m_faultOffset >= 0)
        m_fault.line = lines.lineAt(m_faultOffset, m_faultNewlines);
    m_body.reset();
}

namespace
{

ReportDocument::Reader readWhole(const ReportOutput& output, const PageSetup& setup,
                                 const std::function<bool()>& cancelled)
{
    ReportDocument::Reader reader(setup, cancelled);
    if (cancelled && cancelled())
        return reader;
    reader.begin(output);
    reader.add(output.html, output.bodyLines);
    return reader;
}

} // namespace

ReportDocument::ReportDocument(const ReportOutput& output, const PageSetup& setup,
                               const std::function<bool()>& cancelled)
    : ReportDocument(output, readWhole(output, setup, cancelled))
{
}

ReportDocument::ReportDocument(const ReportOutput& output, Reader&& reader)
    : m_setup(reader.m_setup), m_frame(PageFrame::of(output)), m_layoutFault(reader.m_fault)
{
    m_layoutFault.file = output.templateName;
    if (!reader.m_body)
        return;
    m_laidOut = reader.m_body->finish();
    if (m_laidOut) {
        m_body = std::move(reader.m_body);
        return;
    }
    reader.setFault(output.bodyLines);
    m_layoutFault = reader.m_fault;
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
            // A page that could not be read back is not written blank.
            const QString fault = m_laidOut ? m_body->readFault() : QString();
            if (!fault.isEmpty() || (progress && !progress(i + 1, total))) {
                painter.end();
                file.cancelWriting();
                if (error)
                    *error = fault.isEmpty() ? QStringLiteral("cancelled") : fault;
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
