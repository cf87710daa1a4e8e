#pragma once

#include "CellText.h"

#include <QImage>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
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
    ~BodyLayout();
    BodyLayout(const BodyLayout&) = delete;
    BodyLayout& operator=(const BodyLayout&) = delete;

    bool isLaidOut() const { return m_laidOut; }
    // Why the body could not be laid out (its tables nest too deep); empty otherwise.
    const QString& error() const { return m_error; }
    // Where in the HTML the fault is; -1 when it is not in one place.
    qsizetype errorOffset() const { return m_errorOffset; }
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

    struct Flow;
    struct Table;
    struct Piece;
    struct Placement;
    struct Page;

private:
    // Reads html into pieces; false when cancelled.
    bool read(const QString& html, const std::function<bool()>& cancelled);
    void paginate(const std::function<bool()>& cancelled);
    // Reads html into doc as a stretch of the body between tables and lays it out, unless its tables
    // nest too deep or hold too much text for their depth (MaxFlowCost).
    enum class FlowFault { None, TooDeep, TooCostly };
    FlowFault readFlow(QTextDocument* doc, const QString& html) const;
    // The document of flow: its own while the body is read, made again into made after.
    const QTextDocument* flowDocument(const Flow& flow, std::unique_ptr<QTextDocument>* made) const;
    static qsizetype tableTooDeepAt(const QString& html, qsizetype from, qsizetype to);
    void paintTableRows(QPainter* painter, const Table& table, int from, int to, qreal y, qreal sliceTop,
                        qreal sliceBottom) const;

    QSizeF m_body;
    QString m_logoUrl;
    QImage m_logo;
    QString m_styleSheet;
    std::unique_ptr<CellTextCache> m_cells;
    std::vector<std::shared_ptr<const CellText>> m_cellTexts; // the cells of the tables' rows
    std::vector<Piece> m_pieces;
    std::vector<Page> m_pages;
    QList<Heading> m_headings;
    bool m_laidOut = false;
    QString m_error;
    qsizetype m_errorOffset = -1;
};

} // namespace korvane::reports
