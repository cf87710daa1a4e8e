#include "ReportOutline.h"

#include "ReportDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

namespace korvane::reports
{

QList<ReportOutline::Heading> ReportOutline::headings(const ReportDocument& document)
{
    QList<Heading> found;
    const QTextDocument* doc = document.document();
    const int pages = document.pageCount();
    if (!doc || pages == 0)
        return found;
    // The body runs from page to page in steps of the body's height.
    qreal pageHeight = doc->pageSize().height();
    if (pageHeight <= 0)
        pageHeight = document.pageSetup().bodyRect().height();
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        if (level <= 0)
            continue;
        const QString text = block.text().simplified();
        if (text.isEmpty())
            continue;
        const int page = pageHeight > 0 ? int(layout->blockBoundingRect(block).top() / pageHeight) : 0;
        found.append({ level, text, std::clamp(page, 0, pages - 1) });
    }
    return found;
}

} // namespace korvane::reports
