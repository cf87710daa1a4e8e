#pragma once

#include "BodyLayout.h"
#include "PageFrame.h"
#include "ReportOutput.h"
#include "ReportRunner.h"
#include "ReportTemplate.h"

#include <QLocale>
#include <QPageSize>
#include <QSizeF>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

class QPainter;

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

// A report laid out on pages: each page has its frame (PageFrame: the running header above the body,
// the footer with "page X of Y" below it). Coordinates are points (1/72 inch). Made,
// painted and destroyed in one thread, any one: its laid-out text refers to fonts that belong to the
// thread that laid it out.
class ReportDocument
{
public:
    // How deep the elements of a report's HTML may nest. Qt reads HTML in a time that grows with the
    // number of elements times their depth, and a report repeats its rows: an element left open in a
    // repeated section nests as deep as there are rows.
    static constexpr int MaxElementDepth = 128;
    // How deep tables (and other frames) may nest in the laid-out HTML: a table in a cell of a table
    // is two deep. Laying out a table lays out the tables in its cells several times over, so the time
    // it takes doubles with each level.
    static constexpr int MaxNesting = MaxTableNesting;
    // How many cells one table may have (its rows times its widest row): a table is laid out as a
    // whole, in a time and memory that grow with its cells, a twentieth of a second or so a thousand.
    // The register templates cut the register into tables of 40 rows.
    static constexpr qint64 MaxTableCells = 50000;

    // Lays out the body of a run as the run makes it (ReportRunner::Options::bodyTaker), so that
    // neither holds the whole of its HTML; the document is then made from it and the run's output.
    class Reader : public BodyTaker
    {
    public:
        explicit Reader(const PageSetup& setup, std::function<bool()> cancelled = {});
        void begin(const ReportOutput& head) override;
        bool add(const QString& piece, const BodyLines& lines) override;
        ReportError fault() const override { return m_fault; }
        // Where in the body the fault is, and how many line breaks the body has before it: for whoever
        // knows which template lines made the body (fault() has line 0 when add() was given no lines).
        qsizetype faultOffset() const { return m_faultOffset; }
        qsizetype faultNewlines() const { return m_faultNewlines; }

    private:
        friend class ReportDocument;
        // The fault of the body, with the template line that made it.
        void setFault(const BodyLines& lines);

        PageSetup m_setup;
        std::function<bool()> m_cancelled;
        std::unique_ptr<BodyLayout> m_body;
        ReportError m_fault;
        qsizetype m_faultOffset = -1;
        qsizetype m_faultNewlines = 0;
    };

    // Lays output out on pages. A long report takes a while; cancelled, when given, is asked between
    // stretches of the layout, and when it says yes the document stops there, not laid out.
    ReportDocument(const ReportOutput& output, const PageSetup& setup, const std::function<bool()>& cancelled = {});
    // The pages of a run whose body reader has read: output is what the run gave.
    ReportDocument(const ReportOutput& output, Reader&& reader);
    ~ReportDocument();
    ReportDocument(const ReportDocument&) = delete;
    ReportDocument& operator=(const ReportDocument&) = delete;

    const PageSetup& pageSetup() const { return m_setup; }
    // False when the layout was cancelled or the report cannot be laid out: the document then has
    // no pages.
    bool isLaidOut() const { return m_laidOut; }
    // Why a report that was not cancelled was not laid out; empty otherwise.
    const QString& layoutError() const { return m_layoutFault.reason; }
    // The same, with the template and the line of it that made the HTML at fault, when that is known.
    const ReportError& layoutFault() const { return m_layoutFault; }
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

    // The headings of the body with the page each stands on.
    QList<BodyLayout::Heading> headings() const;
    // The body's text in reading order, each table cell once.
    QString plainText() const;
    // The body's text on page index (from 0), a repeated table header included.
    QString pageText(int index) const;

private:
    PageSetup m_setup;
    std::unique_ptr<BodyLayout> m_body;
    PageFrame m_frame;
    bool m_laidOut = false;
    ReportError m_layoutFault;
};

} // namespace korvane::reports
