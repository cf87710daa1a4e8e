/*
 * Deleters that let std::unique_ptr own a SQLite connection and a prepared statement, closing or
 * finalizing each when its owner goes out of scope.
 */
#pragma once

#include <memory>
#include <sqlite3.h>

namespace korvane::store
{

struct SqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};

using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

} // namespace korvane::store
