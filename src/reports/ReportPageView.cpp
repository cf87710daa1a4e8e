/*
 * Shows a report's pages one below another in a scroll area, painting each visible sheet from
 * pictures it asks of a PageServer. setPages connects the view to the server's pageRendered
 * signal. paintEvent requests every visible page it lacks, plus the next one, and pageRendered
 * files each picture under its page index. Each setPages call and each real change of zoom raises
 * m_serial and moves the current pictures to m_stale, so replies from an older serial are dropped
 * while stale pictures are drawn stretched until fresh ones arrive. keepNearest holds each picture
 * set to the pages nearest the current one.
 */
#include "ReportPageView.h"

#include "PageServer.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace korvane::reports
{

namespace
{

constexpr int Margin = 16; // around the pages, and between two of them
constexpr int ShadowOffset = 4;
// keepNearest cuts m_pictures and m_stale to this many each, so at most twice this many pictures
// are held at once.
constexpr int KeptPictures = 12; // the pages nearest the one in view
constexpr qreal ZoomStep = 1.25;
const QColor Desk(0x80, 0x80, 0x80);
const QColor ShadowColour(0, 0, 0, 90);

} // namespace

ReportPageView::ReportPageView(const PageSetup& setup, QWidget* parent) : QAbstractScrollArea(parent), m_setup(setup)
{
    setObjectName(QStringLiteral("pageView"));
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    // Always there, so that fitting the width does not make the bar come and go.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // paintEvent fills the whole viewport with the desk colour on every paint, so Qt need not
    // clear it first.
    viewport()->setAutoFillBackground(false);
}

ReportPageView::~ReportPageView() = default;

void ReportPageView::setPages(PageServer* server, int pages, bool complete)
{
    // Reconnecting only when the server changes keeps repeated setPages calls for the same server
    // from stacking up connections, which would deliver each picture more than once.
    if (server != m_server) {
        disconnect(m_rendered);
        m_server = server;
        m_rendered = connect(server, &PageServer::pageRendered, this, &ReportPageView::pageRendered);
    }
    m_pages = pages;
    m_complete = complete;
    // A new page count or completeness can change what the footers say ("of …" against "of 12"),
    // so every picture is renewed and asked for again under a new serial.
    renewPictures();
    applyFit();
    updateScrollBars();
    // Keeps the current page inside the new count: -1 becomes 0 once pages arrive, 7 becomes 4
    // when only 5 pages remain, and any page becomes -1 with none.
    const int current = pages == 0 ? -1 : std::clamp(m_current, 0, pages - 1);
    if (current != m_current) {
        m_current = current;
        Q_EMIT currentPageChanged(m_current);
    }
    viewport()->update();
}

int ReportPageView::currentPage() const
{
    return m_current;
}

void ReportPageView::goToPage(int index)
{
    const int pages = pageCount();
    if (pages == 0)
        return;
    index = std::clamp(index, 0, pages - 1);
    // With the bar's signals blocked, scrollContentsBy and so noteCurrentPage do not run, so
    // m_current becomes exactly index rather than the page that holds the upper third of the view;
    // the repaint they would have asked for is asked for below.
    const QSignalBlocker quiet(verticalScrollBar());
    verticalScrollBar()->setValue(index * pageStride());
    viewport()->update();
    if (index != m_current) {
        m_current = index;
        Q_EMIT currentPageChanged(m_current);
    }
}

void ReportPageView::setFit(Fit fit)
{
    m_fit = fit;
    applyFit();
    updateScrollBars();
    // A new fit changes the stride, so the scroll position is put back at the top of the same
    // page; with no pages goToPage returns at once.
    goToPage(m_current);
    viewport()->update();
}

void ReportPageView::setZoom(qreal zoom)
{
    // Set before zooming so that later resizes leave this zoom alone, because applyFit returns
    // early for Fit::Zoom.
    m_fit = Fit::Zoom;
    changeZoom(zoom);
    updateScrollBars();
    goToPage(m_current);
    viewport()->update();
}

void ReportPageView::zoomIn()
{
    setZoom(m_zoom * ZoomStep);
}

void ReportPageView::zoomOut()
{
    setZoom(m_zoom / ZoomStep);
}

qreal ReportPageView::scale() const
{
    // Worked through: at 96 logical dpi and zoom 1.0 this is 96 / 72 = 1.333 pixels per point, so
    // a paper 842 points high becomes a page 1123 pixels high and the stride becomes 1139.
    return m_zoom * logicalDpiX() / 72.0;
}

QSize ReportPageView::pageSize() const
{
    const QSizeF paper = m_setup.paperSize();
    return QSize(qRound(paper.width() * scale()), qRound(paper.height() * scale()));
}

int ReportPageView::pageStride() const
{
    return pageSize().height() + Margin;
}

QRect ReportPageView::pageRect(int index) const
{
    const QSize size = pageSize();
    const int contentWidth = size.width() + 2 * Margin;
    // A page narrower than the viewport is centred and the horizontal bar is ignored: a viewport
    // 1000 wide with a page 800 wide puts x at 100. Wider content is placed from the bar's value.
    const int left = std::max(Margin, (viewport()->width() - size.width()) / 2);
    const int x = contentWidth > viewport()->width() ? Margin - horizontalScrollBar()->value() : left;
    const int y = Margin + index * pageStride() - verticalScrollBar()->value();
    return QRect(QPoint(x, y), size);
}

void ReportPageView::applyFit()
{
    if (m_fit == Fit::Zoom)
        return;
    const QSizeF paper = m_setup.paperSize();
    const qreal base = logicalDpiX() / 72.0;
    // The zoom at which the paper's width plus both margins fills the viewport: 968 free pixels
    // over a 595-point paper at 1.333 gives about 1.22. WholePage takes this or the height's
    // factor, whichever is smaller.
    const qreal byWidth = (viewport()->width() - 2 * Margin) / (paper.width() * base);
    qreal zoom = byWidth;
    if (m_fit == Fit::WholePage)
        zoom = std::min(byWidth, (viewport()->height() - 2 * Margin) / (paper.height() * base));
    changeZoom(zoom);
}

void ReportPageView::changeZoom(qreal zoom)
{
    // Clamped to MinZoom..MaxZoom. A zoom that does not really change returns here, so a resize
    // that keeps the fitted zoom keeps its pictures and emits nothing.
    zoom = std::clamp(zoom, MinZoom, MaxZoom);
    if (qFuzzyCompare(zoom, m_zoom))
        return;
    m_zoom = zoom;
    renewPictures();
    Q_EMIT zoomChanged(m_zoom);
}

void ReportPageView::renewPictures()
{
    // Replies still on their way carry the old serial, and pageRendered drops them.
    ++m_serial;
    // A current picture replaces any older stale one of the same page. Clearing m_pending lets
    // paintEvent ask for those pages again at the new scale.
    for (auto it = m_pictures.cbegin(); it != m_pictures.cend(); ++it)
        m_stale.insert(it.key(), it.value());
    m_pictures.clear();
    m_pending.clear();
    keepNearest(&m_stale);
}

void ReportPageView::keepNearest(QHash<int, QImage>* pictures) const
{
    // Each pass removes the single page farthest from m_current. Among pages equally far, the one
    // removed depends on hash order. With m_current at -1, the highest pages go first.
    while (pictures->size() > KeptPictures) {
        auto farthest = pictures->begin();
        for (auto it = pictures->begin(); it != pictures->end(); ++it) {
            if (std::abs(it.key() - m_current) > std::abs(farthest.key() - m_current))
                farthest = it;
        }
        pictures->erase(farthest);
    }
}

void ReportPageView::request(int index)
{
    // Nothing to ask when there is no server, the index lies outside the pages, or the picture is
    // already here or on its way.
    if (!m_server || index < 0 || index >= m_pages || m_pictures.contains(index) || m_pending.contains(index))
        return;
    m_pending.insert(index);
    // The page total goes with the request only once layout is complete, and 0 goes while later
    // pages are still being laid out; the device pixel ratio lets the picture be made at the
    // screen's real resolution.
    m_server->requestPage(index, scale(), devicePixelRatioF(), m_complete ? m_pages : 0, m_serial);
}

void ReportPageView::pageRendered(int index, int serial, const QImage& image)
{
    // Replies made for an earlier server, zoom or page count are ignored.
    if (serial != m_serial)
        return;
    m_pending.remove(index);
    m_pictures.insert(index, image);
    m_stale.remove(index);
    keepNearest(&m_pictures);
    viewport()->update();
}

void ReportPageView::updateScrollBars()
{
    const QSize size = pageSize();
    const int pages = pageCount();
    const int contentWidth = size.width() + 2 * Margin;
    // Each page takes one stride, and one extra margin closes the stack: 5 pages at stride 1139
    // give 5711 pixels.
    const int contentHeight = pages == 0 ? 0 : pages * pageStride() + Margin;
    horizontalScrollBar()->setRange(0, std::max(0, contentWidth - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setRange(0, std::max(0, contentHeight - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(20);
}

void ReportPageView::noteCurrentPage()
{
    const int pages = pageCount();
    if (pages == 0)
        return;
    // The page that holds the upper third of the view; the last page once the view reaches the end.
    int index = (verticalScrollBar()->value() + viewport()->height() / 3 - Margin) / std::max(1, pageStride());
    // Requiring a maximum above 0 keeps a view in which every page already fits from jumping to
    // the last page.
    if (verticalScrollBar()->value() >= verticalScrollBar()->maximum() && verticalScrollBar()->maximum() > 0)
        index = pages - 1;
    index = std::clamp(index, 0, pages - 1);
    if (index != m_current) {
        m_current = index;
        Q_EMIT currentPageChanged(m_current);
    }
}

void ReportPageView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), Desk);
    if (m_pages == 0)
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int stride = std::max(1, pageStride());
    const int top = verticalScrollBar()->value();
    // Only the stride rows that the visible band can touch are visited; both ends are clamped so
    // that overscroll never indexes past the pages.
    const int first = std::clamp((top - Margin) / stride, 0, m_pages - 1);
    const int last = std::clamp((top + viewport()->height()) / stride, 0, m_pages - 1);
    for (int i = first; i <= last; ++i) {
        const QRect sheet = pageRect(i);
        // A page in the visited range can still lie wholly outside the viewport.
        if (!sheet.intersects(viewport()->rect()))
            continue;
        painter.fillRect(sheet.translated(ShadowOffset, ShadowOffset), ShadowColour);
        // A fresh picture was made at this zoom and is drawn unscaled at the sheet's corner. A
        // stale one is stretched into the sheet, and a blank white sheet stands in when there is
        // neither.
        if (const auto fresh = m_pictures.constFind(i); fresh != m_pictures.cend()) {
            painter.drawImage(sheet.topLeft(), *fresh);
            continue;
        }
        if (const auto stale = m_stale.constFind(i); stale != m_stale.cend())
            painter.drawImage(QRectF(sheet), *stale);
        else
            painter.fillRect(sheet, Qt::white);
        // Reached only for pages without a fresh picture; request itself skips pages already asked
        // for.
        request(i);
    }
    // The next page is likely to be wanted next.
    request(last + 1);
}

// Keeps the same page at the top when the window is resized and a fit zoom changes.
void ReportPageView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Saved first because the range changes below can clamp the scroll value, which passes through
    // scrollContentsBy and may move m_current.
    const int current = m_current;
    applyFit();
    updateScrollBars();
    if (current >= 0)
        goToPage(current);
}

void ReportPageView::scrollContentsBy(int, int)
{
    // Nothing is blitted: pageRect works out every page's place from the scroll values, so a full
    // repaint is enough, and the current page is worked out again from the new position.
    viewport()->update();
    noteCurrentPage();
}

void ReportPageView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    // PageUp and PageDown move by a whole page and land on its top, rather than by the scroll
    // bar's page step.
    case Qt::Key_PageUp:
        goToPage(m_current - 1);
        break;
    case Qt::Key_PageDown:
        goToPage(m_current + 1);
        break;
    case Qt::Key_Home:
        goToPage(0);
        break;
    case Qt::Key_End:
        goToPage(pageCount() - 1);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        // Other keys go to the scroll area unaccepted here, so that it decides what happens to
        // them.
        return;
    }
    event->accept();
}

void ReportPageView::wheelEvent(QWheelEvent* event)
{
    // Ctrl with the wheel zooms by a factor of 1.25 per notch, for instance 1.0, then 1.25, then
    // 1.5625. A purely sideways turn is accepted without any zoom.
    if (event->modifiers() & Qt::ControlModifier) {
        if (event->angleDelta().y() > 0)
            zoomIn();
        else if (event->angleDelta().y() < 0)
            zoomOut();
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

} // namespace korvane::reports
