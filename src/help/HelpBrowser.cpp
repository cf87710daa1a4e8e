/*
 * Shows help pages from a local folder in a QTextBrowser. navigate and navigateTo store the
 * address as pending and start a zero-interval single-shot timer, so the load happens on the next
 * turn of the event loop; isBusy follows the pending address, and stop() clears it. Every resource
 * passes through loadResource. The search address is answered by a HelpSearch results page, and
 * that index is built only at the first search. A local file that exists loads normally, and
 * anything else gets a generated "not found" page, or nothing for resources other than HTML.
 */
#include "HelpBrowser.h"

#include "HelpSearch.h"

#include <QDir>
#include <QFileInfo>
#include <QUrlQuery>

namespace korvane::help
{

namespace
{

// The search page's address is this scheme with the path below, for example
// korvane-help:search?q=risk.
const QString SearchScheme = QStringLiteral("korvane-help");
const QString SearchPath = QStringLiteral("search");

} // namespace

HelpBrowser::HelpBrowser(const QString& helpFolder, QWidget* parent) : QTextBrowser(parent), m_helpFolder(helpFolder)
{
    setOpenExternalLinks(false);
    setOpenLinks(true);
    m_load.setSingleShot(true);
    m_load.setInterval(0);
    connect(&m_load, &QTimer::timeout, this, &HelpBrowser::loadPending);
}

HelpBrowser::~HelpBrowser() = default;

QUrl HelpBrowser::searchAddress(const QString& word)
{
    QUrl url;
    url.setScheme(SearchScheme);
    url.setPath(SearchPath);
    // An empty word gives an address with no query, which the search answers with its page on how
    // to search.
    if (!word.isEmpty()) {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("q"), word);
        url.setQuery(query);
    }
    return url;
}

bool HelpBrowser::isSearchAddress(const QUrl& url)
{
    return url.scheme() == SearchScheme && url.path() == SearchPath;
}

QUrl HelpBrowser::resolve(const QString& address) const
{
    const QString text = address.trimmed();
    if (text.isEmpty())
        return {};
    const QUrl url(text);
    // "c:/help/a.html" parses with the one-letter scheme "c", so it is treated as a path rather
    // than returned as a URL.
    if (url.scheme().size() > 1) // a scheme, not a drive letter
        return url;
    // A page of the help, perhaps with the anchor to show ("reports.html#preview").
    const qsizetype hash = text.indexOf(QLatin1Char('#'));
    // "reports.html#preview" becomes the file reports.html in the help folder with the fragment
    // "preview"; an absolute path comes through absoluteFilePath unchanged.
    QUrl page = QUrl::fromLocalFile(QDir(m_helpFolder).absoluteFilePath(hash < 0 ? text : text.left(hash)));
    if (hash >= 0)
        page.setFragment(text.mid(hash + 1));
    return page;
}

void HelpBrowser::navigate(const QString& address)
{
    navigateTo(resolve(address));
}

void HelpBrowser::navigateTo(const QUrl& url)
{
    // An empty address is a page like any other that is not there.
    m_pending = url.isEmpty() ? QUrl(QStringLiteral("file:")) : url;
    // Restarting the timer while a load is pending drops the earlier address, so only the latest
    // one loads.
    m_load.start();
    Q_EMIT navigationStarted(m_pending);
}

void HelpBrowser::stop()
{
    m_load.stop();
    m_pending.clear();
}

void HelpBrowser::loadPending()
{
    const QUrl url = m_pending;
    // Clearing before setSource makes isBusy false by the time downloadComplete is emitted.
    m_pending.clear();
    setSource(url, QTextDocument::HtmlResource);
    Q_EMIT downloadComplete();
}

QString HelpBrowser::locationName() const
{
    const QString title = documentTitle();
    if (!title.isEmpty())
        return title;
    // Without a title, the shown page's file name is used, for example "index.html".
    return QFileInfo(source().path()).fileName();
}

const HelpSearch& HelpBrowser::search()
{
    if (!m_search)
        m_search = std::make_unique<HelpSearch>(m_helpFolder);
    return *m_search;
}

QString HelpBrowser::notFoundPage(const QUrl& url) const
{
    // A local file is shown as its path; any other address is shown as its display string.
    const QString address = url.isLocalFile() ? url.toLocalFile() : url.toDisplayString();
    return QStringLiteral("<html><head><title>Page not found</title></head><body><h1>Page not found</h1>"
                          "<p>There is no help page at <b>%1</b>.</p>"
                          "<p><a href=\"%2\">Contents of the help</a></p></body></html>")
        .arg(address.toHtmlEscaped(),
             QUrl::fromLocalFile(QDir(m_helpFolder).filePath(QStringLiteral("index.html")))
                 .toString(QUrl::FullyEncoded)
                 .toHtmlEscaped());
}

QVariant HelpBrowser::loadResource(int type, const QUrl& name)
{
    // The word is read fully decoded, so an encoded space or accented letter reaches the search as
    // typed.
    if (isSearchAddress(name))
        return search().resultsPage(QUrlQuery(name).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded));
    // A relative link resolves against the page now shown, so links inside a page are relative to
    // that page.
    const QUrl url = name.isRelative() ? source().resolved(name) : name;
    // Only local files are shown; a page that is not there gets the browser's own "not found" page.
    if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isFile())
        return type == QTextDocument::HtmlResource ? QVariant(notFoundPage(url)) : QVariant();
    return QTextBrowser::loadResource(type, url);
}

} // namespace korvane::help
