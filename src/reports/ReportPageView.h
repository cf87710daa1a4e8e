#pragma once

#include "ReportDocument.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QSet>

namespace korvane::reports
{

class PageServer;

// The pages of a report, one below the other as sheets of paper on a grey desk, at a zoom that
// fits the width, the whole page, or a factor of the paper's real size. The pages in view are asked
// of the report's page server and shown as their pictures come; until then a sheet shows the
// picture it had at the previous zoom, or stays blank.
class ReportPageView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    enum class Fit { Width, WholePage, Zoom };

    explicit ReportPageView(const PageSetup& setup, QWidget* parent = nullptr);
    ~ReportPageView() override;

    // complete false: the last pages are still being laid out, and the footers say "page X of …".
    void setPages(PageServer* server, int pages, bool complete);
    int pageCount() const { return m_pages; }
    const PageSetup& pageSetup() const { return m_setup; }
    // Whether the page's picture at the current zoom is in.
    bool isPainted(int index) const { return m_pictures.contains(index); }

    // The page in view, from 0; -1 with no pages.
    int currentPage() const;
    void goToPage(int index);

    Fit fit() const { return m_fit; }
    void setFit(Fit fit);
    // Pixels per point of paper at 100 % is the screen's dots per inch over 72.
    qreal zoom() const { return m_zoom; }
    void setZoom(qreal zoom);
    void zoomIn();
    void zoomOut();

    static constexpr qreal MinZoom = 0.1;
    static constexpr qreal MaxZoom = 8.0;

Q_SIGNALS:
    void currentPageChanged(int index);
    void zoomChanged(qreal zoom);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // Pixels per point at the current zoom.
    qreal scale() const;
    QSize pageSize() const;
    int pageStride() const;
    QRect pageRect(int index) const;
    void applyFit();
    void changeZoom(qreal zoom);
    // The pictures at hand no longer fit: they stand in until new ones come.
    void renewPictures();
    void request(int index);
    void pageRendered(int index, int serial, const QImage& image);
    void keepNearest(QHash<int, QImage>* pictures) const;
    void updateScrollBars();
    void noteCurrentPage();

    PageSetup m_setup;
    PageServer* m_server = nullptr;
    QMetaObject::Connection m_rendered;
    int m_pages = 0;
    bool m_complete = false;
    Fit m_fit = Fit::Width;
    qreal m_zoom = 1.0;
    int m_current = -1;
    int m_serial = 0; // the pictures asked for since the server or the zoom last changed
    QHash<int, QImage> m_pictures;
    QHash<int, QImage> m_stale;
    QSet<int> m_pending;
};

} // namespace korvane::reports
