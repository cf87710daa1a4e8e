#pragma once

#include <QHeaderView>
#include <QPair>

class QStyleOptionHeader;

namespace korvane::risk
{

// The horizontal header of the register grid: the grid's two fixed rows as two bands, the title row
// (the model's UpperBandRole) above the header row (DisplayRole). Each section paints its own part
// of both bands: nothing is merged across sections.
class RegisterHeaderView : public QHeaderView
{
    Q_OBJECT
public:
    explicit RegisterHeaderView(QWidget* parent = nullptr);

    // The upper and the lower band of a section's rectangle (the lower takes the odd pixel).
    static QPair<QRect, QRect> bands(const QRect& rect);
    // Paints one band as a header cell with text (the upper band of the register's corner cell too).
    static void paintBand(QPainter* painter, const QWidget* widget, QStyleOptionHeader option, const QRect& band,
                          const QString& text);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;
};

} // namespace korvane::risk
