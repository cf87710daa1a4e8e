#pragma once

#include <QList>
#include <QString>

namespace korvane::help
{

// The help's own search: the pages of the help folder as plain text, and the pages that hold a word.
class HelpSearch
{
public:
    struct Page {
        QString path; // the file, absolute
        QString title;
        QString text; // what the page shows, as plain text
    };
    struct Hit {
        QString path;
        QString title;
        QString context; // the words around the first match, as plain text
        int matches = 0;
    };

    // Reads every .html page below folder.
    explicit HelpSearch(const QString& folder);

    const QList<Page>& pages() const { return m_pages; }
    // The pages that hold word (any letter case), most matches first, then in title order. An empty
    // word finds nothing.
    QList<Hit> find(const QString& word) const;
    // The search page for word, as HTML: a line on how to search, then the pages found, each linked,
    // with the words around the match. Every text from the pages and the word is escaped.
    QString resultsPage(const QString& word) const;

    static QString title() { return QStringLiteral("Search the help"); }

private:
    QList<Page> m_pages;
};

} // namespace korvane::help
