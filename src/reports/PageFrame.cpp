#include "PageFrame.h"

#include "ReportDocument.h"
#include "ReportOutput.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <optional>
#include <unordered_map>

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

// The frame's font, 7.5 points.
QFont frameFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(7.5);
    return font;
}

} // namespace

// The frame's texts measured, cut short and shaped. The header is the same on every page of a report
// and the footer differs only in its page number: each is measured once, not once a page. A few
// hundred texts are kept; then the store starts again.
class FrameTexts
{
public:
    FrameTexts() : m_font(frameFont()), m_metrics(m_font, &pointDevice()) { }
    qreal advance(const QString& text)
    {
        limit();
        const auto it = m_advances.find(text);
        if (it != m_advances.end())
            return it->second;
        const qreal advance = metrics().horizontalAdvance(text);
        m_advances.emplace(text, advance);
        return advance;
    }
    QString elided(const QString& text, Qt::TextElideMode mode, qreal room)
    {
        limit();
        QString key = text;
        key += QChar(0x1F);
        key += QString::number(int(mode));
        key += QChar(0x1F);
        key += QString::number(room, 'g', 17);
        const auto it = m_elided.find(key);
        if (it != m_elided.end())
            return it->second;
        const QString cut = metrics().elidedText(text, mode, room);
        m_elided.emplace(std::move(key), cut);
        return cut;
    }
    // text as glyphs placed from its baseline's left end, in points.
    const QList<QGlyphRun>& glyphs(const QString& text)
    {
        limit();
        const auto it = m_glyphs.find(text);
        if (it != m_glyphs.end())
            return it->second;
        QTextLayout layout(text, m_font, &pointDevice());
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setPosition(QPointF(0, 0));
        layout.endLayout();
        QList<QGlyphRun> runs = layout.glyphRuns();
        for (QGlyphRun& run : runs) {
            QList<QPointF> positions = run.positions();
            for (QPointF& p : positions)
                p.ry() -= line.ascent();
            run.setPositions(positions);
        }
        return m_glyphs.emplace(text, std::move(runs)).first->second;
    }

private:
    const QFontMetricsF& metrics() const { return m_metrics; }
    void limit()
    {
        constexpr std::size_t Kept = 512;
        if (m_advances.size() + m_elided.size() + m_glyphs.size() > Kept) {
            m_advances.clear();
            m_elided.clear();
            m_glyphs.clear();
        }
    }

    QFont m_font;
    QFontMetricsF m_metrics;
    std::unordered_map<QString, qreal> m_advances;
    std::unordered_map<QString, QString> m_elided;
    std::unordered_map<QString, QList<QGlyphRun>> m_glyphs;
};

PageFrame PageFrame::of(const ReportOutput& output)
{
    return PageFrame{
        output.organisation,           output.title, output.limit, output.projectName, output.generated, {},
        std::make_shared<FrameTexts>()
    };
}

QList<PageFrame::Text> PageFrame::texts(const PageSetup& setup, int index, int totalPages) const
{
    const QSizeF paper = setup.paperSize();
    const QRectF body = setup.bodyRect();
    const qreal left = body.left();
    const qreal right = body.right();
    const qreal width = body.width();
    std::optional<FrameTexts> own;
    FrameTexts& measures = this->measures ? *this->measures : own.emplace();
    QList<Text> texts;
    const auto add = [&](qreal x, qreal baseline, const QString& text) {
        texts.append({ QPointF(x, baseline), text, measures.advance(text) });
    };
    const auto cut = [&](const QString& text, Qt::TextElideMode mode, qreal room) {
        return room <= 0 ? QString() : measures.elided(text, mode, room);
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
    const qreal limitWidth = measures.advance(limitText);
    const qreal side = centre.isEmpty() ? width : (width - limitWidth) / 2 - Gap;
    const QString titleText = cut(title, Qt::ElideRight, centre.isEmpty() ? width * 0.45 : side);
    const qreal titleWidth = measures.advance(titleText);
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
    const qreal pageWidth = measures.advance(page);
    const qreal footerSide = (width - pageWidth) / 2 - Gap;
    const QString made = generated.isValid()
        ? cut(QLocale().toString(generated, QLocale::ShortFormat), Qt::ElideRight, footerSide)
        : QString();
    add(left, footer, cut(projectName, Qt::ElideMiddle, footerSide));
    add(left + (width - pageWidth) / 2, footer, page);
    const qreal madeWidth = measures.advance(made);
    add(right - madeWidth, footer, made);
    return texts;
}

void PageFrame::paint(QPainter* painter, const PageSetup& setup, int index, int totalPages) const
{
    const QRectF body = setup.bodyRect();
    painter->save();
    painter->setPen(QColor(80, 80, 80));
    std::optional<FrameTexts> own;
    FrameTexts& shapes = measures ? *measures : own.emplace();
    for (const Text& text : texts(setup, index, totalPages)) {
        if (text.text.isEmpty())
            continue;
        for (const QGlyphRun& run : shapes.glyphs(text.text))
            painter->drawGlyphRun(text.at, run);
    }
    painter->setPen(QPen(QColor(150, 150, 150), 0.5));
    painter->drawLine(QPointF(body.left(), HeaderBaseline + 5), QPointF(body.right(), HeaderBaseline + 5));
    painter->restore();
}

} // namespace korvane::reports
