/*
 * Guards project files against being overwritten by outputs, and limits the permissions of files
 * an output creates. refusalToOverwrite compares resolved paths and probes project locks.
 * OutputMask narrows the process umask for its lifetime to the project file's read and write bits,
 * and restores the previous mask when it is destroyed.
 */
#include "OutputGuard.h"

#include "ProjectDatabase.h"

#include <QFileInfo>
#include <QLockFile>
#include <sys/stat.h>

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
    // A target counts as a lock file when QLockFile can read lock details from it. It also counts
    // when its name ends in ".lock" and the file without that suffix exists, such as plan.kvp.lock
    // beside plan.kvp.
    if (QLockFile(target).getLockInfo(&pid, &host, &application) || (!locked.isEmpty() && QFileInfo(locked).isFile()))
        return QStringLiteral("%1 is the lock file of a project; the %2 must not replace it").arg(out, what);
    return {};
}

OutputMask::OutputMask(const QString& project)
{
    if (project.isEmpty())
        return;
    struct stat info {
    };
    if (::stat(QFile::encodeName(ProjectDatabase::resolvedPath(project)).constData(), &info) != 0)
        return;
    // The project's read and write bits are what an output may have; the mask takes away the rest.
    const mode_t allowed = info.st_mode & 0666;
    // umask can only be read by setting it, so it is set to 0 first and then to the combined mask.
    const mode_t previous = ::umask(0);
    ::umask(previous | (~allowed & 0666));
    m_previous = previous;
    m_set = true;
}

OutputMask::~OutputMask()
{
    if (m_set)
        ::umask(mode_t(m_previous));
}

} // namespace korvane::store
