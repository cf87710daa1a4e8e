/*
 * Paints each horizontal header section as two stacked bands: the upper band is drawn here as a
 * plain centred header cell holding the model's UpperBandRole text, and the lower band is left to
 * QHeaderView's own painting, so DisplayRole text, selection and sort indicator behave there as in
 * any header. sectionSizeFromContents doubles the base section height so each band keeps one
 * ordinary header row's height, and widens a section whose upper text needs more room than its
 * lower.
 */
#include "RegisterHeaderView.h"

#include "RiskRegisterModel.h"

#include <QPainter>
#include <QStyleOptionHeader>

namespace korvane::risk
{

RegisterHeaderView::RegisterHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) { }

QPair<QRect, QRect> RegisterHeaderView::bands(const QRect& rect)
{
    // Integer division: a 31-pixel section gives the upper band 15 pixels and the lower band 16.
    const int upperHeight = rect.height() / 2;
    return { QRect(rect.left(), rect.top(), rect.width(), upperHeight),
             QRect(rect.left(), rect.top() + upperHeight, rect.width(), rect.height() - upperHeight) };
}

void RegisterHeaderView::paintBand(QPainter* painter, const QWidget* widget, QStyleOptionHeader option,
                                   const QRect& band, const QString& text)
{
    // The option arrives by value, so these changes stay local to this band and never reach the
    // caller's copy.
    option.rect = band;
    option.text = text;
    option.textAlignment = Qt::AlignCenter;
    // The sort arrow is cleared so that only the lower band, painted by QHeaderView, can show it.
    option.sortIndicator = QStyleOptionHeader::None;
    // save and restore keep any pen, brush or clip the style sets while drawing from leaking into
    // the lower band's painting.
    painter->save();
    widget->style()->drawControl(QStyle::CE_Header, &option, painter, widget);
    painter->restore();
}

void RegisterHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    // An invalid (empty) rectangle paints nothing at all.
    if (!rect.isValid())
        return;
    const auto [upper, lower] = bands(rect);
    QStyleOptionHeader option;
    // The option carries the section's own state (position, selection, font) as the base for the
    // upper band.
    initStyleOptionForIndex(&option, logicalIndex);
    paintBand(painter, this, option, upper,
              model()->headerData(logicalIndex, orientation(), RiskRegisterModel::UpperBandRole).toString());
    // The base class paints the lower band as a normal section, with the DisplayRole text and the
    // sort indicator.
    QHeaderView::paintSection(painter, lower, logicalIndex);
}

QSize RegisterHeaderView::sectionSizeFromContents(int logicalIndex) const
{
    QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    const QString upper = model()->headerData(logicalIndex, orientation(), RiskRegisterModel::UpperBandRole).toString();
    if (!upper.isEmpty()) {
        // The margin is doubled here and again below: with a header margin of 4 the upper text
        // gets 16 pixels added to its width.
        const int margin = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
        size.setWidth(qMax(size.width(), fontMetrics().horizontalAdvance(upper) + 2 * margin));
    }
    // Doubled after the width is settled, so each band gets the height the base class worked out
    // for one row.
    size.setHeight(2 * size.height());
    return size;
}

} // namespace korvane::risk
