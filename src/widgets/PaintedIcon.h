#pragma once

#include <QColor>
#include <QIcon>
#include <QPen>
#include <functional>

class QPainter;

namespace korvane::widgets {

// Icons drawn as vectors in a 16 x 16 box, so they stay sharp at any size and device pixel ratio.
class PaintedIcon {
public:
    using Draw = std::function<void(QPainter&)>;
    static QIcon make(Draw draw);
};

// A pen with round caps and joins, as every painted icon uses.
QPen pen(const QColor& colour, qreal width);

} // namespace korvane::widgets
