/*
 * Stores, changes, deletes and reads rows of the master table through record sets. An add or
 * update runs inside a Transaction and writes a row in two halves. Between the halves, the chosen
 * control in the control catalogue is marked recommended and given the row's remarks. A store
 * refusal coded as a duplicate key is reported as a duplicate asset ID. Remove deletes outside any
 * transaction and leaves the catalogue as it is.
 */
#include "RiskRegister.h"

#include "ProjectDatabase.h"
#include "Recordset.h"

namespace korvane::risk
{

using store::Recordset;
using store::StoreError;
using store::Transaction;

namespace
{

using F = RegisterRow::Field;

// The order in which a row's columns are set: the asset and its assessment, then (after the control
// is marked) the risk values and the treatment.
constexpr F AssessmentOrder[] = { F::AssetType,
                                  F::AssetId,
                                  F::Owner,
                                  F::AssetName,
                                  F::Confidentiality,
                                  F::Integrity,
                                  F::Availability,
                                  F::AssetValue,
                                  F::Threat,
                                  F::ThreatValue,
                                  F::Vulnerability,
                                  F::VulnerabilityValue,
                                  F::ExistingControl,
                                  F::RecommendedPractice,
                                  F::RecommendedControl };
// The static_assert below compares only the number of entries, so a field listed twice with
// another left out would still pass it.
constexpr F TreatmentOrder[] = { F::ExistingRiskValue,
                                 F::ModifiedThreatValue,
                                 F::ModifiedVulnerabilityValue,
                                 F::ModifiedRiskValue,
                                 F::ScheduleStatus,
                                 F::Responsibility,
                                 F::Remarks };
static_assert(std::size(AssessmentOrder) + std::size(TreatmentOrder) == RegisterRow::FieldCount - 1,
              "every field but the identity is written");

// Stops at the first field the record set refuses and copies that refusal into error; any fields
// set before it stay set in the pending row.
bool setColumns(Recordset& rs, const RegisterRow& row, const F* begin, const F* end, StoreError* error)
{
    for (const F* field = begin; field != end; ++field) {
        if (!rs.setField(*field, row.value(*field))) {
            *error = rs.lastError();
            return false;
        }
    }
    return true;
}

// Marks the control as recommended by a row, with the row's remarks. No control for an ID that is
// not in the catalogue. control is a record set over the whole catalogue.
bool markControl(Recordset& control, qint64 controlId, const QString& remarks, StoreError* error)
{
    // An ID of 0 or below counts as no control and succeeds without touching the catalogue.
    if (controlId <= 0)
        return true;
    // An ID not found in the catalogue also succeeds, so a row may name a control that is never
    // marked.
    if (!control.FindFirst(QStringLiteral("ID"), controlId))
        return true;
    // Columns 4 and 6 are set by ordinal. The chain stops at the first step that fails, and that
    // step's error is kept.
    if (!control.Edit() || !control.setField(4, true) || !control.setField(6, remarks) || !control.Update()) {
        *error = control.lastError();
        return false;
    }
    return true;
}

// Sets the row's columns in their order, marks the control between the two halves, and stores the
// row; the record set stands on the new row (AddNew) or the row being changed (Edit).
bool writeRow(Recordset& master, Recordset& control, const RegisterRow& row, qint64 controlId, const QString& remarks,
              StoreError* error)
{
    // Each step runs only if the one before succeeded, so master.Update is reached only after
    // every column is set and the control is marked.
    const bool ok = setColumns(master, row, std::begin(AssessmentOrder), std::end(AssessmentOrder), error)
        && markControl(control, controlId, remarks, error)
        && setColumns(master, row, std::begin(TreatmentOrder), std::end(TreatmentOrder), error) && master.Update();
    // A step that failed without filling error, such as master.Update, gets the master record
    // set's last error.
    if (!ok && !*error)
        *error = master.lastError();
    return ok;
}

RiskRegister::Result finish(Transaction& tx, RiskRegister::Result result, bool ok)
{
    // The commit is tried only when every write succeeded; a failed commit fills result.error and
    // falls through to the refusal outcomes.
    if (ok && tx.commit(&result.error)) {
        result.outcome = RiskRegister::Outcome::Stored;
        return result;
    }
    // On a refusal the transaction is left uncommitted, and only a DuplicateKey code is told apart
    // from other failures.
    result.outcome = result.error.code == store::DuplicateKey ? RiskRegister::Outcome::DuplicateAssetId
                                                              : RiskRegister::Outcome::Failed;
    return result;
}

RiskRegister::Result noDatabase()
{
    RiskRegister::Result result;
    // The outcome keeps its default of Failed, so callers see an InvalidSelection error with no
    // row.
    result.error.set(store::InvalidSelection, QStringLiteral("No project is open."));
    return result;
}

} // namespace

RiskRegister::Result RiskRegister::add(store::ProjectDatabase* db, const RegisterRow& row, qint64 controlId,
                                       const QString& remarks)
{
    if (!db)
        return noDatabase();
    Result result;
    Transaction tx(db, &result.error);
    // When the transaction cannot start, the result returns Failed with the error that Transaction
    // filled.
    if (!tx.isActive())
        return result;
    Recordset master(db, QStringLiteral("select * from master "));
    Recordset control(db, QStringLiteral("select * from control "));
    // A refused AddNew copies its error here, and writeRow is then skipped.
    bool ok = master.AddNew();
    if (!ok)
        result.error = master.lastError();
    ok = ok && writeRow(master, control, row, controlId, remarks, &result.error);
    if (ok) {
        // The new row's identity is read as ordinal 0 of the last row, after Update has stored it.
        master.MoveLast();
        result.id = master.Fields(0).toLongLong();
    }
    return finish(tx, result, ok);
}

RiskRegister::BatchResult RiskRegister::addAll(store::ProjectDatabase* db, const std::vector<Addition>& rows)
{
    BatchResult result;
    if (!db) {
        result.error = noDatabase().error;
        return result;
    }
    Transaction tx(db, &result.error);
    if (!tx.isActive())
        return result;
    // One record set over each table for the whole batch: opening them per row would read the
    // growing register again for every row added.
    Recordset master(db, QStringLiteral("select * from master "));
    Recordset control(db, QStringLiteral("select * from control "));
    // Unlike add, the batch checks both record sets are open before writing, reporting the first
    // one that failed.
    if (!master.isOpen() || !control.isOpen()) {
        result.error = master.isOpen() ? control.lastError() : master.lastError();
        return result;
    }
    // The first refused row ends the batch uncommitted, with its position in index; for example a
    // duplicate at the third row gives index 2 and DuplicateAssetId.
    for (size_t i = 0; i < rows.size(); ++i) {
        const Addition& addition = rows[i];
        const bool ok = master.AddNew()
            && writeRow(master, control, addition.row, addition.controlId, addition.remarks, &result.error);
        if (!ok) {
            if (!result.error)
                result.error = master.lastError();
            result.index = static_cast<int>(i);
            result.outcome = result.error.code == store::DuplicateKey ? Outcome::DuplicateAssetId : Outcome::Failed;
            return result;
        }
    }
    // A failed commit keeps index at -1 and outcome at Failed, so it reads as a failure of the
    // whole change.
    if (!tx.commit(&result.error))
        return result;
    result.outcome = Outcome::Stored;
    return result;
}

RiskRegister::Result RiskRegister::update(store::ProjectDatabase* db, qint64 id, const RegisterRow& row,
                                          qint64 controlId, const QString& remarks)
{
    if (!db)
        return noDatabase();
    Result result;
    // The lookup runs before the transaction starts; a row found missing returns NoSuchRow without
    // opening a transaction.
    Recordset master(db, QStringLiteral("select * from master where ID = ?"), { id });
    // Eof is trusted only on an open record set; a failed open goes on to Edit, which then reports
    // the error.
    if (master.isOpen() && master.Eof()) {
        result.outcome = Outcome::NoSuchRow;
        return result;
    }
    Transaction tx(db, &result.error);
    if (!tx.isActive())
        return result;
    Recordset control(db, QStringLiteral("select * from control "));
    bool ok = master.Edit();
    if (!ok)
        result.error = master.lastError();
    ok = ok && writeRow(master, control, row, controlId, remarks, &result.error);
    // The id is set even when the update is refused.
    result.id = id;
    return finish(tx, result, ok);
}

RiskRegister::Result RiskRegister::remove(store::ProjectDatabase* db, qint64 id)
{
    if (!db)
        return noDatabase();
    Result result;
    result.id = id;
    // Deletion neither runs in a transaction nor clears the mark on any control.
    Recordset master(db, QStringLiteral("select * from master where ID = ?"), { id });
    if (master.isOpen() && master.Eof()) {
        result.outcome = Outcome::NoSuchRow;
        return result;
    }
    if (!master.Delete()) {
        result.error = master.lastError();
        return result;
    }
    result.outcome = Outcome::Stored;
    return result;
}

std::optional<RegisterRow> RiskRegister::row(store::ProjectDatabase* db, qint64 id)
{
    if (!db)
        return std::nullopt;
    Recordset master(db, QStringLiteral("select * from master where ID = ?"), { id });
    if (!master.isOpen() || master.Eof())
        return std::nullopt;
    RegisterRow row;
    // Every ordinal is copied, the identity at 0 included, so the returned row can be written back
    // through update.
    for (int field = 0; field < RegisterRow::FieldCount; ++field)
        row.set(RegisterRow::Field(field), master.Fields(field));
    return row;
}

} // namespace korvane::risk
