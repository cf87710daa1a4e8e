/*
 * Paints the pictures of the project tree with QPainter, in coordinates from 0 to 16. Each draw
 * function paints one picture. icon() looks its key up in a table and passes the matching function
 * to PaintedIcon::make, which builds the icon. keys() lists the same ten keys the table holds.
 */
#include "TreeImages.h"

#include "PaintedIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace korvane::tree
{

namespace
{

using widgets::PaintedIcon;
using widgets::pen;

void drawYes(QPainter& p)
{
    // The disc has no outline. The tick is drawn with no brush, so the three-point polyline stays
    // an open stroke.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1e, 0x9e, 0x3a));
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setPen(pen(Qt::white, 2.0));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({ QPointF(4.5, 8.3), QPointF(7, 10.8), QPointF(11.6, 5.2) }));
}

void drawNon(QPainter& p)
{
    // One pen draws both the ring and the two diagonals of the cross.
    p.setPen(pen(QColor(0xc6, 0x28, 0x28), 1.6));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(1.8, 1.8, 12.4, 12.4));
    p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
    p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
}

void drawShield(QPainter& p)
{
    // Runs from the top point to the right shoulder, curves down to the bottom point at (8, 15),
    // then mirrors back up the left side before closing.
    QPainterPath path;
    path.moveTo(8, 1);
    path.lineTo(14, 3.5);
    path.cubicTo(14, 9.5, 11.5, 13, 8, 15);
    path.cubicTo(4.5, 13, 2, 9.5, 2, 3.5);
    path.closeSubpath();
    p.setPen(pen(QColor(0x1a, 0x4a, 0x8a), 1));
    p.setBrush(QColor(0x3b, 0x7d, 0xd8));
    p.drawPath(path);
}

void drawDocuments(QPainter& p)
{
    // The back sheet sits up and to the right and is drawn first, so the front sheet covers it.
    // The four lines go on the front sheet only.
    p.setPen(pen(QColor(0x8a, 0x5a, 0x00), 1));
    p.setBrush(QColor(0xff, 0xe0, 0xa0));
    p.drawRect(QRectF(4.5, 1.5, 9, 11));
    p.setBrush(QColor(0xff, 0xf4, 0xdc));
    p.drawRect(QRectF(2.5, 3.5, 9, 11));
    p.setPen(pen(QColor(0x8a, 0x5a, 0x00), 0.8));
    for (qreal y : { 6.5, 8.5, 10.5, 12.5 })
        p.drawLine(QPointF(4.5, y), QPointF(9.5, y));
}

void drawFolder(QPainter& p)
{
    // The outline steps down from the tab's top edge at 3.5 to the body's top edge at 5 between x
    // 6 and 7.5.
    QPainterPath path;
    path.moveTo(1.5, 3.5);
    path.lineTo(6, 3.5);
    path.lineTo(7.5, 5);
    path.lineTo(14.5, 5);
    path.lineTo(14.5, 13.5);
    path.lineTo(1.5, 13.5);
    path.closeSubpath();
    p.setPen(pen(QColor(0xa0, 0x78, 0x00), 1));
    p.setBrush(QColor(0xf6, 0xc3, 0x3c));
    p.drawPath(path);
}

void drawInfo(QPainter& p)
{
    // A single page with four evenly spaced lines.
    p.setPen(pen(QColor(0x30, 0x50, 0x80), 1));
    p.setBrush(QColor(0xe8, 0xf0, 0xfc));
    p.drawRect(QRectF(3, 1.5, 10, 13));
    p.setPen(pen(QColor(0x30, 0x50, 0x80), 0.9));
    for (qreal y : { 4.5, 7.0, 9.5, 12.0 })
        p.drawLine(QPointF(5, y), QPointF(11, y));
}

void drawCube(QPainter& p)
{
    // Top, left face, then right face, each with its own brush so the three faces shade
    // differently. They share the edge from (8, 7.5) to (8, 14.5).
    p.setPen(pen(QColor(0x4a, 0x4a, 0x4a), 1));
    p.setBrush(QColor(0x9e, 0x9e, 0x9e));
    p.drawPolygon(QPolygonF({ QPointF(8, 1.5), QPointF(14, 4.5), QPointF(8, 7.5), QPointF(2, 4.5) }));
    p.setBrush(QColor(0x75, 0x75, 0x75));
    p.drawPolygon(QPolygonF({ QPointF(2, 4.5), QPointF(8, 7.5), QPointF(8, 14.5), QPointF(2, 11.5) }));
    p.setBrush(QColor(0xbd, 0xbd, 0xbd));
    p.drawPolygon(QPolygonF({ QPointF(14, 4.5), QPointF(8, 7.5), QPointF(8, 14.5), QPointF(14, 11.5) }));
}

void drawGear(QPainter& p)
{
    p.setPen(pen(QColor(0x45, 0x5a, 0x64), 2.2));
    // Eight teeth, one every 45 degrees. save and restore return to the unrotated painter each
    // time, so each rotation counts from zero rather than adding up.
    for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(8, 8);
        p.rotate(i * 45.0);
        p.drawLine(QPointF(0, 4.5), QPointF(0, 6.8));
        p.restore();
    }
    p.setPen(pen(QColor(0x45, 0x5a, 0x64), 1));
    p.setBrush(QColor(0x78, 0x90, 0x9c));
    // The body radius of 4.8 covers the inner ends of the teeth, which start at 4.5 from the
    // centre; the white hub sits in the middle.
    p.drawEllipse(QPointF(8, 8), 4.8, 4.8);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(8, 8), 1.8, 1.8);
}

void drawApplication(QPainter& p)
{
    p.setPen(pen(QColor(0x26, 0x32, 0x38), 1));
    p.setBrush(Qt::white);
    // A rounded window, with a bar over its top 3 units and a dot without outline in the client
    // area.
    p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 1.5, 1.5);
    p.setBrush(QColor(0x1f, 0x3a, 0x5f));
    p.drawRect(QRectF(1.5, 2.5, 13, 3));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf2, 0xb7, 0x05));
    p.drawEllipse(QPointF(8, 9.5), 2.2, 2.2);
}

void drawLaptop(QPainter& p)
{
    p.setPen(pen(QColor(0x37, 0x47, 0x4f), 1));
    p.setBrush(QColor(0xb3, 0xe5, 0xfc));
    // The screen sits above a trapezoid base, which runs from y 10.5 to 13 and is wider at the
    // bottom.
    p.drawRect(QRectF(3, 3, 10, 7));
    p.setBrush(QColor(0x90, 0xa4, 0xae));
    p.drawPolygon(QPolygonF({ QPointF(1, 13), QPointF(3, 10.5), QPointF(13, 10.5), QPointF(15, 13) }));
}

} // namespace

const QStringList& TreeImages::keys()
{
    // Built on first use and then shared.
    static const QStringList k
        = { QStringLiteral("non"), QStringLiteral("yes"), QStringLiteral("con"), QStringLiteral("sco"),
            QStringLiteral("ass"), QStringLiteral("inf"), QStringLiteral("phy"), QStringLiteral("ser"),
            QStringLiteral("sof"), QStringLiteral("lt") };
    return k;
}

QIcon TreeImages::icon(const QString& key)
{
    // Built once on the first call and reused for every later icon.
    static const QHash<QString, PaintedIcon::Draw> draws = {
        { QStringLiteral("non"), drawNon },         { QStringLiteral("yes"), drawYes },
        { QStringLiteral("con"), drawShield },      { QStringLiteral("sco"), drawDocuments },
        { QStringLiteral("ass"), drawFolder },      { QStringLiteral("inf"), drawInfo },
        { QStringLiteral("phy"), drawCube },        { QStringLiteral("ser"), drawGear },
        { QStringLiteral("sof"), drawApplication }, { QStringLiteral("lt"), drawLaptop },
    };
    const auto it = draws.constFind(key);
    // An unknown key gives a null icon, so its node shows no picture.
    return it == draws.constEnd() ? QIcon() : PaintedIcon::make(*it);
}

} // namespace korvane::tree
