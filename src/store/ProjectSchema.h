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

// The tables of a project database, in their column order, by schema version, and the metadata
// table that records which catalogue edition the project was made from and its schema version.
//
// Schema 1 is the twelve tables of the catalogue and the register, their two unique indexes and
// the metadata table. Schema 2 adds the Statement of Applicability's own tables, soa_control (with
// a unique index on control_id) and soa_document, and records "schema" = "2" in the metadata. A
// file without that row is of schema 1. The tables of an older schema never change: windows read
// them by position.
class ProjectSchema
{
public:
    static constexpr int CurrentVersion = 2;

    // The twelve tables of schema 1.
    static const QStringList& tableNames();
    // Every table of a version but the metadata table, in the order they were added.
    static QStringList tableNames(int version);
    // CREATE statements of the current version: the tables, their unique indexes and the metadata
    // table. The version itself is a row of the metadata table (recordVersion).
    static QString createSql();
    // CREATE statements of the tables and indexes version added to the one before it.
    static QString addedSql(int version);
    // Writes the "schema" row of the metadata table, replacing any there is.
    static bool recordVersion(sqlite3* db, int version, StoreError* error);

    // Reads the schema version from the metadata table: 1 without a "schema" row. Fails as not a
    // project when the metadata table is missing or not a plain table of its two columns, or when
    // the version is not a whole number written in digits or is named more than once.
    static bool readVersion(sqlite3* db, int* version, StoreError* error);
    // Checks the schema of an image before anything else reads it: it is of a version this program
    // reads (a newer one fails with NewerSchema), every table of exactly that version is there with
    // its columns in order and of their kinds, and there is nothing else but their indexes (no view,
    // no trigger, no table of another kind or of another version). version receives the version.
    static bool verify(sqlite3* db, StoreError* error, int* version = nullptr);
    // Makes the connection keep its temporary tables and indexes, and the sorts that outgrow its cache,
    // in memory: a project's data never reaches a temporary file on disk. False when the engine refuses.
    static bool keepTemporaryDataInMemory(sqlite3* db);
    // Why a file of a newer schema is refused, naming the file as "it".
    static QString newerSchemaReason(int version);
    // Checks the first bytes of a plain image: an SQLite 3 database in rollback-journal mode (a
    // write-ahead-log image cannot live in memory).
    static bool checkImageHeader(const QByteArray& image, StoreError* error);
    static ColumnKind kindOf(const QString& declaredType, bool primaryKey);

    static constexpr const char* MetadataTable = "korvane_meta";
    static constexpr const char* VersionKey = "schema";
};

} // namespace korvane::store
