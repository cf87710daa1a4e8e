#pragma once

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QString>
#include <QTextLayout>
#include <QtGlobal>
#include <array>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class QPaintDevice;
class QPainter;
class QTextDocument;
class QTextFrame;
class QTextLayout;

namespace korvane::reports
{

class RecordReader;
class RecordWriter;

// The device reports are laid out for: 72 dots per inch, so that a unit is a point on every device a
// page is later painted on. One for each thread, as laid-out text belongs to its thread.
QPaintDevice* reportLayoutDevice();

// How deep the tables of a report may nest: a table in a cell of a table is two deep. Qt lays out the
// tables in a cell several times over, so the time it takes doubles with each level.
constexpr int MaxTableNesting = 6;
// Whether the frames (tables) below frame nest more than levels deep; it looks no deeper than that.
bool framesNestDeeper(const QTextFrame* frame, int levels);
// What laying out rich text costs: the characters of document at least fromDepth tables deep, each
// weighed by two for every table around it. Qt lays the tables in a table out several times over,
// and cannot be stopped while it does.
qint64 richLayoutCost(const QTextDocument* document, int fromDepth);
// The most a stretch of the body between the report's own tables may cost, counting only its text in
// tables: a megabyte one table deep, or 64,000 characters six deep, lays out in about two seconds.
constexpr qint64 MaxFlowCost = qint64(1) << 22;

// How text in a cell looks before its own markup: what the cell takes from the document, its table,
// its row and its own attributes.
struct TextStyle {
    QString family = QStringLiteral("DejaVu Sans");
    qreal pointSize = 9;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QColor colour = Qt::black;
    Qt::Alignment align = Qt::AlignLeft;
    bool noWrap = false;

    QFont font() const;
    // Applies one CSS declaration (color, font-size, font-weight, font-family, font-style,
    // text-decoration, text-align, white-space); false when it is none of them.
    bool apply(const QString& name, const QString& value);
    QString key() const;
    bool operator==(const TextStyle&) const = default;
};

// The words of cells, shaped once for each font they are printed in. A register's texts repeat their
// words far more often than their cells (a statement's cell lists the risks a control treats), and
// shaping is most of the time a cell's layout takes. Used by one thread.
class WordShapes
{
public:
    struct Word {
        qreal advance = 0; // where what follows the word starts
        qreal ascent = 0; // of the word's line, as the layout measures it
        qreal descent = 0;
        // How far its last glyph reaches past its advance (an italic f): Qt counts it in the width of
        // a line that ends with the word.
        qreal overhang = 0;
        // The glyphs, placed from the word's start on its baseline (y 0), a run for each font.
        struct Run {
            int font = 0; // see runOf
            std::vector<quint32> glyphs;
            std::vector<QPointF> positions;
        };
        std::vector<Run> runs;
    };
    // The words of one font, whose QFont::key() is fontKey: a handle for get().
    int fontOf(const QFont& font, const QString& fontKey);
    // word in the font fontOf gave. It stays until the next cell begins (beginCell).
    const Word* get(int font, QStringView word);
    // A glyph run of the font and flags of Word::Run::font, with no glyphs.
    const QGlyphRun& runOf(int font) const { return m_runs[std::size_t(font)]; }
    // A cell begins: the words got for the one before may be let go.
    void beginCell();

private:
    struct ViewHash {
        using is_transparent = void;
        std::size_t operator()(QStringView s) const { return qHash(s); }
    };
    struct ViewEqual {
        using is_transparent = void;
        bool operator()(QStringView a, QStringView b) const { return a == b; }
    };
    struct Font {
        QFont font;
        std::unordered_map<QString, std::unique_ptr<const Word>, ViewHash, ViewEqual> words;
    };
    // Past this many words the cache starts again: a report of ever new words does not grow it
    // without bound.
    static constexpr std::size_t MaxWords = 50000;
    std::vector<std::unique_ptr<Font>> m_fonts;
    std::unordered_map<QString, int> m_fontOf; // by QFont::key()
    std::size_t m_count = 0;
    std::vector<QGlyphRun> m_runs; // a glyph run of each font and flags the words were shaped in
    std::vector<std::unique_ptr<const Word>> m_unkept; // words not kept, for the cell at hand
};

// The fonts of recorded cells (CellText::record): a record names a font by its number here.
class RecordFonts
{
public:
    quint32 numberOf(const QGlyphRun& font);
    // Null when no font has number.
    const QGlyphRun* at(quint32 number) const;

private:
    std::vector<QGlyphRun> m_fonts;
};

// The content of one table cell laid out in a given width: its inline markup (b, i, u, span, font, br
// and character references) straight into one text layout, anything richer (paragraphs, lists,
// images, tables, classes) through Qt's rich text. Texts of a register repeat heavily (threats,
// vulnerabilities and controls come from catalogues, levels are numbers), so laid-out cells are
// shared through CellTextCache.
class CellText
{
public:
    // words, when given, lays out inline text from words shaped once; the lines, glyphs and places
    // are the same as Qt's own layout gives.
    CellText(const QString& html, qreal width, const TextStyle& style, const QString& styleSheet,
             WordShapes* words = nullptr);
    ~CellText();
    CellText(const CellText&) = delete;
    CellText& operator=(const CellText&) = delete;

    // Whether the cell's tables nest deeper than a report's may: it is then not laid out.
    bool nestsTooDeep() const { return m_tooDeep; }
    // A resource the cell's rich text named and was refused (ReportTextDocument); empty when none.
    const QString& refusedResource() const { return m_refused; }
    qreal height() const { return m_height; }
    // The width the text takes on lines of its own, unwrapped.
    qreal naturalWidth() const { return m_naturalWidth; }
    // Where lines end, from the top: the places a cell taller than a page may be cut.
    const std::vector<qreal>& lineBottoms() const { return m_lineBottoms; }
    QString plainText() const;
    // Whether the cell was put together from words shaped once (see WordShapes).
    bool isFromWords() const { return m_fromWords; }
    // Paints the text with its top left corner at x, y; clipTop and clipBottom (relative to the text's
    // top) bound the lines painted, for a cell cut between pages.
    void draw(QPainter* painter, qreal x, qreal y, qreal clipTop = 0, qreal clipBottom = 1e9) const;

    // The width of the widest word of html: what its column needs so that no word is cut.
    // tokenWidth gives the widest piece of a token between spaces, with its own markup (widestPiece,
    // or a remembered answer of it).
    using TokenWidth
        = std::function<qreal(const QString& token, bool firstOnLine, const QList<QTextLayout::FormatRange>& formats)>;
    // latinAdvances, when given, gives for each Latin letter (below U+0250) its widest advance in the
    // fonts of the cell's markup: a token of such letters that cannot be wider than the widest so far
    // is not measured.
    using LatinAdvances = std::array<qreal, 0x250>;
    using LatinBound = std::function<LatinAdvances(const QList<QTextLayout::FormatRange>& formats)>;
    static qreal longestWord(const QString& html, const TextStyle& style, const QString& styleSheet,
                             const TokenWidth& tokenWidth, const LatinBound& latinBound = {});
    // The widest piece of token, as the layout breaks it into lines where it may (noWrap: none);
    // firstOnLine when it starts a line of its text rather than follows a space. formats: its markup.
    static qreal widestPiece(const QFont& font, const QString& token, bool noWrap, bool firstOnLine,
                             const QList<QTextLayout::FormatRange>& formats = {});

    // Whether the cell can be written to a record and read back as it is: all but what Qt lays out
    // itself (rich text, an underline).
    bool isRecordable() const { return !m_layout && !m_document; }
    void record(RecordWriter& out, RecordFonts& fonts) const;
    // The cell a record holds; null when the record is not one.
    static std::shared_ptr<const CellText> fromRecord(RecordReader& in, const RecordFonts& fonts);

private:
    CellText() = default;
    bool layOutInline(const QString& html, qreal width, const TextStyle& style, WordShapes* words);
    bool layOutWords(const QString& text, const QList<QTextLayout::FormatRange>& formats, qreal width,
                     const TextStyle& style, WordShapes& words);
    void layOutRich(const QString& html, qreal width, const TextStyle& style, const QString& styleSheet);

    // Of inline markup, what is painted: the glyphs of each line, shaped and placed, in runs of one
    // font and colour. They are held packed, as a report holds many cells, and made into glyph runs
    // as they are painted.
    struct Run {
        quint32 from = 0; // into m_glyphs and m_positions
        quint32 count = 0;
        quint32 font = 0; // into m_fonts
        quint32 colour = 0; // into m_colours
    };
    struct Line {
        qreal top = 0;
        qreal bottom = 0;
        std::size_t firstRun = 0; // its runs end where the next line's begin
    };
    // Adds to the last line a run of count glyphs in the font and flags of like, in colour.
    void addRun(const QGlyphRun& like, const QColor& colour, const quint32* glyphs, const QPointF* positions,
                qsizetype count);
    void packLines();

    bool m_inline = false; // laid out as one text layout, not as rich text
    bool m_fromWords = false;
    QString m_text; // of inline markup, with its line breaks
    std::vector<Line> m_lines;
    std::vector<Run> m_runs;
    std::vector<quint32> m_glyphs;
    // Where each glyph goes, in points from the cell's top left corner, held as floats: half the room,
    // and exact, as the places are 64ths of a point well within a page.
    struct Place {
        float x = 0;
        float y = 0;
    };
    std::vector<Place> m_positions;
    std::vector<QGlyphRun> m_fonts; // a run of each font and flags, with no glyphs
    std::vector<QColor> m_colours;
    std::unique_ptr<QTextLayout> m_layout; // of inline markup that is underlined
    std::unique_ptr<QTextDocument> m_document;
    qreal m_height = 0;
    qreal m_naturalWidth = 0;
    bool m_tooDeep = false;
    QString m_refused;
    std::vector<qreal> m_lineBottoms;
};

// Laid-out cells by content, width and style: a cell that repeats is laid out once. Used by one
// thread.
class CellTextCache
{
public:
    explicit CellTextCache(QString styleSheet = {}) : m_styleSheet(std::move(styleSheet)) { }
    std::shared_ptr<const CellText> get(const QString& html, qreal width, const TextStyle& style);
    qreal longestWord(const QString& html, const TextStyle& style);
    qsizetype size() const { return qsizetype(m_cells.size()); }
    // The first resource a cell laid out through the cache was refused; empty when none was.
    const QString& refusedResource() const { return m_refused; }

private:
    const CellText::LatinAdvances& latinAdvancesOf(const QFont& font);
    const QString& keyOf(const TextStyle& style);
    // Counts key into keyChars: true when the map it goes into is full and starts again.
    static bool full(qsizetype* keyChars, const QString& key);
    // Past this many characters of keys a map of the cache starts again: texts that never repeat (a
    // reference, a description) would otherwise keep a copy of every cell of the report. What repeats
    // is laid out again once in a while.
    static constexpr qsizetype MaxKeyChars = qsizetype(1) << 20;

    QString m_styleSheet;
    WordShapes m_shapes;
    std::unordered_map<QString, std::shared_ptr<const CellText>> m_cells;
    std::unordered_map<QString, qreal> m_words; // the widest word of a cell
    std::unordered_map<QString, qreal> m_tokenWidths; // by style, place on its line and token
    qsizetype m_cellKeyChars = 0;
    qsizetype m_wordKeyChars = 0;
    qsizetype m_tokenKeyChars = 0;
    // The font keys of the formats of tokens with markup, in a cell's style; a cell's markup has few
    // distinct formats.
    struct FormatKey {
        QString style;
        QTextCharFormat format;
        QString key;
    };
    std::vector<FormatKey> m_formatKeys;
    // The advances of the Latin letters of a font.
    std::unordered_map<QString, std::unique_ptr<CellText::LatinAdvances>> m_latinAdvances;
    // The widest advance of each Latin letter in the fonts of a cell's style and markup, by their keys.
    std::unordered_map<QString, std::unique_ptr<CellText::LatinAdvances>> m_widestAdvances;
    std::vector<std::pair<TextStyle, QString>> m_styleKeys; // the last styles' keys
    std::unordered_map<QString, int> m_styleNumbers; // by TextStyle::key()
    QString m_refused;
};

} // namespace korvane::reports
