#include "OutputGuard.h"

#include "ProjectDatabase.h"

#include <QFileInfo>
#include <QLockFile>

namespace korvane::store
{

QString refusalToOverwrite(const QString& out, const QString& project, const QString& what)
{
    const QString target = ProjectDatabase::resolvedPath(out);
    if (!project.isEmpty() && target == ProjectDatabase::resolvedPath(project))
        return QStringLiteral("the %1 must not replace the project file itself").arg(what);
    if (ProjectDatabase::isLocked(target))
        return QStringLiteral("%1 is a project open in Korvane; the %2 must not replace it").arg(out, what);
    qint64 pid = 0;
    QString host;
    QString application;
    const QString locked = target.endsWith(QLatin1String(".lock")) ? target.chopped(5) : QString();
    if (QLockFile(target).getLockInfo(&pid, &host, &application) || (!locked.isEmpty() && QFileInfo(locked).isFile()))
        return QStringLiteral("%1 is the lock file of a project; the %2 must not replace it").arg(out, what);
    return {};
}

} // namespace korvane::store
