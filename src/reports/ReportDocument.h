#pragma once

#include "ReportOutput.h"

#include <QLocale>
#include <QPageSize>
#include <QSizeF>
#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QTextDocument;
class QTextTable;

namespace korvane::reports
{

// The paper a report is printed on: A4, or Letter where the locale measures in US units; the
// template says portrait or landscape.
struct PageSetup {
    QPageSize size = QPageSize(QPageSize::A4);
    QPageLayout::Orientation orientation = QPageLayout::Portrait;

    static PageSetup forLocale(const QLocale& locale, QPageLayout::Orientation orientation);
    // The whole sheet and the part the body is laid out in, in points.
    QSizeF paperSize() const;
    QRectF bodyRect() const;
};

// A report laid out on pages: each page has the running header (the organisation and the report's
// title) above the body and "page X of Y" below it. Coordinates are points (1/72 inch). Made,
// painted and destroyed in one thread, any one: its laid-out text refers to fonts that belong to the
// thread that laid it out.
class ReportDocument
{
public:
    ReportDocument(const ReportOutput& output, const PageSetup& setup);
    ~ReportDocument();
    ReportDocument(const ReportDocument&) = delete;
    ReportDocument& operator=(const ReportDocument&) = delete;

    const PageSetup& pageSetup() const { return m_setup; }
    int pageCount() const;
    // Paints page index (from 0) with its header and footer onto painter, whose coordinates are
    // points with the page's top left corner at 0,0. totalPages 0 paints "page X of …", for a
    // preview whose last pages are still being laid out.
    void paintPage(QPainter* painter, int index, int totalPages) const;

    // Writes the pages as a PDF file, replacing path only when the whole file is written. progress
    // is called after each page; returning false cancels and leaves path as it was.
    bool writePdf(const QString& path, QString* error,
                  const std::function<bool(int done, int total)>& progress = {}) const;
    // The report as one HTML file, the logo embedded.
    static bool writeHtml(const ReportOutput& output, const QString& path, QString* error);

    // The start of a long report's HTML, cut after a table row or paragraph near maxChars: enough for
    // the first pages, laid out in a moment, while the whole report is laid out behind it. Returns
    // html unchanged when it is short.
    static QString leadingPart(const QString& html, int maxChars);

    QTextDocument* document() const { return m_doc.get(); }

private:
    // A table whose header rows are painted again at the top of each page it continues on.
    struct HeadedTable {
        QTextTable* table;
        int headerRows;
        QRectF rect; // in the document, once laid out
        qreal headerHeight;
        qreal bodyTop; // where the first row below the header begins
    };
    void layOut(const QString& html);
    void measureTables();
    const HeadedTable* tableContinuingOn(int index) const;
    // The headers on page index whose rows all begin on a later page: they are printed there instead.
    QList<QRectF> headersLeftBehindOn(int index) const;

    PageSetup m_setup;
    std::unique_ptr<QTextDocument> m_doc;
    QString m_organisation;
    QString m_title;
    std::vector<HeadedTable> m_headedTables; // in document order
    qreal m_headerReserve = 0; // above the body of every page, for repeated headers
};

} // namespace korvane::reports
