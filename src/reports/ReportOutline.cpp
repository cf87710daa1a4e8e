/*
 * Copies each heading of a laid-out document, with its level, text and page, in order, into the
 * list that the preview's outline shows.
 */
#include "ReportOutline.h"

#include "ReportDocument.h"

namespace korvane::reports
{

QList<ReportOutline::Heading> ReportOutline::headings(const ReportDocument& document)
{
    QList<Heading> found;
    for (const BodyLayout::Heading& h : document.headings())
        found.append({ h.level, h.text, h.page });
    return found;
}

} // namespace korvane::reports
