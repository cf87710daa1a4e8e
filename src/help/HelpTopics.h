#pragma once

#include <QString>
#include <QStringList>

namespace korvane::help
{

// Where the user guide speaks of each window: the page (and anchor) below help/ that F1 opens in
// that window. Windows are known by their objectName.
class HelpTopics
{
public:
    // The page of the window named objectName, as a path relative to help/ with an optional
    // "#anchor"; the start page for a window the guide does not know.
    static QString pageFor(const QString& objectName);
    // Every window of the program, by objectName.
    static QStringList windows();
    static QString startPage() { return QStringLiteral("index.html"); }
};

} // namespace korvane::help
