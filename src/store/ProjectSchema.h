#pragma once

#include "StoreError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <sqlite3.h>

namespace korvane::store
{

// What a column holds; decides how an assigned value is converted.
enum class ColumnKind {
    Text,
    Number, // double
    Whole, // integer
    YesNo, // boolean
    Key, // assigned by the database, never written by the program
};

// The twelve tables of a project database, in their column order, and the metadata table that
// records which catalogue edition the project was made from.
class ProjectSchema
{
public:
    static const QStringList& tableNames();
    // CREATE statements for the twelve tables, their unique indexes and the metadata table.
    static QString createSql();
    // Checks the schema of an image before anything else reads it: every table is there with its
    // columns in order and of their kinds, and there is nothing else but their indexes (no view, no
    // trigger, no table of another kind).
    static bool verify(sqlite3* db, StoreError* error);
    // Checks the first bytes of a plain image: an SQLite 3 database in rollback-journal mode (a
    // write-ahead-log image cannot live in memory).
    static bool checkImageHeader(const QByteArray& image, StoreError* error);
    static ColumnKind kindOf(const QString& declaredType, bool primaryKey);

    static constexpr const char* MetadataTable = "korvane_meta";
};

} // namespace korvane::store
