/*
 * Paints the preview window's toolbar icons as vector drawings through PaintedIcon::make, each a
 * lambda drawing in coordinates that run up to 14.5. Three helpers hold the shared shapes.
 * sheetOfPaper draws a white sheet with an ink outline, and magnifier draws a lens that the two
 * zoom icons differ in only by a plus stroke. chevron serves the four page-step icons, which vary
 * only in direction and in whether a bar is drawn.
 */
#include "PreviewImages.h"

#include "PaintedIcon.h"

#include <QPainter>
#include <QPainterPath>

namespace korvane::reports
{

namespace
{

using widgets::PaintedIcon;
using widgets::pen;
using namespace widgets::IconColour;

void sheetOfPaper(QPainter& p, const QRectF& r)
{
    // The half-unit rectangle edges the callers pass put this 1-wide outline's stroke on whole
    // units.
    p.setPen(pen(Ink, 1));
    p.setBrush(Qt::white);
    p.drawRect(r);
}

void magnifier(QPainter& p, bool plus)
{
    p.setPen(pen(Ink, 1.5));
    p.setBrush(QColor(0xe8, 0xf0, 0xfc));
    // The lens is centred at 6.5,6.5 with radius 4.5. The handle starts at 10,10, just past the
    // rim on the diagonal (6.5 + 4.5/√2 ≈ 9.7).
    p.drawEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
    p.setPen(pen(Ink, 2.5));
    p.drawLine(QPointF(10, 10), QPointF(14.5, 14.5));
    p.setPen(pen(Navy, 1.5));
    // The minus bar spans 4.5 units centred on the lens, and the plus adds an upright stroke of
    // the same length.
    p.drawLine(QPointF(4.25, 6.5), QPointF(8.75, 6.5));
    if (plus)
        p.drawLine(QPointF(6.5, 4.25), QPointF(6.5, 8.75));
}

// A chevron pointing up (up true) or down, with a bar before it for the first and last page.
void chevron(QPainter& p, bool up, bool bar)
{
    p.setPen(pen(Navy, 2));
    p.setBrush(Qt::NoBrush);
    // Up puts the tip at 5 above a base at 10; down puts the tip at 11 below a base at 6. Both
    // chevrons are 5 high, and the bar sits 2.5 beyond the tip (at 2.5 or 13.5).
    const qreal tip = up ? 5 : 11;
    const qreal base = up ? 10 : 6;
    p.drawPolyline(QPolygonF({ QPointF(3.5, base), QPointF(8, tip), QPointF(12.5, base) }));
    if (bar) {
        const qreal y = up ? 2.5 : 13.5;
        p.drawLine(QPointF(3.5, y), QPointF(12.5, y));
    }
}

} // namespace

QIcon PreviewImages::print()
{
    return PaintedIcon::make([](QPainter& p) {
        // A sheet feeding in above, then the printer body, then the output sheet. The output sheet
        // is drawn after the body (10.5–14.5 over 6.5–12.5) so that it overlaps the body's lower
        // edge.
        sheetOfPaper(p, QRectF(4.5, 1.5, 7, 5));
        p.setPen(pen(Ink, 1));
        p.setBrush(QColor(0xb0, 0xbe, 0xc5));
        p.drawRoundedRect(QRectF(1.5, 6.5, 13, 6), 1.5, 1.5);
        sheetOfPaper(p, QRectF(4.5, 10.5, 7, 4));
        p.setPen(pen(Green, 1));
        p.drawPoint(QPointF(12.5, 8.5));
    });
}

QIcon PreviewImages::pdf()
{
    return PaintedIcon::make([](QPainter& p) {
        sheetOfPaper(p, QRectF(3.5, 1.5, 9, 13));
        p.setPen(Qt::NoPen);
        p.setBrush(Red);
        // A red band from 8 to 13 across the page, with a white stroke through its middle at 10.5.
        p.drawRect(QRectF(1.5, 8, 13, 5));
        p.setPen(pen(Qt::white, 1));
        p.drawLine(QPointF(3.5, 10.5), QPointF(12.5, 10.5));
    });
}

QIcon PreviewImages::sheet()
{
    return PaintedIcon::make([](QPainter& p) {
        sheetOfPaper(p, QRectF(1.5, 2.5, 13, 11));
        p.setPen(Qt::NoPen);
        p.setBrush(Green);
        // The green header band sits half a unit inside the outline. The rules below it, at x 5.5
        // and 10 and at y 8.25 and 11, divide the sheet into three columns and three rows.
        p.drawRect(QRectF(2, 3, 12, 2.5));
        p.setPen(pen(Ink, 0.75));
        for (qreal x : { 5.5, 10.0 })
            p.drawLine(QPointF(x, 5.5), QPointF(x, 13.5));
        for (qreal y : { 8.25, 11.0 })
            p.drawLine(QPointF(1.5, y), QPointF(14.5, y));
    });
}

QIcon PreviewImages::zoomIn()
{
    return PaintedIcon::make([](QPainter& p) { magnifier(p, true); });
}

QIcon PreviewImages::zoomOut()
{
    return PaintedIcon::make([](QPainter& p) { magnifier(p, false); });
}

QIcon PreviewImages::fitWidth()
{
    return PaintedIcon::make([](QPainter& p) {
        sheetOfPaper(p, QRectF(1.5, 3.5, 13, 10));
        p.setPen(pen(Navy, 1.25));
        // A double-headed arrow across the sheet's width: a shaft from 3.5 to 12.5 with a head at
        // each end.
        p.drawLine(QPointF(3.5, 8.5), QPointF(12.5, 8.5));
        p.drawPolyline(QPolygonF({ QPointF(5.5, 6.5), QPointF(3.5, 8.5), QPointF(5.5, 10.5) }));
        p.drawPolyline(QPolygonF({ QPointF(10.5, 6.5), QPointF(12.5, 8.5), QPointF(10.5, 10.5) }));
    });
}

QIcon PreviewImages::wholePage()
{
    return PaintedIcon::make([](QPainter& p) {
        sheetOfPaper(p, QRectF(3.5, 1.5, 9, 13));
        p.setPen(pen(Navy, 1));
        for (qreal y : { 4.5, 7.0, 9.5, 12.0 })
            p.drawLine(QPointF(5.5, y), QPointF(10.5, y));
    });
}

QIcon PreviewImages::firstPage()
{
    return PaintedIcon::make([](QPainter& p) { chevron(p, true, true); });
}

QIcon PreviewImages::previousPage()
{
    return PaintedIcon::make([](QPainter& p) { chevron(p, true, false); });
}

QIcon PreviewImages::nextPage()
{
    return PaintedIcon::make([](QPainter& p) { chevron(p, false, false); });
}

QIcon PreviewImages::lastPage()
{
    return PaintedIcon::make([](QPainter& p) { chevron(p, false, true); });
}

QIcon PreviewImages::outline()
{
    return PaintedIcon::make([](QPainter& p) {
        p.setPen(pen(Ink, 1));
        p.setBrush(QColor(0xe8, 0xf0, 0xfc));
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        // The divider at x 6 splits the box into a narrow left pane, and the three short lines in
        // that pane stand for headings.
        p.drawLine(QPointF(6, 1.5), QPointF(6, 14.5));
        p.setPen(pen(Navy, 1));
        for (qreal y : { 4.5, 7.5, 10.5 })
            p.drawLine(QPointF(2.75, y), QPointF(4.75, y));
    });
}

} // namespace korvane::reports
