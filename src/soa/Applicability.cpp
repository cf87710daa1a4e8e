/*
 * Reads a project's Statement of Applicability in three passes, over the control, master and
 * soa_control tables, and joins them in memory. The control pass builds the list in catalogue
 * order and two indexes into it: one by control ID, and one by joined reference holding the first
 * control of each within the scan limit. The master pass hangs each register recommendation on its
 * control through the joined index, or records it as unmatched. The soa_control pass then copies
 * the user's recorded fields through the ID index. isApplicable applies the same rule to one
 * control with two narrow queries.
 */
#include "Applicability.h"

#include "ControlSelectionCheck.h"
#include "ProjectDatabase.h"
#include "Recordset.h"

#include <QHash>

namespace korvane::soa
{

using store::Recordset;

namespace
{

// Ordinals of master, control and soa_control.
constexpr int MasterAssetId = 2;
constexpr int MasterRecommended = 14;
constexpr int MasterOwner = 22;
namespace SoaControl
{
constexpr int ControlId = 0;
constexpr int Legal = 1;
constexpr int Contractual = 2;
constexpr int Business = 3;
constexpr int GoodPractice = 4;
constexpr int Implementation = 5;
constexpr int Owner = 6;
constexpr int TargetDate = 7;
constexpr int Evidence = 8;
constexpr int ExclusionReason = 9;
} // namespace SoaControl

} // namespace

const QStringList& Applicability::statuses()
{
    // Order as listed; read() keeps a stored status only when it is one of these texts exactly,
    // case included.
    static const QStringList all{ QStringLiteral("Implemented"), QStringLiteral("Partially implemented"),
                                  QStringLiteral("Planned"), QStringLiteral("Not implemented") };
    return all;
}

std::optional<Applicability::State> Applicability::read(store::ProjectDatabase* db, store::StoreError* error)
{
    // A null database gives nullopt with InvalidSelection set, not an empty state.
    if (!db) {
        store::setError(error, store::InvalidSelection, QStringLiteral("no project is open"));
        return std::nullopt;
    }
    State state;
    Recordset control(db, QStringLiteral("select * from control "));
    if (!control.isOpen()) {
        control.failed(error);
        return std::nullopt;
    }
    // Both hashes hold indices into state.controls rather than pointers, so they stay valid while
    // push_back reallocates the vector.
    QHash<QString, size_t> byJoined; // the first control of each joined reference
    QHash<qint64, size_t> byId;
    state.controls.reserve(static_cast<size_t>(control.RecordCount()));
    for (; !control.Eof(); control.MoveNext()) {
        Control c;
        c.id = control.Fields(0).toLongLong();
        c.ref = control.text(1);
        c.name = control.text(2);
        c.subdomainId = control.text(3);
        // Of two controls of one reference the first is recommended; past the scan, none.
        if (state.controls.size() < size_t(ControlSelectionCheck::ScanLimit) && !byJoined.contains(c.joined()))
            byJoined.insert(c.joined(), state.controls.size());
        // A duplicate ID overwrites the earlier entry, so soa_control data lands on the last
        // control with that ID.
        byId.insert(c.id, state.controls.size());
        state.controls.push_back(std::move(c));
    }

    Recordset master(db, QStringLiteral("select * from master "));
    if (!master.isOpen()) {
        master.failed(error);
        return std::nullopt;
    }
    for (; !master.Eof(); master.MoveNext()) {
        const QString recommended = master.text(MasterRecommended);
        // Empty and "None" rows are skipped entirely: they neither recommend a control nor count
        // as unmatched.
        if (recommended.isEmpty() || recommended == noControl())
            continue;
        // Example: a row recommending "A.5.1:Policies" matches the first such control among the
        // first 140; if that text first appears at catalogue row 150, the row lands in unmatched.
        const auto hit = byJoined.constFind(recommended);
        if (hit == byJoined.constEnd())
            state.unmatched.push_back({ master.text(MasterAssetId), recommended });
        else {
            state.controls[*hit].recommendedBy << master.text(MasterAssetId);
            // Overwritten on every match, so the owner of the last recommending row in register
            // order wins.
            state.controls[*hit].riskOwner = master.text(MasterOwner);
        }
    }

    Recordset recorded(db, QStringLiteral("select * from soa_control "));
    if (!recorded.isOpen()) {
        recorded.failed(error);
        return std::nullopt;
    }
    for (; !recorded.Eof(); recorded.MoveNext()) {
        // soa_control rows whose control ID is not in the catalogue are ignored.
        const auto at = byId.constFind(recorded.Fields(SoaControl::ControlId).toLongLong());
        if (at == byId.constEnd())
            continue;
        Control& c = state.controls[*at];
        c.legal = recorded.Fields(SoaControl::Legal).toBool();
        c.contractual = recorded.Fields(SoaControl::Contractual).toBool();
        c.business = recorded.Fields(SoaControl::Business).toBool();
        c.goodPractice = recorded.Fields(SoaControl::GoodPractice).toBool();
        const QString implementation = recorded.text(SoaControl::Implementation);
        // An unknown status text is cleared to "", which reads as not recorded.
        c.implementation = statuses().contains(implementation) ? implementation : QString();
        c.owner = recorded.text(SoaControl::Owner);
        c.targetDate = recorded.text(SoaControl::TargetDate);
        c.evidence = recorded.text(SoaControl::Evidence);
        c.exclusionReason = recorded.text(SoaControl::ExclusionReason);
    }
    return state;
}

// Failed or empty queries are taken as no data, so the answer then falls back to false without any
// error.
bool Applicability::isApplicable(store::ProjectDatabase* db, qint64 controlId, const QString& ref, const QString& name)
{
    Control c;
    c.ref = ref;
    c.name = name;
    Recordset record(db, QStringLiteral("select * from soa_control where control_id = ?"), { controlId });
    if (record.isOpen() && !record.Eof()) {
        c.legal = record.Fields(SoaControl::Legal).toBool();
        c.contractual = record.Fields(SoaControl::Contractual).toBool();
        c.business = record.Fields(SoaControl::Business).toBool();
        c.goodPractice = record.Fields(SoaControl::GoodPractice).toBool();
    }
    // Only whether some row exists matters; one asset ID is enough to make recommendedBy
    // non-empty.
    Recordset recommending(db, QStringLiteral("select * from master where recommended_control = ?"), { c.joined() });
    if (recommending.isOpen() && !recommending.Eof())
        c.recommendedBy << recommending.text(MasterAssetId);
    return c.applicable();
}

} // namespace korvane::soa
