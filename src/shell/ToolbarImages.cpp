/*
 * Draws the toolbar pictures with QPainter instead of loading image files: each function in the
 * unnamed namespace paints one picture in coordinates between 0 and 16, and imageList2 hands all
 * eleven to PaintedIcon::make in a fixed order. The header's keys name the first eight by
 * position, so the list's order is the order of those keys.
 */
#include "ToolbarImages.h"

#include "PaintedIcon.h"

#include <QPainter>
#include <QPainterPath>

namespace korvane::shell
{

namespace
{

using widgets::PaintedIcon;
using widgets::pen;
using namespace widgets::IconColour;

// The outline has a cut top-right corner from (10, 1.5) to (13, 4.5); the fill is white unless
// given, and drawProcess passes a cream one.
void page(QPainter& p, const QColor& fill = Qt::white)
{
    QPainterPath path;
    path.moveTo(3, 1.5);
    path.lineTo(10, 1.5);
    path.lineTo(13, 4.5);
    path.lineTo(13, 14.5);
    path.lineTo(3, 14.5);
    path.closeSubpath();
    p.setPen(pen(Ink, 1));
    p.setBrush(fill);
    p.drawPath(path);
}

void drawNew(QPainter& p)
{
    page(p);
    p.setPen(pen(Green, 2));
    p.drawLine(QPointF(8, 6.5), QPointF(8, 12));
    p.drawLine(QPointF(5.25, 9.25), QPointF(10.75, 9.25));
}

void drawOpen(QPainter& p)
{
    // The back of the folder with its tab comes first, then a lighter front flap slanted to the
    // right over its lower part.
    p.setPen(pen(QColor(0xa0, 0x78, 0x00), 1));
    p.setBrush(QColor(0xf6, 0xc3, 0x3c));
    p.drawPolygon(QPolygonF({ QPointF(1.5, 3), QPointF(6, 3), QPointF(7.5, 4.5), QPointF(13.5, 4.5),
                              QPointF(13.5, 13.5), QPointF(1.5, 13.5) }));
    p.setBrush(QColor(0xff, 0xdd, 0x80));
    p.drawPolygon(QPolygonF({ QPointF(3.5, 7.5), QPointF(15, 7.5), QPointF(13.5, 13.5), QPointF(1.5, 13.5) }));
}

void drawEdit(QPainter& p)
{
    p.setPen(pen(Ink, 1));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(2, 3), QPointF(2, 13));
    // Rows at y 3, 8 and 13 each get a branch off the vertical line and a pale square 3 wide,
    // centred on that row.
    for (qreal y : { 3.0, 8.0, 13.0 }) {
        p.drawLine(QPointF(2, y), QPointF(4.5, y));
        p.setBrush(QColor(0xe8, 0xf0, 0xfc));
        p.drawRect(QRectF(4.5, y - 1.5, 3, 3));
    }
    p.setPen(pen(Navy, 1));
    p.setBrush(Amber);
    p.drawPolygon(
        QPolygonF({ QPointF(9, 12), QPointF(14, 4.5), QPointF(15.5, 5.5), QPointF(10.5, 13), QPointF(8.5, 14) }));
}

void drawChecklist(QPainter& p)
{
    page(p);
    p.setPen(pen(Green, 1.5));
    // Each tick goes down one unit and then up two, e.g. at y = 5 from (4.5, 5) to (5.5, 6) to (7,
    // 4).
    for (qreal y : { 5.0, 8.5, 12.0 })
        p.drawPolyline(QPolygonF({ QPointF(4.5, y), QPointF(5.5, y + 1), QPointF(7, y - 1) }));
    p.setPen(pen(Ink, 1));
    for (qreal y : { 5.0, 8.5, 12.0 })
        p.drawLine(QPointF(8.5, y), QPointF(11.5, y));
}

void drawExit(QPainter& p)
{
    p.setPen(pen(Ink, 1));
    p.setBrush(QColor(0x8d, 0x6e, 0x63));
    p.drawRect(QRectF(2.5, 1.5, 7, 13));
    p.setPen(pen(Red, 2));
    p.drawLine(QPointF(7, 8), QPointF(14.5, 8));
    p.drawPolyline(QPolygonF({ QPointF(12, 5.5), QPointF(14.5, 8), QPointF(12, 10.5) }));
}

void drawHelp(QPainter& p)
{
    p.setPen(pen(Navy, 1));
    p.setBrush(QColor(0x3b, 0x7d, 0xd8));
    p.drawEllipse(QRectF(1, 1, 14, 14));
    QFont f = p.font();
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(1, 1, 14, 14), Qt::AlignCenter, QStringLiteral("?"));
}

void drawReport(QPainter& p)
{
    page(p);
    p.setPen(Qt::NoPen);
    // The three bars share a baseline at y = 13 and rise to the right: heights 3, 5.5 and 8.
    p.setBrush(Green);
    p.drawRect(QRectF(4.5, 10, 2, 3));
    p.setBrush(Amber);
    p.drawRect(QRectF(7, 7.5, 2, 5.5));
    p.setBrush(Red);
    p.drawRect(QRectF(9.5, 5, 2, 8));
}

void drawProcess(QPainter& p)
{
    page(p, QColor(0xff, 0xf4, 0xdc));
    p.setPen(pen(Navy, 1.2));
    for (qreal y : { 5.0, 7.5, 10.0 })
        p.drawLine(QPointF(5, y), QPointF(11, y));
    p.setPen(pen(Ink, 1));
    p.setBrush(Amber);
    p.drawPolygon(
        QPolygonF({ QPointF(9, 15), QPointF(9.5, 12.5), QPointF(14.5, 7.5), QPointF(16, 9), QPointF(11, 14) }));
}

void drawTrace(QPainter& p)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(pen(Navy, 2));
    p.drawRoundedRect(QRectF(1.5, 5, 7.5, 5), 2.5, 2.5);
    p.setPen(pen(QColor(0x3b, 0x7d, 0xd8), 2));
    p.drawRoundedRect(QRectF(7, 6, 7.5, 5), 2.5, 2.5);
}

void drawDatabase(QPainter& p)
{
    p.setPen(pen(Navy, 1));
    p.setBrush(QColor(0x90, 0xb4, 0xe8));
    // The body is a rectangle with a full ellipse at its foot; the penless rectangle after it
    // hides the ellipse's upper half and the body's bottom edge.
    p.drawRect(QRectF(2.5, 3.5, 11, 9));
    p.drawEllipse(QRectF(2.5, 10, 11, 5));
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(3, 4, 10, 8.5));
    p.setPen(pen(Navy, 1));
    p.setBrush(QColor(0xc5, 0xd8, 0xf5));
    p.drawEllipse(QRectF(2.5, 1, 11, 5));
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree: starting at 180° and sweeping 180° gives the lower
    // half of an ellipse, a band under the lid; the side lines then redraw what the penless
    // rectangle covered.
    p.drawArc(QRectF(2.5, 5.5, 11, 5), 180 * 16, 180 * 16);
    p.drawLine(QPointF(2.5, 3.5), QPointF(2.5, 12.5));
    p.drawLine(QPointF(13.5, 3.5), QPointF(13.5, 12.5));
}

void drawOrganisation(QPainter& p)
{
    p.setPen(pen(Ink, 1));
    p.setBrush(QColor(0xcf, 0xd8, 0xdc));
    p.drawRect(QRectF(3, 2.5, 10, 12));
    p.setPen(Qt::NoPen);
    p.setBrush(Navy);
    for (qreal y : { 4.5, 7.5 })
        for (qreal x : { 5.0, 9.0 })
            p.drawRect(QRectF(x, y, 2, 2));
    p.setBrush(QColor(0x8d, 0x6e, 0x63));
    p.drawRect(QRectF(7, 11, 2, 3.5));
}

} // namespace

QList<QIcon> ToolbarImages::imageList2()
{
    // The position in this list is each picture's index, from drawNew at 0 to drawOrganisation at
    // 10.
    return { PaintedIcon::make(drawNew),       PaintedIcon::make(drawOpen),        PaintedIcon::make(drawEdit),
             PaintedIcon::make(drawChecklist), PaintedIcon::make(drawExit),        PaintedIcon::make(drawHelp),
             PaintedIcon::make(drawReport),    PaintedIcon::make(drawProcess),     PaintedIcon::make(drawTrace),
             PaintedIcon::make(drawDatabase),  PaintedIcon::make(drawOrganisation) };
}

} // namespace korvane::shell
