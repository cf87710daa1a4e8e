#pragma once

#include <QHeaderView>
#include <QPair>

class QStyleOptionHeader;

namespace korvane::widgets
{

// The horizontal header of a register grid: the grid's fixed rows as bands. With two fixed rows the
// band above (the model's GridModel::UpperBandRole) is painted over the header row (DisplayRole), each
// section its own part of both bands: nothing is merged across sections. With one fixed row it is an
// ordinary header of one band.
class GridHeaderView : public QHeaderView
{
    Q_OBJECT
public:
    // bands: the grid's fixed rows, 1 or 2.
    explicit GridHeaderView(int bands, QWidget* parent = nullptr);

    int bandCount() const { return m_bands; }

    // The upper and the lower band of a section's rectangle (the lower takes the odd pixel).
    static QPair<QRect, QRect> bands(const QRect& rect);
    // Paints one band as a header cell with text (the bands of the grid's corner cell too).
    static void paintBand(QPainter* painter, const QWidget* widget, QStyleOptionHeader option, const QRect& band,
                          const QString& text);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;

private:
    int m_bands;
};

} // namespace korvane::widgets
