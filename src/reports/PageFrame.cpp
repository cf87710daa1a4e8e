#include "PageFrame.h"

#include "ReportDocument.h"
#include "ReportOutput.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <algorithm>

namespace korvane::reports
{

namespace
{

// The least room between two texts on one line.
constexpr qreal Gap = 12;

// The frame is measured as if on a device of 72 dots per inch, so that a unit is a point on every
// device it is painted on.
const QImage& pointDevice()
{
    thread_local QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(72 / 0.0254));
        image.setDotsPerMeterY(qRound(72 / 0.0254));
        return image;
    }();
    return device;
}

// The frame's font, 7.5 points, for a painter whose units are points whatever its device's resolution.
QFont frameFont(const QPaintDevice* device)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(7.5 * 72.0 / device->logicalDpiY());
    return font;
}

} // namespace

PageFrame PageFrame::of(const ReportOutput& output)
{
    return PageFrame{ output.organisation, output.title, output.limit, output.projectName, output.generated, {} };
}

QList<PageFrame::Text> PageFrame::texts(const PageSetup& setup, int index, int totalPages) const
{
    const QSizeF paper = setup.paperSize();
    const QRectF body = setup.bodyRect();
    const qreal left = body.left();
    const qreal right = body.right();
    const qreal width = body.width();
    const QFontMetricsF metrics(frameFont(&pointDevice()), &pointDevice());
    QList<Text> texts;
    const auto add = [&](qreal x, qreal baseline, const QString& text) {
        texts.append({ QPointF(x, baseline), text, metrics.horizontalAdvance(text) });
    };
    const auto cut = [&](const QString& text, Qt::TextElideMode mode, qreal room) {
        return room <= 0 ? QString() : metrics.elidedText(text, mode, room);
    };

    // The header. The limit keeps its middle place, up to a third of the line; the organisation and
    // the title share what is left on either side of it.
    // The section of the report the page belongs to stands there too.
    QStringList middle;
    if (!limit.isEmpty())
        middle << limit;
    if (!section.isEmpty())
        middle << section;
    const QString centre = middle.join(QStringLiteral("  \u00B7  "));
    const QString limitText = cut(centre, Qt::ElideRight, width / 3);
    const qreal limitWidth = metrics.horizontalAdvance(limitText);
    const qreal side = centre.isEmpty() ? width : (width - limitWidth) / 2 - Gap;
    const QString titleText = cut(title, Qt::ElideRight, centre.isEmpty() ? width * 0.45 : side);
    const qreal titleWidth = metrics.horizontalAdvance(titleText);
    const QString organisationText
        = cut(organisation, Qt::ElideRight, centre.isEmpty() ? width - titleWidth - Gap : side);
    add(left, HeaderBaseline, organisationText);
    if (!centre.isEmpty())
        add(left + (width - limitWidth) / 2, HeaderBaseline, limitText);
    add(right - titleWidth, HeaderBaseline, titleText);

    // The footer: the page number in the middle; the file's name and the time share the sides. A
    // long name loses its middle, so that its start and its extension still show.
    const qreal footer = paper.height() - FooterBaseline;
    const QString page = totalPages > 0 ? QStringLiteral("page %1 of %2").arg(index + 1).arg(totalPages)
                                        : QStringLiteral("page %1 of …").arg(index + 1);
    const qreal pageWidth = metrics.horizontalAdvance(page);
    const qreal footerSide = (width - pageWidth) / 2 - Gap;
    const QString made = generated.isValid()
        ? cut(QLocale().toString(generated, QLocale::ShortFormat), Qt::ElideRight, footerSide)
        : QString();
    add(left, footer, cut(projectName, Qt::ElideMiddle, footerSide));
    add(left + (width - pageWidth) / 2, footer, page);
    const qreal madeWidth = metrics.horizontalAdvance(made);
    add(right - madeWidth, footer, made);
    return texts;
}

void PageFrame::paint(QPainter* painter, const PageSetup& setup, int index, int totalPages) const
{
    const QRectF body = setup.bodyRect();
    painter->save();
    painter->setFont(frameFont(painter->device()));
    painter->setPen(QColor(80, 80, 80));
    for (const Text& text : texts(setup, index, totalPages)) {
        if (!text.text.isEmpty())
            painter->drawText(text.at, text.text);
    }
    painter->setPen(QPen(QColor(150, 150, 150), 0.5));
    painter->drawLine(QPointF(body.left(), HeaderBaseline + 5), QPointF(body.right(), HeaderBaseline + 5));
    painter->restore();
}

} // namespace korvane::reports
