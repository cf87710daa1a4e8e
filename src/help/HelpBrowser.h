#pragma once

#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace korvane::help
{

class HelpSearch;

// The browser of the help viewer: local HTML pages, the help's own search page, and an ordinary
// "not found" page for an address that names no page (or anything but a local file). It fetches
// nothing from a network.
//
// navigate() loads on the next turn of the event loop: until then the browser is busy, and stop()
// cancels the load. Links, back and forward load at once.
class HelpBrowser : public QTextBrowser
{
    Q_OBJECT
public:
    // helpFolder: the folder of the help pages, whose pages the search reads.
    explicit HelpBrowser(const QString& helpFolder, QWidget* parent = nullptr);
    ~HelpBrowser() override;

    // The address of the search page; with a word, of the pages that hold it.
    static QUrl searchAddress(const QString& word = QString());
    static bool isSearchAddress(const QUrl& url);
    // What a typed address names: an absolute path, a file: URL, or a page relative to the help folder.
    QUrl resolve(const QString& address) const;

    void navigate(const QString& address);
    void navigateTo(const QUrl& url);
    bool isBusy() const { return m_pending.isValid(); }
    void stop();
    // The title of the page shown; its file name when it has none.
    QString locationName() const;

    QVariant loadResource(int type, const QUrl& name) override;

Q_SIGNALS:
    // navigate() or navigateTo() was asked for url.
    void navigationStarted(const QUrl& url);
    // A load that navigate() started is done.
    void downloadComplete();

private:
    void loadPending();
    QString notFoundPage(const QUrl& url) const;
    const HelpSearch& search();

    QString m_helpFolder;
    std::unique_ptr<HelpSearch> m_search; // read at the first search
    QUrl m_pending;
    QTimer m_load;
};

} // namespace korvane::help
