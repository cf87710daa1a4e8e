/*
 * Indexes every .html file below the help folder as plain text when constructed, and then answers
 * word searches from that index without reading the files again. find counts non-overlapping
 * matches per page, ignoring letter case, keeps the words around the first match and sorts the
 * pages by count and then by title. resultsPage turns those hits into an HTML list in which each
 * title links to its page's file URL.
 */
#include "HelpSearch.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTextDocument>
#include <QUrl>
#include <algorithm>

namespace korvane::help
{

namespace
{

// The number of characters kept on each side of a match before the cut at blanks.
constexpr int ContextChars = 60;

// The words before and after the match, cut at blanks, with an ellipsis where the text goes on.
QString contextOf(const QString& text, qsizetype at, qsizetype length)
{
    // For a 200-character text with a 5-character match at 100, the window starts at 40 and ends
    // at 165, and then each end moves to a blank.
    qsizetype begin = std::max<qsizetype>(0, at - ContextChars);
    qsizetype end = std::min<qsizetype>(text.size(), at + length + ContextChars);
    if (begin > 0) {
        // The start moves past the first blank at or after it, but only if that blank lies before
        // the match, so no word is shown cut off at the front.
        const qsizetype blank = text.indexOf(QLatin1Char(' '), begin);
        if (blank >= 0 && blank < at)
            begin = blank + 1;
    }
    if (end < text.size()) {
        // The end moves back to the last blank at or before it, but only if that blank lies past
        // the match, so the match itself is never cut.
        const qsizetype blank = text.lastIndexOf(QLatin1Char(' '), end);
        if (blank > at + length)
            end = blank;
    }
    QString context = text.mid(begin, end - begin).simplified();
    if (begin > 0)
        context.prepend(QStringLiteral("… "));
    if (end < text.size())
        context.append(QStringLiteral(" …"));
    return context;
}

} // namespace

HelpSearch::HelpSearch(const QString& folder)
{
    // Pages in subfolders are read too.
    QDirIterator it(folder, { QStringLiteral("*.html") }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // A file that cannot be opened is skipped without a message.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QTextDocument document;
        document.setHtml(QString::fromUtf8(file.readAll()));
        QString title = document.metaInformation(QTextDocument::DocumentTitle).trimmed();
        // A page with no title is named by its file name without the extension, for example
        // "reports" for reports.html.
        if (title.isEmpty())
            title = QFileInfo(path).completeBaseName();
        m_pages.append({ QFileInfo(path).absoluteFilePath(), title, document.toPlainText() });
    }
}

QList<HelpSearch::Hit> HelpSearch::find(const QString& word) const
{
    QList<Hit> hits;
    // Blanks are collapsed, so "  risk   register " is searched as "risk register".
    const QString wanted = word.simplified();
    if (wanted.isEmpty())
        return hits;
    for (const Page& page : m_pages) {
        const qsizetype first = page.text.indexOf(wanted, 0, Qt::CaseInsensitive);
        if (first < 0)
            continue;
        Hit hit{ page.path, page.title, contextOf(page.text, first, wanted.size()), 0 };
        // Each search resumes just after the last match, so "aa" counts 2 matches in "aaaa", not
        // 3.
        for (qsizetype at = first; at >= 0; at = page.text.indexOf(wanted, at + wanted.size(), Qt::CaseInsensitive))
            ++hit.matches;
        hits.append(hit);
    }
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        // Pages with equal counts fall back to the locale's order of their titles.
        return a.matches != b.matches ? a.matches > b.matches : a.title.localeAwareCompare(b.title) < 0;
    });
    return hits;
}

QString HelpSearch::resultsPage(const QString& word) const
{
    QString html = QStringLiteral("<html><head><title>%1</title></head><body><h1>%1</h1>").arg(title());
    const QString wanted = word.simplified();
    if (wanted.isEmpty()) {
        html += QStringLiteral("<p>Type a word in the <b>Find</b> box above: every page of the help that holds "
                               "it is listed here, with the words around it.</p>");
    } else {
        const QList<Hit> hits = find(wanted);
        if (hits.isEmpty()) {
            html += QStringLiteral("<p>No page of the help holds <b>%1</b>.</p>").arg(wanted.toHtmlEscaped());
        } else {
            // The wording follows the count: "1 page holds" but "3 pages hold".
            html += QStringLiteral("<p>%1 %2 <b>%3</b>:</p><ul>")
                        .arg(hits.size())
                        .arg(hits.size() == 1 ? QStringLiteral("page holds") : QStringLiteral("pages hold"),
                             wanted.toHtmlEscaped());
            for (const Hit& hit : hits) {
                // The file URL is encoded and then HTML-escaped, so it stays one attribute value
                // whatever characters the path holds.
                html += QStringLiteral("<li><a href=\"%1\">%2</a><br>%3</li>")
                            .arg(QUrl::fromLocalFile(hit.path).toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                 hit.title.toHtmlEscaped(), hit.context.toHtmlEscaped());
            }
            html += QStringLiteral("</ul>");
        }
    }
    return html + QStringLiteral("</body></html>");
}

} // namespace korvane::help
