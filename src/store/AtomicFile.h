#pragma once

#include "StoreError.h"

#include <QByteArray>
#include <QString>

namespace korvane::store
{

// Replaces a file so that a crash at any moment leaves either the old or the new contents: the
// bytes go to a temporary file in the same folder, are synced, renamed over the target, and the
// folder entry is synced too.
//
// A file that exists keeps its permission bits; a new one is readable and writable by its owner only.
class AtomicFile
{
public:
    static bool write(const QString& path, const QByteArray& bytes, StoreError* error);

    // Removes the temporary files that a write into path left behind when its process was killed.
    // Only for a caller that holds the project's lock, so that no write of another process is
    // under way.
    static void removeStaleTemporaries(const QString& path);
    // Why a file cannot be written into a folder that is not there, in words for the user.
    static QString missingFolderReason(const QString& folder);
    // The name pattern of those temporary files: "." + file name + "." + six letters or digits.
    static QString temporaryPattern(const QString& fileName);
};

} // namespace korvane::store
