#pragma once

#include <QColor>
#include <QIcon>
#include <QPen>
#include <functional>

class QPainter;

namespace korvane::widgets
{

// Icons drawn as vectors in a 16 x 16 box, so they stay sharp at any size and device pixel ratio.
class PaintedIcon
{
public:
    using Draw = std::function<void(QPainter&)>;
    static QIcon make(Draw draw);
};

// The colours every painted icon is drawn in, so that the program's pictures read as one set.
namespace IconColour
{
inline const QColor Ink(0x26, 0x32, 0x38);
inline const QColor Navy(0x1f, 0x3a, 0x5f);
inline const QColor Amber(0xf2, 0xb7, 0x05);
inline const QColor Green(0x1e, 0x9e, 0x3a);
inline const QColor Red(0xc6, 0x28, 0x28);
} // namespace IconColour

// A pen with round caps and joins, as every painted icon uses.
QPen pen(const QColor& colour, qreal width);

} // namespace korvane::widgets
