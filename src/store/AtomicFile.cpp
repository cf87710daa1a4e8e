/*
 * Writes a file so a crash leaves either the old or the new contents. It creates a uniquely named
 * hidden temporary beside the target with mkstemp, copies the old file's permission bits onto it,
 * writes and syncs the bytes, renames the temporary over the target and then syncs the folder.
 * Temporary names follow the pattern temporaryPattern gives, so removeStaleTemporaries can find
 * leftovers of a killed process by matching names in the target's folder. Failures are reported
 * through setError as a code and a reason worded for the user.
 */
#include "AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane::store
{

namespace
{

QString systemReason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Loops because write may accept fewer bytes than asked. An interrupted call (EINTR) is retried.
// Any other failure returns false with errno still set for the caller to read.
bool writeAll(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

bool AtomicFile::write(const QString& path, const QByteArray& bytes, StoreError* error)
{
    const QFileInfo info(path);
    const QByteArray dir = QFile::encodeName(info.absolutePath());
    // mkstemp replaces the six X characters in place, so a target "plan.kvp" gives something like
    // ".plan.kvp.a1B2c3". The temporary sits in the same folder so the rename stays on one file
    // system.
    QByteArray tmpl
        = QFile::encodeName(info.absolutePath() + QLatin1String("/.") + info.fileName() + QLatin1String(".XXXXXX"));
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT)
            setError(error, IoError, missingFolderReason(info.absolutePath()));
        else
            setError(error, err == EACCES || err == EROFS ? ReadOnlyFile : IoError,
                     QStringLiteral("the folder cannot be written: %1").arg(systemReason(err)));
        return false;
    }
    // A file that is replaced keeps the permissions its owner gave it.
    struct stat existing {
    };
    bool ok = true;
    if (::stat(QFile::encodeName(info.absoluteFilePath()).constData(), &existing) == 0 && S_ISREG(existing.st_mode))
        ok = ::fchmod(fd, existing.st_mode & 07777) == 0;
    ok = ok && writeAll(fd, bytes) && ::fsync(fd) == 0;
    // errno is taken before close, which could overwrite it. A close failure only replaces it when
    // every earlier step succeeded.
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(tmpl.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0) {
        ok = false;
        err = errno;
    }
    // The temporary is removed on any failure, so no hidden partial file stays beside the target.
    if (!ok) {
        ::unlink(tmpl.constData());
        setError(error, IoError, QStringLiteral("the file could not be written: %1").arg(systemReason(err)));
        return false;
    }
    // Syncing the folder makes the rename itself durable. A failure here is ignored because the
    // new contents are already in place.
    const int dirFd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

QString AtomicFile::missingFolderReason(const QString& folder)
{
    return QStringLiteral("the folder \"%1\" does not exist").arg(QDir::toNativeSeparators(folder));
}

QString AtomicFile::temporaryPattern(const QString& fileName)
{
    // Escaping keeps dots or brackets in the file name literal, and the six characters match what
    // mkstemp substitutes.
    return QStringLiteral("^\\.%1\\.[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(fileName));
}

void AtomicFile::removeStaleTemporaries(const QString& path)
{
    const QFileInfo info(path);
    const QRegularExpression ours(temporaryPattern(info.fileName()));
    const QDir folder = info.absoluteDir();
    const QStringList candidates = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : candidates) {
        const QFileInfo candidate(folder.filePath(name));
        // Symbolic links are skipped even when their name matches; only matching entries that are
        // not links are removed.
        if (ours.match(name).hasMatch() && !candidate.isSymLink())
            QFile::remove(candidate.filePath());
    }
}

} // namespace korvane::store
