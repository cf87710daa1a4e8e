#pragma once

#include "StoreError.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace korvane::store
{
class ProjectDatabase;
}

namespace korvane::soa
{

// The Statement of Applicability of a project as one rule sees it: a control is applicable when a
// register row recommends it (by its joined reference "control_ref:control_name", exactly, among the
// catalogue rows the control selection check scans) or when the user has ticked a reason to include
// it. Every reader of applicability asks here; the control selection check writes it into
// control.status, which the tree, the omission walk and the reports read.
//
// What the user records per control (soa_control) is read alongside: the inclusion reasons, the
// implementation status, owner, target date, evidence and the reason for excluding it.
class Applicability
{
public:
    // The implementation statuses, as stored; "" is "not recorded".
    static const QStringList& statuses();
    static QString notRecorded() { return QStringLiteral("Not recorded"); }
    // The word the risk editor stores for "no control": a row that recommends nothing.
    static QString noControl() { return QStringLiteral("None"); }

    struct Control {
        qint64 id = 0; // control.ID
        QString ref;
        QString name;
        QString subdomainId;
        QStringList recommendedBy; // the asset IDs of the register rows that recommend it, in order
        QString riskOwner; // the owner of the last register row that recommends it
        bool legal = false;
        bool contractual = false;
        bool business = false;
        bool goodPractice = false;
        QString implementation; // one of statuses(), or "" when not recorded
        QString owner;
        QString targetDate; // YYYY-MM-DD, or ""
        QString evidence;
        QString exclusionReason;

        QString joined() const { return ref + QLatin1Char(':') + name; }
        bool hasInclusionReason() const { return legal || contractual || business || goodPractice; }
        bool applicable() const { return !recommendedBy.isEmpty() || hasInclusionReason(); }
        // A reason of blanks only is no reason.
        bool hasExclusionReason() const { return !exclusionReason.trimmed().isEmpty(); }
    };
    // A register row whose recommended control is no control of the catalogue: it treats nothing.
    struct Unmatched {
        QString assetId;
        QString recommended;
    };
    struct State {
        std::vector<Control> controls; // in catalogue order
        std::vector<Unmatched> unmatched; // in register order
    };

    static std::optional<State> read(store::ProjectDatabase* db, store::StoreError* error = nullptr);
    // The rule for one control (control.ID controlId, of that reference and name), without reading the
    // whole register: a register row recommends it, or a reason of the user's includes it.
    static bool isApplicable(store::ProjectDatabase* db, qint64 controlId, const QString& ref, const QString& name);
};

} // namespace korvane::soa
