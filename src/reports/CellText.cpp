#include "CellText.h"

#include "HtmlScan.h"
#include "PageSpool.h"
#include "ReportTextDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <algorithm>
#include <optional>

namespace korvane::reports
{

QPaintDevice* reportLayoutDevice()
{
    thread_local QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(72 / 0.0254));
        image.setDotsPerMeterY(qRound(72 / 0.0254));
        return image;
    }();
    return &device;
}

namespace
{

// How much laid-out text one cell may cost (see richLayoutCost): a page of text three tables deep.
constexpr qint64 MaxRichCost = 1 << 20;

// The first family of a CSS font-family list, without quotes.
QString firstFamily(const QString& value)
{
    QString family = value.section(QLatin1Char(','), 0, 0).trimmed();
    if (family.size() >= 2 && (family.startsWith(QLatin1Char('\'')) || family.startsWith(QLatin1Char('"')))
        && family.endsWith(family.at(0)))
        family = family.mid(1, family.size() - 2);
    return family;
}

// The tags one text layout renders; anything else in a cell goes to Qt's rich text.
bool isInlineTag(const QString& name)
{
    static const QSet<QString> tags = { QStringLiteral("b"),    QStringLiteral("strong"), QStringLiteral("i"),
                                        QStringLiteral("em"),   QStringLiteral("u"),      QStringLiteral("span"),
                                        QStringLiteral("font"), QStringLiteral("br"),     QStringLiteral("nobr") };
    return tags.contains(name);
}

bool isCollapsible(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\n') || c == QLatin1Char('\t') || c == QLatin1Char('\r')
        || c == QLatin1Char('\f');
}

} // namespace

bool framesNestDeeper(const QTextFrame* frame, int levels)
{
    if (levels < 0)
        return true;
    const QList<QTextFrame*> children = frame->childFrames();
    return std::any_of(children.begin(), children.end(),
                       [levels](const QTextFrame* child) { return framesNestDeeper(child, levels - 1); });
}

qint64 richLayoutCost(const QTextDocument* document, int fromDepth)
{
    qint64 cost = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        int depth = 0;
        for (const QTextFrame* frame = document->frameAt(block.position()); frame && frame->parentFrame();
             frame = frame->parentFrame())
            ++depth;
        if (depth >= fromDepth)
            cost += qint64(block.length()) << std::min(depth, 30);
    }
    return cost;
}

QFont TextStyle::font() const
{
    QFont f(family);
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    return f;
}

bool TextStyle::apply(const QString& name, const QString& value)
{
    const QString v = value.trimmed().toLower();
    if (name == QLatin1String("color")) {
        const QColor c = HtmlScan::colourOf(value);
        if (c.isValid())
            colour = c;
    } else if (name == QLatin1String("font-size")) {
        const qreal size = HtmlScan::pointSizeOf(value, pointSize);
        if (size > 0)
            pointSize = size;
    } else if (name == QLatin1String("font-weight")) {
        bool number = false;
        const int weight = v.toInt(&number);
        bold = number ? weight >= 600 : (v == QLatin1String("bold") || v == QLatin1String("bolder"));
    } else if (name == QLatin1String("font-family")) {
        family = firstFamily(value);
    } else if (name == QLatin1String("font-style")) {
        italic = v == QLatin1String("italic") || v == QLatin1String("oblique");
    } else if (name == QLatin1String("text-decoration")) {
        underline = v.contains(QLatin1String("underline"));
    } else if (name == QLatin1String("text-align")) {
        if (v == QLatin1String("center"))
            align = Qt::AlignHCenter;
        else if (v == QLatin1String("right"))
            align = Qt::AlignRight;
        else if (v == QLatin1String("justify"))
            align = Qt::AlignJustify;
        else
            align = Qt::AlignLeft;
    } else if (name == QLatin1String("white-space")) {
        noWrap = v == QLatin1String("nowrap") || v == QLatin1String("pre");
    } else {
        return false;
    }
    return true;
}

QString TextStyle::key() const
{
    // Made for every cell laid out: appended rather than formatted.
    QString key;
    key.reserve(family.size() + 40);
    key += family;
    key += QLatin1Char('|');
    key += QString::number(pointSize);
    key += QLatin1Char('|');
    key += QLatin1Char(bold ? '1' : '0');
    key += QLatin1Char(italic ? '1' : '0');
    key += QLatin1Char(underline ? '1' : '0');
    key += QLatin1Char('|');
    key += QString::number(colour.rgba());
    key += QLatin1Char('|');
    key += QString::number(int(align));
    key += QLatin1Char('|');
    key += QLatin1Char(noWrap ? '1' : '0');
    return key;
}

// Whether inline markup may be laid out without Qt's rich text: not when a style sheet styles inline
// elements themselves.
static bool inlineUnstyled(const QString& styleSheet)
{
    static const QRegularExpression styledInline(QStringLiteral("(^|[\\s,}])(b|strong|i|em|u|span|font)\\s*[{,.:\\[]"));
    return !styleSheet.contains(styledInline);
}

CellText::CellText(const QString& html, qreal width, const TextStyle& style, const QString& styleSheet,
                   WordShapes* words)
{
    if (!(inlineUnstyled(styleSheet) && layOutInline(html, width, style, words)))
        layOutRich(html, width, style, styleSheet);
}

CellText::~CellText() = default;

// Reads the inline markup of a cell into text and its formats; false when the cell holds more.
static bool parseInline(const QString& html, const TextStyle& style, QString* textOut,
                        QList<QTextLayout::FormatRange>* formatsOut)
{
    struct Open {
        QString name;
        TextStyle style;
    };
    std::vector<Open> open{ { QString(), style } };
    QString text;
    QList<QTextLayout::FormatRange> formats;
    bool spacePending = false;
    // A cell's markup has few distinct styles; each is made into a format once.
    std::vector<std::pair<TextStyle, QTextCharFormat>> made;
    std::size_t lastMade = 0;
    auto append = [&](const QString& piece) {
        if (piece.isEmpty())
            return;
        const TextStyle& current = open.back().style;
        std::size_t m = 0;
        while (m < made.size() && !(made[m].first == current))
            ++m;
        if (m == made.size()) {
            QTextCharFormat format;
            format.setFont(current.font(), QTextCharFormat::FontPropertiesAll);
            format.setForeground(current.colour);
            // Two styles may make one format (a colour given twice); then they share it.
            for (std::size_t k = 0; k < made.size(); ++k) {
                if (made[k].second == format) {
                    format = made[k].second;
                    break;
                }
            }
            made.emplace_back(current, format);
        }
        const bool sameFormat = !formats.isEmpty() && formats.back().start + formats.back().length == text.size()
            && (lastMade == m || formats.back().format == made[m].second);
        if (sameFormat)
            formats.back().length += int(piece.size());
        else
            formats.append({ int(text.size()), int(piece.size()), made[m].second });
        lastMade = m;
        text += piece;
    };
    HtmlScan scan(html);
    for (HtmlScan::Token t = scan.next(); t.kind != HtmlScan::Token::End; t = scan.next()) {
        if (t.kind == HtmlScan::Token::Comment)
            continue;
        if (t.kind == HtmlScan::Token::Text) {
            // White space collapses to one blank, and none begins a line.
            const QString decoded = HtmlScan::decodeEntities(QStringView(html).mid(t.begin, t.end - t.begin));
            QString piece;
            piece.reserve(decoded.size());
            for (const QChar c : decoded) {
                if (isCollapsible(c)) {
                    spacePending = true;
                    continue;
                }
                if (spacePending && !text.isEmpty() && text.back() != QChar::LineSeparator && piece.isEmpty())
                    piece += QLatin1Char(' ');
                else if (spacePending && !piece.isEmpty())
                    piece += QLatin1Char(' ');
                spacePending = false;
                piece += c;
            }
            // Nothing breaks inside <nobr> or white-space: nowrap.
            if (open.back().style.noWrap && !style.noWrap) {
                piece.replace(QLatin1Char(' '), QChar(0xA0));
                piece.replace(QLatin1Char('-'), QChar(0x2011));
            }
            append(piece);
            continue;
        }
        if (!isInlineTag(t.name) || !HtmlScan::attribute(t.attributes, QLatin1String("class")).isNull())
            return false;
        if (t.name == QLatin1String("br")) {
            spacePending = false;
            append(QString(QChar::LineSeparator));
            continue;
        }
        if (t.closing) {
            for (auto it = open.rbegin(); it != open.rend() - 1; ++it) {
                if (it->name == t.name) {
                    open.erase(std::next(it).base(), open.end());
                    break;
                }
            }
            continue;
        }
        if (t.selfClosing)
            continue;
        TextStyle next = open.back().style;
        if (t.name == QLatin1String("b") || t.name == QLatin1String("strong"))
            next.bold = true;
        else if (t.name == QLatin1String("i") || t.name == QLatin1String("em"))
            next.italic = true;
        else if (t.name == QLatin1String("u"))
            next.underline = true;
        else if (t.name == QLatin1String("nobr"))
            next.noWrap = true;
        if (t.name == QLatin1String("font")) {
            const QString colour = HtmlScan::attribute(t.attributes, QLatin1String("color"));
            if (!colour.isNull())
                next.apply(QStringLiteral("color"), colour);
            const QString face = HtmlScan::attribute(t.attributes, QLatin1String("face"));
            if (!face.isNull())
                next.apply(QStringLiteral("font-family"), face);
            if (!HtmlScan::attribute(t.attributes, QLatin1String("size")).isNull())
                return false;
        }
        for (const auto& [name, value] : HtmlScan::styleOf(t.attributes)) {
            // Alignment and wrapping belong to the cell; a span cannot change them.
            if (name == QLatin1String("text-align") || name == QLatin1String("white-space") || !next.apply(name, value))
                return false;
        }
        open.push_back({ t.name, next });
    }
    while (!text.isEmpty() && (text.back() == QLatin1Char(' ')))
        text.chop(1);
    for (QTextLayout::FormatRange& f : formats)
        f.length = std::max(0, std::min(f.length, int(text.size()) - f.start));
    *textOut = text;
    *formatsOut = formats;
    return true;
}

bool CellText::layOutInline(const QString& html, qreal width, const TextStyle& style, WordShapes* words)
{
    QString text;
    QList<QTextLayout::FormatRange> formats;
    if (!parseInline(html, style, &text, &formats))
        return false;
    if (words && layOutWords(text, formats, width, style, *words)) {
        m_text = text;
        m_inline = true;
        m_fromWords = true;
        return true;
    }
    QTextLayout layout(text, style.font(), reportLayoutDevice());
    QTextOption option(style.align);
    option.setWrapMode(style.noWrap ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.setFormats(formats);
    // The glyphs are taken from the layout after its end: without its cache it would drop them there
    // and shape every line again.
    layout.setCacheEnabled(true);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        m_lineBottoms.push_back(y);
        m_naturalWidth = std::max(m_naturalWidth, line.naturalTextWidth());
    }
    layout.endLayout();
    m_height = y;
    // What is painted is kept, shaped and placed, line by line: the glyphs of each run of one
    // format with its colour. Painting a page then shapes nothing again, and the layout itself goes.
    const bool underlined
        = std::any_of(formats.begin(), formats.end(), [](const auto& f) { return f.format.fontUnderline(); });
    // The formats follow one another through the text, as the lines do.
    qsizetype first = 0;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        m_lines.push_back({ line.y(), line.y() + line.height(), m_runs.size() });
        const int lineStart = line.textStart();
        const int lineEnd = lineStart + line.textLength();
        while (first < formats.size() && formats.at(first).start + formats.at(first).length <= lineStart)
            ++first;
        // Formats of one colour that follow one another are taken together: the line gives their
        // glyphs a run per font, and each call walks the whole line.
        for (qsizetype k = first; k < formats.size() && formats.at(k).start < lineEnd;) {
            const QColor colour = formats.at(k).format.foreground().color();
            const int from = std::max(lineStart, formats.at(k).start);
            int to = std::min(lineEnd, formats.at(k).start + formats.at(k).length);
            for (++k; k < formats.size() && formats.at(k).start < lineEnd && formats.at(k).start == to
                 && formats.at(k).format.foreground().color() == colour;
                 ++k)
                to = std::min(lineEnd, formats.at(k).start + formats.at(k).length);
            if (from >= to)
                continue;
            for (const QGlyphRun& run : line.glyphRuns(from, to - from)) {
                const QList<quint32> glyphs = run.glyphIndexes();
                const QList<QPointF> positions = run.positions();
                addRun(run, colour, glyphs.constData(), positions.constData(),
                       std::min(glyphs.size(), positions.size()));
            }
        }
    }
    packLines();
    if (underlined) {
        // Underlines are Qt's to draw: the layout stays.
        m_lines = {};
        m_runs = {};
        m_glyphs = {};
        m_positions = {};
        m_layout = std::make_unique<QTextLayout>(text, style.font(), reportLayoutDevice());
        m_layout->setTextOption(option);
        m_layout->setFormats(formats);
        m_layout->beginLayout();
        qreal top = 0;
        for (QTextLine line = m_layout->createLine(); line.isValid(); line = m_layout->createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, top));
            top += line.height();
        }
        m_layout->endLayout();
    }
    m_text = text;
    m_inline = true;
    return true;
}

// Whether two glyph runs are in one font with the same flags.
static bool sameFont(const QGlyphRun& a, const QGlyphRun& b)
{
    return a.flags() == b.flags() && a.rawFont() == b.rawFont();
}

// A glyph run with no glyphs in the font and flags of run.
static QGlyphRun emptyRunLike(const QGlyphRun& run)
{
    QGlyphRun empty;
    empty.setRawFont(run.rawFont());
    empty.setFlags(run.flags());
    return empty;
}

int WordShapes::fontOf(const QFont& font, const QString& fontKey)
{
    if (const auto it = m_fontOf.find(fontKey); it != m_fontOf.end())
        return it->second;
    m_fonts.push_back(std::make_unique<Font>(Font{ font, {} }));
    return m_fontOf.emplace(fontKey, int(m_fonts.size()) - 1).first->second;
}

void WordShapes::beginCell()
{
    m_unkept.clear();
    if (m_count < MaxWords)
        return;
    for (const auto& font : m_fonts)
        font->words.clear();
    m_count = 0;
}

const WordShapes::Word* WordShapes::get(int font, QStringView word)
{
    Font& in = *m_fonts[std::size_t(font)];
    if (auto it = in.words.find(word); it != in.words.end())
        return it->second.get();
    auto shaped = std::make_unique<Word>();
    QTextLayout layout(word.toString(), in.font, reportLayoutDevice());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
    shaped->advance = line.horizontalAdvance();
    shaped->ascent = line.ascent();
    shaped->descent = line.descent();
    // The layout counts in a line's width how far its last glyph reaches past its advance.
    shaped->overhang = std::max<qreal>(0, line.naturalTextWidth() - shaped->advance);
    for (const QGlyphRun& run : line.glyphRuns()) {
        Word::Run own;
        const auto known
            = std::find_if(m_runs.begin(), m_runs.end(), [&run](const QGlyphRun& r) { return sameFont(r, run); });
        own.font = int(known - m_runs.begin());
        if (known == m_runs.end())
            m_runs.push_back(emptyRunLike(run));
        const QList<quint32> glyphs = run.glyphIndexes();
        own.glyphs.assign(glyphs.begin(), glyphs.end());
        const QList<QPointF> positions = run.positions();
        own.positions.reserve(std::size_t(positions.size()));
        for (const QPointF& p : positions)
            own.positions.push_back(QPointF(p.x(), p.y() - shaped->ascent));
        shaped->runs.push_back(std::move(own));
    }
    // A reference or a number of several digits (an asset's, a risk's) seldom comes again: it is kept
    // for its cell only.
    const auto digits = std::count_if(word.begin(), word.end(), [](QChar c) { return c.isDigit(); });
    if (digits > 2)
        return m_unkept.emplace_back(std::move(shaped)).get();
    ++m_count;
    return in.words.emplace(word.toString(), std::move(shaped)).first->second.get();
}

// A width as Qt's layout holds it: in 64ths of a point, cut towards zero.
static qreal asLaidOut(qreal width)
{
    return std::trunc(width * 64) / 64;
}

// Whether the layout of text may be put together from its words shaped one by one: left to right
// only, and it breaks nowhere but after a blank or at a line break of its own, as Qt's line breaking
// finds it. Text that breaks elsewhere ("4.1:Clause", "self-service"), or may run right to left, is
// laid out by Qt.
static bool breaksOnlyBetweenWords(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x0590 && !(u >= 0x2010 && u < 0x2028) && u != 0x2028 && !(u >= 0x2030 && u < 0x2066))
            return false;
    }
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
    for (qsizetype at = breaks.toNextBoundary(); at > 0 && at < text.size(); at = breaks.toNextBoundary()) {
        const QChar before = text.at(at - 1);
        if (before != QLatin1Char(' ') && before != QChar::LineSeparator)
            return false;
    }
    return true;
}

bool CellText::layOutWords(const QString& text, const QList<QTextLayout::FormatRange>& formats, qreal width,
                           const TextStyle& style, WordShapes& words)
{
    // A line of its own begins and ends the text, or two line breaks follow one another: Qt gives an
    // empty line the height of its format.
    if (style.noWrap || (style.align & Qt::AlignHorizontal_Mask) != Qt::AlignLeft || text.isEmpty()
        || text.front() == QChar::LineSeparator || text.back() == QChar::LineSeparator
        || text.contains(QStringView(u"\u2028\u2028")) || formats.isEmpty() || formats.front().start != 0
        || formats.back().start + formats.back().length < text.size())
        return false;
    for (const QTextLayout::FormatRange& f : formats) {
        if (f.format.fontUnderline() || f.format.fontStrikeOut() || f.format.fontOverline())
            return false;
    }
    if (!breaksOnlyBetweenWords(text))
        return false;
    // The fonts and colours of the cell's formats, each once.
    struct Look {
        QTextCharFormat format;
        int font; // of words
        QColor colour;
        const WordShapes::Word* blank = nullptr;
    };
    std::vector<Look> looks;
    std::vector<std::size_t> lookOf; // by format
    const QFont base = style.font();
    for (const QTextLayout::FormatRange& f : formats) {
        std::size_t k = 0;
        while (k < looks.size() && !(looks[k].format == f.format))
            ++k;
        if (k == looks.size()) {
            const QFont font = f.format.font().resolve(base);
            looks.push_back({ f.format, words.fontOf(font, font.key()), f.format.foreground().color() });
        }
        lookOf.push_back(k);
    }
    // The text in pieces: a word, or part of one, in one format; a blank; a line break.
    struct Piece {
        enum Kind { Word, Blank, Break } kind;
        const WordShapes::Word* shape;
        std::size_t look;
    };
    std::vector<Piece> pieces;
    words.beginCell();
    for (qsizetype f = 0; f < formats.size(); ++f) {
        const QTextLayout::FormatRange& range = formats.at(f);
        Look& look = looks[lookOf[f]];
        const qsizetype end = std::min<qsizetype>(range.start + range.length, text.size());
        for (qsizetype at = range.start; at < end;) {
            const QChar c = text.at(at);
            if (c == QLatin1Char(' ')) {
                if (!look.blank)
                    look.blank = words.get(look.font, QStringView(text).mid(at, 1));
                pieces.push_back({ Piece::Blank, look.blank, lookOf[f] });
                ++at;
                continue;
            }
            if (c == QChar::LineSeparator) {
                pieces.push_back({ Piece::Break, words.get(look.font, QStringView(text).mid(at, 1)), lookOf[f] });
                ++at;
                continue;
            }
            qsizetype to = at;
            while (to < end && text.at(to) != QLatin1Char(' ') && text.at(to) != QChar::LineSeparator)
                ++to;
            pieces.push_back({ Piece::Word, words.get(look.font, QStringView(text).mid(at, to - at)), lookOf[f] });
            at = to;
        }
    }
    // Lines as Qt fills them: a word goes on the line while the line, up to the word's end, fits in the
    // width; the blanks before a break stay at the end of the line, uncounted.
    const qreal lineWidth = asLaidOut(width);
    struct LineOf {
        std::size_t from;
        std::size_t to; // one past its last piece
        qreal textWidth;
        qreal overhang = 0; // of its last word
    };
    std::vector<LineOf> lines;
    LineOf line{ 0, 0, 0, 0 };
    bool lineHasWord = false;
    qreal blanks = 0; // after the line's last word
    for (std::size_t i = 0; i < pieces.size();) {
        const Piece& piece = pieces[i];
        if (piece.kind == Piece::Break) {
            line.to = i + 1;
            lines.push_back(line);
            line = { i + 1, i + 1, 0, 0 };
            lineHasWord = false;
            blanks = 0;
            ++i;
            continue;
        }
        if (piece.kind == Piece::Blank) {
            blanks += piece.shape->advance;
            line.overhang = 0; // the layout counts it only at the line's very end
            line.to = ++i;
            continue;
        }
        // A word, in as many pieces as it has formats.
        std::size_t end = i;
        qreal wordWidth = 0;
        while (end < pieces.size() && pieces[end].kind == Piece::Word)
            wordWidth += pieces[end++].shape->advance;
        // The line breaks where the word with its overhang would not fit.
        const qreal overhang = pieces[end - 1].shape->overhang;
        if (wordWidth + overhang > lineWidth)
            return false; // Qt breaks it anywhere
        if (lineHasWord && line.textWidth + blanks + wordWidth + overhang > lineWidth) {
            lines.push_back(line);
            line = { i, i, 0, 0 };
            blanks = 0;
        }
        line.textWidth += blanks + wordWidth;
        line.overhang = overhang;
        blanks = 0;
        line.to = end;
        lineHasWord = true;
        i = end;
    }
    lines.push_back(line);
    // What is painted: the glyphs of each line, a run for each font and colour.
    std::vector<quint32> glyphs;
    std::vector<QPointF> positions;
    qreal y = 0;
    m_lines.reserve(lines.size());
    for (const LineOf& l : lines) {
        qreal ascent = 0;
        qreal descent = 0;
        for (std::size_t i = l.from; i < l.to; ++i) {
            ascent = std::max(ascent, pieces[i].shape->ascent);
            descent = std::max(descent, pieces[i].shape->descent);
        }
        const qreal height = std::ceil(ascent + descent);
        // Glyphs of one font and colour that follow one another make one run.
        struct Gathered {
            int font; // and flags: WordShapes::runOf
            std::size_t look; // its colour
            qsizetype from; // into glyphs and positions
        };
        std::vector<Gathered> gathered;
        glyphs.clear();
        positions.clear();
        qreal x = 0;
        for (std::size_t i = l.from; i < l.to; ++i) {
            const Piece& piece = pieces[i];
            if (piece.kind != Piece::Break) {
                for (const WordShapes::Word::Run& run : piece.shape->runs) {
                    if (gathered.empty() || gathered.back().font != run.font
                        || (gathered.back().look != piece.look
                            && looks[gathered.back().look].colour != looks[piece.look].colour))
                        gathered.push_back({ run.font, piece.look, qsizetype(glyphs.size()) });
                    glyphs.insert(glyphs.end(), run.glyphs.begin(), run.glyphs.end());
                    const QPointF offset(x, y + ascent);
                    for (const QPointF& p : run.positions)
                        positions.push_back(p + offset);
                }
            }
            x += piece.shape->advance;
        }
        m_lines.push_back({ y, y + height, m_runs.size() });
        for (std::size_t g = 0; g < gathered.size(); ++g) {
            const auto from = gathered[g].from;
            const auto to = g + 1 < gathered.size() ? gathered[g + 1].from : qsizetype(glyphs.size());
            addRun(words.runOf(gathered[g].font), looks[gathered[g].look].colour, glyphs.data() + from,
                   positions.data() + from, to - from);
        }
        y += height;
        m_lineBottoms.push_back(y);
        m_naturalWidth = std::max(m_naturalWidth, l.textWidth + l.overhang);
    }
    m_height = y;
    packLines();
    return true;
}

void CellText::addRun(const QGlyphRun& like, const QColor& colour, const quint32* glyphs, const QPointF* positions,
                      qsizetype count)
{
    if (count <= 0)
        return;
    // A cell has few fonts and colours, each used by many runs; they are looked for among the first
    // few and the last. Markup of ever new ones gets them again, rather than a search through all.
    static constexpr std::size_t Searched = 8;
    const auto indexOf = [](const auto& known, const auto& same) {
        for (std::size_t i = 0; i < std::min(known.size(), Searched); ++i)
            if (same(known[i]))
                return i;
        return !known.empty() && same(known.back()) ? known.size() - 1 : known.size();
    };
    const std::size_t font = indexOf(m_fonts, [&like](const QGlyphRun& r) { return sameFont(r, like); });
    if (font == m_fonts.size()) // an empty run is shared with the other cells of its font
        m_fonts.push_back(like.glyphIndexes().isEmpty() ? like : emptyRunLike(like));
    const std::size_t c = indexOf(m_colours, [&colour](const QColor& known) { return known == colour; });
    if (c == m_colours.size())
        m_colours.push_back(colour);
    m_runs.push_back({ quint32(m_glyphs.size()), quint32(count), quint32(font), quint32(c) });
    m_glyphs.insert(m_glyphs.end(), glyphs, glyphs + count);
    for (qsizetype i = 0; i < count; ++i)
        m_positions.push_back({ float(positions[i].x()), float(positions[i].y()) });
}

void CellText::packLines()
{
    m_lines.shrink_to_fit();
    m_runs.shrink_to_fit();
    m_glyphs.shrink_to_fit();
    m_positions.shrink_to_fit();
}

void CellText::layOutRich(const QString& html, qreal width, const TextStyle& style, const QString& styleSheet)
{
    m_layout.reset();
    m_lineBottoms.clear();
    auto document = std::make_unique<ReportTextDocument>();
    const ReportTextDocument* resources = document.get();
    m_document = std::move(document);
    m_document->setUndoRedoEnabled(false);
    m_document->setUseDesignMetrics(true);
    m_document->setDocumentMargin(0);
    m_document->setDefaultFont(style.font());
    m_document->setDefaultStyleSheet(styleSheet);
    const char* align = style.align & Qt::AlignHCenter ? "center"
        : style.align & Qt::AlignRight                 ? "right"
        : style.align & Qt::AlignJustify               ? "justify"
                                                       : "left";
    m_document->setHtml(QStringLiteral("<div align=\"%1\" style=\"color:%2;%3\">%4</div>")
                            .arg(QLatin1String(align), style.colour.name(),
                                 style.noWrap ? QStringLiteral(" white-space:nowrap;") : QString(), html));
    // The cell is itself in a table. Qt lays out the tables of a cell about twice over for each level
    // they nest: text three tables deep costs eight times its length.
    if (framesNestDeeper(m_document->rootFrame(), MaxTableNesting - 1)
        || richLayoutCost(m_document.get(), 0) > MaxRichCost) {
        m_tooDeep = true;
        m_document.reset();
        return;
    }
    // Only now is it laid out: with a paint device a document lays itself out as its HTML is read.
    m_document->documentLayout()->setPaintDevice(reportLayoutDevice());
    m_document->setTextWidth(width);
    m_height = m_document->size().height();
    m_refused = resources->refusedResource();
    m_naturalWidth = m_document->idealWidth();
    // Lines end where the blocks of the top frame do.
    QAbstractTextDocumentLayout* layout = m_document->documentLayout();
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next())
        m_lineBottoms.push_back(layout->blockBoundingRect(block).bottom());
    std::sort(m_lineBottoms.begin(), m_lineBottoms.end());
}

qreal CellText::widestPiece(const QFont& font, const QString& token, bool noWrap, bool firstOnLine,
                            const QList<QTextLayout::FormatRange>& formats)
{
    // Laid out on lines of no width, each line holds one piece. Line breaking looks at what comes
    // before a place ("4.1:Clause" may break after "4." at the start of a line, not after a space), so
    // a token that follows a space in its text follows a word and a space here, on a line of its own
    // that is not counted.
    const QString lead = noWrap || firstOnLine ? QString() : QStringLiteral("x ");
    QTextLayout layout(lead + token, font, reportLayoutDevice());
    QTextOption option;
    option.setWrapMode(noWrap ? QTextOption::NoWrap : QTextOption::WordWrap);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    if (!formats.isEmpty()) {
        QList<QTextLayout::FormatRange> shifted = formats;
        for (QTextLayout::FormatRange& range : shifted)
            range.start += lead.size();
        layout.setFormats(shifted);
    }
    qreal widest = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(0);
        if (line.textStart() >= lead.size())
            widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return widest;
}

qreal CellText::longestWord(const QString& html, const TextStyle& style, const QString& styleSheet,
                            const TokenWidth& tokenWidth, const LatinBound& latinBound)
{
    QString text;
    QList<QTextLayout::FormatRange> formats;
    // Rich text wraps its own words; laying it out to find them costs far more than a word cut in a
    // rare cell.
    if (!inlineUnstyled(styleSheet) || !parseInline(html, style, &text, &formats))
        return 0;
    // The layout breaks a line at every space, and inside a token between spaces where the rules of
    // line breaking allow. Tokens repeat from cell to cell far more than whole texts do: a token in
    // the cell's own font is measured by tokenWidth, which may remember it; one with markup of its
    // own is laid out with it here. A token is measured with the space after it, which a line's width
    // leaves out but which decides how its last letter ends.
    // The tokens come in order; so do the formats, which do not overlap: next is the first format
    // that does not end before the token at hand.
    std::stable_sort(formats.begin(), formats.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    qsizetype next = 0;
    const auto widthOf = [&](qsizetype from, qsizetype to, bool firstOnLine) {
        const bool spaced = to < text.size() && text.at(to) != QChar::LineSeparator;
        const QString token = text.mid(from, to - from) + (spaced ? QStringLiteral(" ") : QString());
        while (next < formats.size() && formats.at(next).start + formats.at(next).length <= from)
            ++next;
        QList<QTextLayout::FormatRange> own;
        for (qsizetype f = next; f < formats.size() && formats.at(f).start < to; ++f) {
            const QTextLayout::FormatRange& range = formats.at(f);
            const qsizetype start = std::max<qsizetype>(range.start, from);
            const qsizetype end = std::min<qsizetype>(range.start + range.length, to);
            if (start < end)
                own.append({ int(start - from), int(end - start), range.format });
        }
        return tokenWidth(token, firstOnLine, own);
    };
    const auto breaksHere = [&](QChar c) {
        return c == QChar::LineSeparator || (!style.noWrap && (c == QLatin1Char(' ') || c == QLatin1Char('\t')));
    };
    // Most tokens of a long text are short words. A token of Latin letters is no wider than their
    // advances in the widest of the cell's fonts, and a little for kerning: it needs no measuring when
    // that is less than the widest so far.
    const std::optional<LatinAdvances> advances
        = latinBound ? std::optional<LatinAdvances>(latinBound(formats)) : std::nullopt;
    const auto cannotBeWider = [&](qsizetype from, qsizetype to, qreal widest) {
        if (!advances || widest <= 0)
            return false;
        qreal sum = 0;
        for (qsizetype k = from; k < to; ++k) {
            const char16_t c = text.at(k).unicode();
            if (c >= advances->size())
                return false;
            sum += (*advances)[c];
        }
        return sum * 1.05 + 1 < widest;
    };
    qreal widest = 0;
    qsizetype start = 0;
    bool firstOnLine = true;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !breaksHere(text.at(i)))
            continue;
        if (i > start) {
            if (!cannotBeWider(start, i, widest))
                widest = std::max(widest, widthOf(start, i, firstOnLine));
            firstOnLine = false;
        }
        if (i < text.size() && text.at(i) == QChar::LineSeparator)
            firstOnLine = true;
        start = i + 1;
    }
    return widest;
}

QString CellText::plainText() const
{
    if (m_inline)
        return QString(m_text).replace(QChar::LineSeparator, QLatin1Char('\n'));
    return m_document ? m_document->toPlainText() : QString();
}

void CellText::draw(QPainter* painter, qreal x, qreal y, qreal clipTop, qreal clipBottom) const
{
    if (m_inline && !m_layout) {
        QPen pen = painter->pen();
        thread_local std::vector<QPointF> places;
        // The lines run down the cell: those of a cut start at the first below clipTop.
        auto from = std::lower_bound(m_lines.begin(), m_lines.end(), clipTop - 0.01,
                                     [](const Line& line, qreal top) { return line.top < top; });
        for (auto it = from; it != m_lines.end() && it->top < clipBottom; ++it) {
            if (it->bottom > clipBottom + 0.01)
                break;
            const std::size_t end = std::next(it) == m_lines.end() ? m_runs.size() : std::next(it)->firstRun;
            for (std::size_t r = it->firstRun; r < end; ++r) {
                const Run& run = m_runs[r];
                const QColor& colour = m_colours[run.colour];
                if (pen.color() != colour) {
                    pen.setColor(colour);
                    painter->setPen(pen);
                }
                places.resize(run.count);
                for (quint32 i = 0; i < run.count; ++i)
                    places[i] = QPointF(m_positions[run.from + i].x, m_positions[run.from + i].y);
                QGlyphRun glyphs = m_fonts[run.font];
                glyphs.setRawData(m_glyphs.data() + run.from, places.data(), int(run.count));
                painter->drawGlyphRun(QPointF(x, y), glyphs);
            }
        }
        return;
    }
    if (m_layout) {
        const bool whole = clipTop <= 0 && clipBottom >= m_height;
        if (whole) {
            m_layout->draw(painter, QPointF(x, y));
            return;
        }
        for (int i = 0; i < m_layout->lineCount(); ++i) {
            const QTextLine line = m_layout->lineAt(i);
            if (line.y() >= clipTop - 0.01 && line.y() + line.height() <= clipBottom + 0.01)
                line.draw(painter, QPointF(x, y));
        }
        return;
    }
    if (!m_document)
        return;
    painter->save();
    painter->translate(x, y);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, Qt::black);
    context.clip = QRectF(0, clipTop, m_document->textWidth() + 1000, std::min(clipBottom, m_height + 1) - clipTop);
    painter->setClipRect(context.clip, Qt::IntersectClip);
    m_document->documentLayout()->draw(painter, context);
    painter->restore();
}

bool CellTextCache::full(qsizetype* keyChars, const QString& key)
{
    *keyChars += key.size();
    if (*keyChars <= MaxKeyChars)
        return false;
    *keyChars = key.size();
    return true;
}

const QString& CellTextCache::keyOf(const TextStyle& style)
{
    // A table's cells have a few styles, and each cell is looked up twice (its widest word, its
    // layout): the last styles' keys are kept.
    for (const auto& [known, key] : m_styleKeys)
        if (known == style)
            return key;
    constexpr std::size_t Kept = 16;
    if (m_styleKeys.size() >= Kept)
        m_styleKeys.erase(m_styleKeys.begin());
    // A style is known in the keys by a number: its whole key would be most of a short cell's.
    const auto known = m_styleNumbers.emplace(style.key(), int(m_styleNumbers.size())).first;
    m_styleKeys.emplace_back(style, QString::number(known->second));
    return m_styleKeys.back().second;
}

qreal CellTextCache::longestWord(const QString& html, const TextStyle& style)
{
    const QString styleKey = keyOf(style);
    QString key = styleKey;
    key += QLatin1Char('|');
    key += html;
    auto it = m_words.find(key);
    if (it != m_words.end())
        return it->second;
    if (full(&m_wordKeyChars, key))
        m_words.clear();
    const QFont font = style.font();
    const auto fontKeyOf = [this, &font, &styleKey](const QTextCharFormat& format) -> QString {
        for (const FormatKey& known : m_formatKeys)
            if (known.format == format && known.style == styleKey)
                return known.key;
        QString key = format.font().resolve(font).key();
        constexpr std::size_t Remembered = 64;
        if (m_formatKeys.size() < Remembered)
            m_formatKeys.push_back({ styleKey, format, key });
        return key;
    };
    const qreal width = CellText::longestWord(
        html, style, m_styleSheet,
        [this, &style, &font, &styleKey, &fontKeyOf](const QString& token, bool firstOnLine,
                                                     const QList<QTextLayout::FormatRange>& formats) {
            // Only the fonts of its markup change a token's width.
            QString tokenKey = styleKey;
            tokenKey += firstOnLine ? QLatin1String("|1|") : QLatin1String("|0|");
            for (const QTextLayout::FormatRange& range : formats) {
                tokenKey += QString::number(range.start) + QLatin1Char(',') + QString::number(range.length)
                    + QLatin1Char(',') + fontKeyOf(range.format) + QLatin1Char('|');
            }
            tokenKey += QLatin1Char('|');
            tokenKey += token;
            if (auto found = m_tokenWidths.find(tokenKey); found != m_tokenWidths.end())
                return found->second;
            if (full(&m_tokenKeyChars, tokenKey))
                m_tokenWidths.clear();
            const qreal width = CellText::widestPiece(font, token, style.noWrap, firstOnLine, formats);
            m_tokenWidths.emplace(std::move(tokenKey), width);
            return width;
        },
        [this, &font, &styleKey, &fontKeyOf](const QList<QTextLayout::FormatRange>& formats) {
            // A cell's markup repeats a few formats many times, and cells repeat the same few.
            std::vector<QTextCharFormat> distinct;
            QString fontsKey = styleKey;
            for (const QTextLayout::FormatRange& range : formats) {
                if (std::find(distinct.begin(), distinct.end(), range.format) != distinct.end())
                    continue;
                distinct.push_back(range.format);
                fontsKey += QLatin1Char('|');
                fontsKey += fontKeyOf(range.format);
            }
            if (auto known = m_widestAdvances.find(fontsKey); known != m_widestAdvances.end())
                return *known->second;
            auto widest = std::make_unique<CellText::LatinAdvances>(latinAdvancesOf(font));
            for (const QTextCharFormat& format : distinct) {
                const CellText::LatinAdvances& own = latinAdvancesOf(format.font().resolve(font));
                for (std::size_t c = 0; c < widest->size(); ++c)
                    (*widest)[c] = std::max((*widest)[c], own[c]);
            }
            return *m_widestAdvances.emplace(std::move(fontsKey), std::move(widest)).first->second;
        });
    m_words.emplace(std::move(key), width);
    return width;
}

const CellText::LatinAdvances& CellTextCache::latinAdvancesOf(const QFont& font)
{
    QString key = font.family();
    key += QLatin1Char('|');
    key += QString::number(font.pointSizeF());
    key += QLatin1Char(font.bold() ? 'b' : '-');
    key += QLatin1Char(font.italic() ? 'i' : '-');
    auto it = m_latinAdvances.find(key);
    if (it != m_latinAdvances.end())
        return *it->second;
    auto advances = std::make_unique<CellText::LatinAdvances>();
    const QFontMetricsF metrics(font, reportLayoutDevice());
    for (char16_t c = 0; c < advances->size(); ++c)
        (*advances)[c] = c < 0x20 ? 0 : metrics.horizontalAdvance(QChar(c));
    return *m_latinAdvances.emplace(std::move(key), std::move(advances)).first->second;
}

std::shared_ptr<const CellText> CellTextCache::get(const QString& html, qreal width, const TextStyle& style)
{
    QString key = keyOf(style);
    key += QLatin1Char('|');
    key += QString::number(width, 'f', 2);
    key += QLatin1Char('|');
    key += html;
    auto it = m_cells.find(key);
    if (it != m_cells.end())
        return it->second;
    auto cell = std::make_shared<const CellText>(html, width, style, m_styleSheet, &m_shapes);
    if (m_refused.isEmpty())
        m_refused = cell->refusedResource();
    // The cells let go of stay with the rows that print them.
    if (full(&m_cellKeyChars, key))
        m_cells.clear();
    m_cells.emplace(std::move(key), cell);
    return cell;
}

quint32 RecordFonts::numberOf(const QGlyphRun& font)
{
    for (std::size_t i = 0; i < m_fonts.size(); ++i)
        if (sameFont(m_fonts[i], font))
            return quint32(i);
    m_fonts.push_back(font);
    return quint32(m_fonts.size() - 1);
}

const QGlyphRun* RecordFonts::at(quint32 number) const
{
    return number < m_fonts.size() ? &m_fonts[number] : nullptr;
}

void CellText::record(RecordWriter& out, RecordFonts& fonts) const
{
    Q_ASSERT(isRecordable());
    out.put(quint8(m_inline));
    out.put(quint8(m_fromWords));
    out.put(m_height);
    out.put(m_naturalWidth);
    out.putArray(m_lineBottoms);
    out.putString(m_text);
    out.putArray(m_lines);
    out.putArray(m_runs);
    out.putArray(m_glyphs);
    out.putArray(m_positions);
    std::vector<quint32> fontNumbers;
    fontNumbers.reserve(m_fonts.size());
    for (const QGlyphRun& font : m_fonts)
        fontNumbers.push_back(fonts.numberOf(font));
    out.putArray(fontNumbers);
    std::vector<QRgba64> colours;
    colours.reserve(m_colours.size());
    for (const QColor& colour : m_colours)
        colours.push_back(colour.rgba64());
    out.putArray(colours);
}

std::shared_ptr<const CellText> CellText::fromRecord(RecordReader& in, const RecordFonts& fonts)
{
    std::shared_ptr<CellText> cell(new CellText);
    cell->m_inline = in.get<quint8>() != 0;
    cell->m_fromWords = in.get<quint8>() != 0;
    cell->m_height = in.get<qreal>();
    cell->m_naturalWidth = in.get<qreal>();
    cell->m_lineBottoms = in.getArray<qreal>();
    cell->m_text = in.getString();
    cell->m_lines = in.getArray<Line>();
    cell->m_runs = in.getArray<Run>();
    cell->m_glyphs = in.getArray<quint32>();
    cell->m_positions = in.getArray<Place>();
    for (const quint32 number : in.getArray<quint32>()) {
        const QGlyphRun* font = fonts.at(number);
        if (!font)
            return nullptr;
        cell->m_fonts.push_back(*font);
    }
    for (const QRgba64 colour : in.getArray<QRgba64>())
        cell->m_colours.push_back(QColor::fromRgba64(colour));
    // Every run within the glyphs, fonts and colours, every line's runs within the runs.
    const bool whole = std::all_of(cell->m_runs.begin(), cell->m_runs.end(),
                                   [&cell](const Run& run) {
                                       return quint64(run.from) + run.count <= cell->m_glyphs.size()
                                           && cell->m_glyphs.size() == cell->m_positions.size()
                                           && run.font < cell->m_fonts.size() && run.colour < cell->m_colours.size();
                                   })
        && std::all_of(cell->m_lines.begin(), cell->m_lines.end(),
                       [&cell](const Line& line) { return line.firstRun <= cell->m_runs.size(); });
    if (in.failed() || !whole)
        return nullptr;
    return cell;
}

} // namespace korvane::reports
