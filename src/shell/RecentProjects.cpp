/*
 * Each call reads the stored list afresh through QSettings; add and remove start from list's
 * cleaned copy and write it back.
 */
#include "RecentProjects.h"

#include <QSettings>

namespace korvane::shell
{

QStringList RecentProjects::list()
{
    QStringList paths = QSettings().value(QLatin1String(Key)).toStringList();
    paths.removeAll(QString());
    paths.removeDuplicates();
    // Empty and repeated entries go before the cut, so up to Max real paths remain.
    return paths.mid(0, Max);
}

void RecentProjects::add(const QString& path)
{
    QStringList paths = list();
    paths.removeAll(path);
    paths.prepend(path);
    QSettings().setValue(QLatin1String(Key), paths.mid(0, Max));
}

void RecentProjects::remove(const QString& path)
{
    QStringList paths = list();
    paths.removeAll(path);
    QSettings().setValue(QLatin1String(Key), paths);
}

} // namespace korvane::shell
