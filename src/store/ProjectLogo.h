#pragma once

#include "StoreError.h"

#include <QByteArray>
#include <sqlite3.h>

namespace korvane::store
{

class ProjectDatabase;

// The organisation's logo kept in the project file: the picture's bytes, as loaded, in the metadata
// row "logo" (a BLOB). A project without that row has no logo of its own and shows the program's
// default picture. The row needs no schema version of its own: a program that does not know it
// reads the project as before and leaves the row alone.
class ProjectLogo
{
public:
    static constexpr const char* Key = "logo";
    // The largest picture a project keeps as its logo.
    static constexpr qint64 MaxBytes = 2 * 1024 * 1024;

    // Reads the logo's bytes into picture (empty when the project has none). False with error set
    // when the database cannot be read.
    static bool read(sqlite3* db, QByteArray* picture, StoreError* error);
    // Replaces the project's logo by picture as one saved change.
    static bool write(ProjectDatabase* db, const QByteArray& picture, StoreError* error);
};

} // namespace korvane::store
