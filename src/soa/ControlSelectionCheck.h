#pragma once

#include "StoreError.h"

#include <QString>

namespace korvane::store
{
class ProjectDatabase;
}

namespace korvane::soa
{

// Rebuilds the applicability marks of the control catalogue (control.status) as Applicability rules
// them: a control is marked when a register row recommends it or when the user included it for a
// reason of their own; a control a row recommends also gets the owner of the last such row in its
// remarks. Remarks are never cleared, and they are never a reason for excluding a control.
//
// The first recommendation, in register order, that is not among the first 140 catalogue rows
// ("None" included) is told once, through Result::unmatched; the other rows count all the same.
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
