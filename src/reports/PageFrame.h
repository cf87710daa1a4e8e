#pragma once

#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QString>
#include <memory>

class QPainter;

namespace korvane::reports
{

class FrameTexts;

struct PageSetup;
struct ReportOutput;

// What is printed around the body of every page of a report. The running header: the organisation
// on the left, the report's title on the right, and, for a report limited to one asset or one owner,
// that limit in the middle (with the section of the report the page belongs to), so that no page of it passes for the
// whole register; a rule below. The footer: the project file's name on the left, "page X of Y" in the middle, and when
// the report was made on the right. A text too long for its place is cut short with an ellipsis rather than run into
// its neighbour.
struct PageFrame {
    QString organisation;
    QString title;
    QString limit; // "Asset: A-12", "Owner: J. Smith"; empty for the whole register
    QString projectName; // the project file's name, without its folder
    QDateTime generated; // when the report was made
    QString section; // of the page: the part of the report it belongs to, such as an asset type
    // What the frame has measured and shaped, shared by the copies of one report's frame and painted
    // with them in one thread; a frame without it measures its texts anew.
    std::shared_ptr<FrameTexts> measures = nullptr;

    // One text of the frame as painted: its baseline's left end and its width, in points from the
    // page's top left corner.
    struct Text {
        QPointF at;
        QString text;
        qreal width = 0;
    };

    static PageFrame of(const ReportOutput& output);

    // The texts of page index (from 0) of totalPages, header first, each line from left to right.
    // totalPages 0 gives "page X of …", for a preview whose last pages are still being laid out.
    QList<Text> texts(const PageSetup& setup, int index, int totalPages) const;
    // Paints them, and the header's rule, onto painter, whose coordinates are points with the page's
    // top left corner at 0,0.
    void paint(QPainter* painter, const PageSetup& setup, int index, int totalPages) const;

    // The baselines of the header and of the footer (above the bottom edge), in points.
    static constexpr qreal HeaderBaseline = 36;
    static constexpr qreal FooterBaseline = 26;
};

} // namespace korvane::reports
