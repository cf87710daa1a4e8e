#pragma once

#include <QList>
#include <QString>

namespace korvane::reports
{

class ReportDocument;

// The headings of a laid-out report with the page each stands on: what the preview's outline pane
// lists.
class ReportOutline
{
public:
    struct Heading {
        int level = 1; // 1 for <h1>, 2 for <h2> ...
        QString text;
        int page = 0; // from 0
    };

    static QList<Heading> headings(const ReportDocument& document);
};

} // namespace korvane::reports
