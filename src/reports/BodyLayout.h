#pragma once

#include "CellText.h"
#include "HtmlBounds.h"
#include "PageSpool.h"

#include <QImage>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class QPainter;
class QTextDocument;

namespace korvane::reports
{

// The body of a report broken into pages. The HTML is read in pieces: the tables at its top level are
// laid out row by row by the report itself, each cell's text once for every distinct text, and the
// text between them (paragraphs, headings, lists) by Qt's rich text. Pages then break between rows,
// never inside one; the header rows of a table (its thead) go with its first row and are printed
// again on every page the table continues on; a heading is never the last thing on a page; a row
// taller than a page continues on the next under the table's header.
//
// Made, painted and destroyed in one thread: its laid-out text belongs to that thread.
class BodyLayout
{
public:
    struct Heading {
        int level = 1;
        QString text;
        int page = 0;
    };

    // Lays html out on pages of the body's size. cancelled, when given, is asked now and then; when it
    // says yes the layout stops and has no pages.
    BodyLayout(const QString& html, QSizeF body, const QString& logoUrl, const QImage& logo,
               const std::function<bool()>& cancelled);
    // A body read a piece at a time as a report's run makes it: add() each piece, in order, then
    // finish(). What it holds of the HTML is what it has not yet laid out: the text since the last
    // table, and a table until its end is read.
    BodyLayout(QSizeF body, const QString& logoUrl, const QImage& logo, std::function<bool()> cancelled);
    // Reads the next piece of the body and lays out what it completes. False once the body is at
    // fault (see error()) or the layout was cancelled: nothing more is read, and it has no pages.
    bool add(const QString& piece);
    // The whole body has been added: lays out the rest and breaks it into pages. False as for add().
    bool finish();
    ~BodyLayout();
    BodyLayout(const BodyLayout&) = delete;
    BodyLayout& operator=(const BodyLayout&) = delete;

    bool isLaidOut() const { return m_laidOut; }
    // Why the body could not be laid out (its tables nest too deep); empty otherwise.
    const QString& error() const { return m_error; }
    // Where in the HTML the fault is; -1 when it is not in one place.
    qsizetype errorOffset() const { return m_errorOffset; }
    // How many line breaks the HTML has before errorOffset().
    qsizetype errorNewlines() const { return m_errorNewlines; }
    int pageCount() const;
    // Paints page index with the body's top left corner at 0,0.
    void paintPage(QPainter* painter, int index) const;
    // The running header's section on page index: the text of the last
    // <meta name="running-header" content="..."> before the page's first content; empty when none.
    QString sectionOn(int index) const;
    const QList<Heading>& headings() const { return m_headings; }
    // The body's text in reading order, each cell once, the repeated headers not repeated.
    QString plainText() const;
    // The text painted on page index, repeated headers included, in the order it is painted.
    QString pageText(int index) const;
    // Why a page could not be painted or read as it was laid out (its record could not be read
    // back); empty while every one could.
    const QString& readFault() const;

    struct Flow;
    struct Table;
    struct Piece;
    struct Placement;
    struct Page;

private:
    // Reads what has been added into pieces, as far as it can be read; final: all of it. False when
    // the body is at fault or the layout was cancelled.
    bool consume(bool final);
    void collectStyleSheets(bool final);
    // Checks the HTML up to to (from the start of m_html) for what Qt would take too long to read.
    bool checkBounds(qsizetype to);
    // The stretch of the body from m_flowStart to end, laid out by Qt's rich text.
    bool addFlow(qsizetype end);
    // The table from begin to end: laid out by the report, or left to Qt with the stretch around it.
    bool takeTable(qsizetype begin, qsizetype end);
    // The fault at at (from the start of m_html).
    void setError(const QString& reason, qsizetype at);
    // A resource refused, named in the HTML from from on.
    void refuse(const QString& resource, qsizetype from);
    bool fail();
    // Places the pieces read so far on pages, all of them when final; records the pages that are
    // complete and lets go of what no other page shows. False when the layout was cancelled.
    bool paginate(bool final);
    // The pages of the headings of the flow piece index, placed from page firstPage on.
    void placeHeadings(std::size_t index, std::size_t firstPage);
    void recordPages(bool final);
    void recordPage(Page& page);
    struct PageContent;
    // Page index as it was recorded; null when it cannot be read back (readFault()).
    std::unique_ptr<PageContent> readPage(int index) const;
    // Reads html into doc as a stretch of the body between tables and lays it out, unless its tables
    // nest too deep or hold too much text for their depth (MaxFlowCost).
    enum class FlowFault { None, TooDeep, TooCostly };
    FlowFault readFlow(QTextDocument* doc, const QString& html) const;
    // The document of a recorded flow: one kept whole, or made from its HTML into made.
    const QTextDocument* documentOf(const Flow* kept, const QString& html, std::unique_ptr<QTextDocument>* made) const;
    static qsizetype tableTooDeepAt(const QString& html, qsizetype from, qsizetype to);
    void paintTableRows(QPainter* painter, const Table& table, int from, int to, qreal y, qreal sliceTop,
                        qreal sliceBottom) const;

    QSizeF m_body;
    QString m_logoUrl;
    QImage m_logo;
    std::function<bool()> m_cancelled;
    QString m_styleSheet;
    // The HTML read and not yet laid out: the body from m_base on. Positions below are in it.
    QString m_html;
    qsizetype m_base = 0;
    qsizetype m_newlinesBefore = 0; // in the body before m_base
    qsizetype m_flowStart = 0; // where the stretch not yet laid out begins
    qsizetype m_scanFrom = 0; // where reading goes on
    qsizetype m_styleFrom = 0; // where the search for style sheets goes on
    qsizetype m_checked = 0; // how far the bounds have been checked
    qsizetype m_tableAt = -1; // the start of a table whose end is still to be read
    qsizetype m_tableScan = 0; // where the search for its end goes on
    int m_tableDepth = 0; // how many tables are open there
    qsizetype m_readAgainAt = 0; // how long m_html is to be before it is read again
    int m_asked = 0;
    bool m_failed = false;
    HtmlBounds m_bounds;
    std::unique_ptr<CellTextCache> m_cells;
    std::vector<Piece> m_pieces;
    std::vector<Page> m_pages;
    QList<Heading> m_headings;
    // Where placing the pieces on pages goes on.
    std::size_t m_placed = 0; // the pieces placed
    qreal m_y = 0; // on the last page
    QString m_section;
    bool m_sectionBegins = false;
    std::size_t m_recorded = 0; // the pages recorded
    std::size_t m_released = 0; // the pieces let go of
    // What a record names by number rather than holds: each kept once, for the life of the layout.
    template <typename T> class Kept
    {
    public:
        quint32 numberOf(const std::shared_ptr<const T>& item)
        {
            const auto known = m_numbers.emplace(item.get(), quint32(m_items.size())).first;
            if (known->second == m_items.size())
                m_items.push_back(item);
            return known->second;
        }
        // Null when none has number.
        std::shared_ptr<const T> at(quint32 number) const
        {
            return number < m_items.size() ? m_items[number] : nullptr;
        }

    private:
        std::vector<std::shared_ptr<const T>> m_items;
        std::unordered_map<const T*, quint32> m_numbers;
    };
    // The pages once complete: the cells and flows they show, and what records cannot hold.
    PageSpool m_spool;
    RecordFonts m_fonts;
    Kept<CellText> m_keptCells;
    Kept<Flow> m_keptFlows;
    mutable QString m_readFault;
    bool m_laidOut = false;
    QString m_error;
    qsizetype m_errorOffset = -1;
    qsizetype m_errorNewlines = 0;
};

} // namespace korvane::reports
