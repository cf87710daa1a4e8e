#pragma once

#include "StoreError.h"

#include <QString>
#include <QStringList>
#include <sqlite3.h>

namespace korvane::store {

// What a column holds; decides how an assigned value is converted.
enum class ColumnKind {
    Text,
    Number,  // double
    Whole,   // integer
    YesNo,   // boolean
    Key,     // assigned by the database, never written by the program
};

// The twelve tables of a project database, in their column order, and the metadata table that
// records which catalogue edition the project was made from.
class ProjectSchema {
public:
    static const QStringList& tableNames();
    // CREATE statements for the twelve tables, their unique indexes and the metadata table.
    static QString createSql();
    // Checks that every table is there with its columns in order.
    static bool verify(sqlite3* db, StoreError* error);
    static ColumnKind kindOf(const QString& declaredType, bool primaryKey);

    static constexpr const char* MetadataTable = "korvane_meta";
};

} // namespace korvane::store
