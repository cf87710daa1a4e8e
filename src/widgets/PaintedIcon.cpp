/*
 * Wraps a drawing callback in a QIconEngine so an icon is painted on demand at whatever size is
 * asked for. pen() supplies the round-capped pen the callbacks draw with.
 */
#include "PaintedIcon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

namespace korvane::widgets
{

namespace
{

class PaintedIconEngine : public QIconEngine
{
public:
    explicit PaintedIconEngine(PaintedIcon::Draw draw) : m_draw(std::move(draw)) { }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Translating and then scaling maps the callback's 16 x 16 box onto rect: for a 32 x 24
        // rect, x is stretched by 2 and y by 1.5.
        painter->translate(rect.topLeft());
        painter->scale(rect.width() / 16.0, rect.height() / 16.0);
        if (mode == QIcon::Disabled)
            painter->setOpacity(0.35);
        m_draw(*painter);
        painter->restore();
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // Renders at physical size and sets the ratio so the pixmap lays out at the requested
        // size: 16 x 16 at scale 2 is a 32 x 32 pixmap of ratio 2.
        QPixmap pm = pixmap(size * scale, mode, state);
        pm.setDevicePixelRatio(scale);
        return pm;
    }
    QIconEngine* clone() const override { return new PaintedIconEngine(m_draw); }

private:
    PaintedIcon::Draw m_draw;
};

} // namespace

QIcon PaintedIcon::make(Draw draw)
{
    return QIcon(new PaintedIconEngine(std::move(draw)));
}

QPen pen(const QColor& colour, qreal width)
{
    QPen p(colour, width);
    p.setCapStyle(Qt::RoundCap);
    p.setJoinStyle(Qt::RoundJoin);
    return p;
}

} // namespace korvane::widgets
