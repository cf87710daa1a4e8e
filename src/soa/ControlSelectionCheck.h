#pragma once

#include "StoreError.h"

#include <QString>

namespace korvane::store
{
class ProjectDatabase;
}

namespace korvane::soa
{

// Rebuilds the applicability marks of the control catalogue from the risk register: every control
// is cleared, then each control that a register row recommends (by its joined reference
// "control_ref:control_name", exactly) is marked with the row's owner in remarks. Register rows are
// looked at in order; the first recommendation that is not among the first 140 catalogue rows ends
// the check, leaving later rows unlooked at. Remarks are never cleared.
//
// The reset and the marks commit together, as one change; a run that changes nothing writes
// nothing.
class ControlSelectionCheck
{
public:
    static constexpr int ScanLimit = 140;

    struct Result {
        bool ran = false; // both record sets opened
        bool unmatched = false; // a recommendation matched no control: the message is due
        QString unmatchedControl; // the text of that recommendation
        int marked = 0; // controls marked applicable
        int written = 0; // control rows written
        store::StoreError error; // a write that failed
    };

    static Result run(store::ProjectDatabase* db);
    static QString unmatchedMessage();
};

} // namespace korvane::soa
