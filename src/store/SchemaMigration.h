#pragma once

#include "StoreError.h"

#include <sqlite3.h>

namespace korvane::store
{

// Brings a project database of an older schema version up to the current one, step by step. The
// caller holds the transaction the steps run in, so that a step that fails leaves nothing behind.
//
// 1 to 2: creates soa_control (with its unique index) and soa_document, records "schema" = "2",
// and moves the typed reasons for leaving a control out into soa_control. A reason is the remarks
// of a control that no register row recommends (no master row whose recommended_control is the
// control's "control_ref:control_name", exactly) and whose remarks are not blank; remarks that are,
// once trimmed, the trimmed owner of any register row are the name the control selection check
// wrote there, not a reason, and stay behind. Blanks are space, tab, line feed and carriage return,
// as the reports trim them. The twelve tables are left as they are.
class SchemaMigration
{
public:
    // The blanks trimmed off remarks and owners when reasons are told from owner names.
    static constexpr const char* Blanks = " \t\n\r";

    static bool migrate(sqlite3* db, int fromVersion, StoreError* error);
};

} // namespace korvane::store
