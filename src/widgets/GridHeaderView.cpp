/*
 * Paints a horizontal header whose sections can be split into two stacked bands. The upper band's
 * text comes from the model's UpperBandRole and is drawn by paintBand; the lower half is left to
 * QHeaderView's own painting of DisplayRole. sectionSizeFromContents doubles the height and widens
 * a section so its upper text fits. With fewer than two bands, both overrides defer entirely to
 * QHeaderView.
 */
#include "GridHeaderView.h"

#include "GridModel.h"

#include <QPainter>
#include <QStyleOptionHeader>

namespace korvane::widgets
{

GridHeaderView::GridHeaderView(int bands, QWidget* parent) : QHeaderView(Qt::Horizontal, parent), m_bands(bands) { }

QPair<QRect, QRect> GridHeaderView::bands(const QRect& rect)
{
    // Integer halving gives the odd pixel to the lower band: a height of 45 yields 22 above and 23
    // below.
    const int upperHeight = rect.height() / 2;
    return { QRect(rect.left(), rect.top(), rect.width(), upperHeight),
             QRect(rect.left(), rect.top() + upperHeight, rect.width(), rect.height() - upperHeight) };
}

void GridHeaderView::paintBand(QPainter* painter, const QWidget* widget, QStyleOptionHeader option, const QRect& band,
                               const QString& text)
{
    // option arrives by value, so these changes stay local to this band.
    option.rect = band;
    option.text = text;
    option.textAlignment = Qt::AlignCenter;
    option.sortIndicator = QStyleOptionHeader::None;
    painter->save();
    widget->style()->drawControl(QStyle::CE_Header, &option, painter, widget);
    painter->restore();
}

void GridHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (m_bands < 2) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    if (!rect.isValid())
        return;
    const auto [upper, lower] = bands(rect);
    QStyleOptionHeader option;
    initStyleOptionForIndex(&option, logicalIndex);
    paintBand(painter, this, option, upper,
              model()->headerData(logicalIndex, orientation(), GridModel::UpperBandRole).toString());
    QHeaderView::paintSection(painter, lower, logicalIndex);
}

QSize GridHeaderView::sectionSizeFromContents(int logicalIndex) const
{
    QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    if (m_bands < 2)
        return size;
    const QString upper = model()->headerData(logicalIndex, orientation(), GridModel::UpperBandRole).toString();
    if (!upper.isEmpty()) {
        // margin is already twice the header margin, and it is added twice: with a header margin
        // of 4 and text 60 pixels wide, the section needs at least 76.
        const int margin = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
        size.setWidth(qMax(size.width(), fontMetrics().horizontalAdvance(upper) + 2 * margin));
    }
    size.setHeight(2 * size.height());
    return size;
}

} // namespace korvane::widgets
