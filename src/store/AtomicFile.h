#pragma once

#include "StoreError.h"

#include <QByteArray>
#include <QString>

namespace korvane::store {

// Replaces a file so that a crash at any moment leaves either the old or the new contents: the
// bytes go to a temporary file in the same folder, are synced, renamed over the target, and the
// folder entry is synced too.
class AtomicFile {
public:
    static bool write(const QString& path, const QByteArray& bytes, StoreError* error);
};

} // namespace korvane::store
