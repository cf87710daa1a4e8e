/*
 * Writes and reads trace records through the store's recordsets, keeping the named document's
 * docu_details row in step within one transaction. add, update and remove each open a Transaction,
 * chain their field writes with && so the first refused step ends the chain, and hand the outcome
 * to finish, which commits only when every step passed. update and remove go through changeRecord,
 * which first checks that the record exists. changeDocument touches only the first docu_details
 * row of a name and treats a missing one as success. The pattern `step || failed(error)` turns a
 * refused step into the recordset's error and ends the chain.
 */
#include "TraceRecord.h"

#include "ProjectDatabase.h"
#include "Recordset.h"

namespace korvane::trace
{

using store::Recordset;
using store::StoreError;
using store::Transaction;

namespace
{

// Ordinals of docu_details.
namespace Docu
{
// docu_details keeps its columns in another order than trace (here the name is 1 and the document
// id 2, in trace they are 3 and 4), so copies between the two tables go field by field by name,
// never by a shared ordinal.
constexpr int Name = 1;
constexpr int DocumentId = 2;
constexpr int IsoClause = 3;
constexpr int ControlReference = 4;
constexpr int RecordsGenerated = 5;
constexpr int Responsibility = 6;
constexpr int ModeOfStore = 7;
constexpr int StoredWhere = 8;
constexpr int Status = 9;
constexpr int Reason = 10;
constexpr int Compliance = 11;
constexpr int AuditorRemark = 12;
} // namespace Docu

QString documentSelection()
{
    // The one parameter is the document's name, bound in changeDocument.
    return QStringLiteral("select * from docu_details where docu_details = ?");
}

// Sets ordinals 1..8 of a trace record being edited or added, in their order.
bool setDetails(Recordset& trace, const TraceRecord& record, StoreError* error)
{
    // Walks trace ordinals IsoClause to StoredWhere through detail(); the first refused field
    // stops the loop with the recordset's error.
    for (int ordinal = TraceRecord::IsoClause; ordinal <= TraceRecord::StoredWhere; ++ordinal) {
        if (!trace.setField(ordinal, record.detail(ordinal)))
            return trace.failed(error);
    }
    return true;
}

// Runs change on the first docu_details row named document, in table order, and stores the row. No
// row of that name is no failure: there is nothing to keep in step.
template <typename Change>
bool changeDocument(store::ProjectDatabase* db, const QString& document, Change change, StoreError* error)
{
    Recordset docu(db, documentSelection(), { document });
    if (!docu.isOpen())
        return docu.failed(error);
    // Eof here means there is no document of that name, and returning true keeps the caller's
    // chain going.
    if (docu.Eof())
        return true;
    // Only the first matching row is edited; any later row of the same name keeps its old values.
    if (!docu.Edit() || !change(docu) || !docu.Update())
        return docu.failed(error);
    return true;
}

bool clearFlags(store::ProjectDatabase* db, const QString& document, StoreError* error)
{
    // Both flags go false, so a document that a record no longer names shows as neither in place
    // nor compliant.
    return changeDocument(
        db, document,
        [](Recordset& docu) { return docu.setField(Docu::Status, false) && docu.setField(Docu::Compliance, false); },
        error);
}

TraceRegister::Result finish(Transaction& tx, TraceRegister::Result result, bool ok)
{
    // Commit is tried only when every step passed; a failed commit fills result.error itself, and
    // in either failing case the transaction is left uncommitted.
    if (ok && tx.commit(&result.error))
        result.outcome = TraceRegister::Outcome::Stored;
    else
        result.outcome = TraceRegister::Outcome::Failed;
    return result;
}

TraceRegister::Result noDatabase()
{
    TraceRegister::Result result;
    // outcome stays at its default, Failed.
    result.error.set(store::InvalidSelection, QStringLiteral("No project is open."));
    return result;
}

// The record id, opened for a change; Eof() when there is none.
Recordset recordOf(store::ProjectDatabase* db, qint64 id)
{
    return Recordset(db, QStringLiteral("select * from trace where ID = ?"), { id });
}

// Runs change on the record id and its documents as one transaction; change returns false, with the
// error set, when a step was refused.
template <typename Change> TraceRegister::Result changeRecord(store::ProjectDatabase* db, qint64 id, Change change)
{
    if (!db)
        return noDatabase();
    TraceRegister::Result result;
    result.id = id;
    Transaction tx(db, &result.error);
    // The Transaction constructor has already written the reason into result.error, and outcome is
    // still Failed.
    if (!tx.isActive())
        return result;
    Recordset trace = recordOf(db, id);
    if (!trace.isOpen()) {
        trace.failed(&result.error);
        return result;
    }
    // No row has that key: nothing was written, and the transaction is left uncommitted with
    // NoSuchRecord.
    if (trace.Eof()) {
        result.outcome = TraceRegister::Outcome::NoSuchRecord;
        return result;
    }
    return finish(tx, result, change(trace, &result.error));
}

} // namespace

QString TraceRecord::detail(int ordinal) const
{
    switch (ordinal) {
    case IsoClause:
        return isoClause;
    case ControlReference:
        return controlReference;
    case Description:
        return description;
    case DocumentId:
        return documentId;
    case Responsibility:
        return responsibility;
    case RecordsGenerated:
        return recordsGenerated;
    case ModeOfStore:
        return modeOfStore;
    case StoredWhere:
        return storedWhere;
    // Id, Status, Reason, Compliance and AuditorRemark are not text details and give an empty
    // string.
    default:
        return {};
    }
}

TraceRegister::Result TraceRegister::add(store::ProjectDatabase* db, const TraceRecord& record)
{
    if (!db)
        return noDatabase();
    Result result;
    Transaction tx(db, &result.error);
    if (!tx.isActive())
        return result;
    Recordset trace(db, QStringLiteral("select * from trace "));
    // Order: AddNew, ordinals 1..8, status, then the document's status, and only then reason and
    // Update of the new row. A refusal anywhere leaves ok false, and nothing is committed.
    bool ok = (trace.AddNew() || trace.failed(&result.error)) && setDetails(trace, record, &result.error)
        && (trace.setField(TraceRecord::Status, record.status) || trace.failed(&result.error))
        && changeDocument(
                  db, record.description, [&](Recordset& docu) { return docu.setField(Docu::Status, record.status); },
                  &result.error)
        && ((trace.setField(TraceRecord::Reason, record.reason) && trace.Update()) || trace.failed(&result.error));
    if (ok) {
        // The key returned in result.id is read from the row that MoveLast reaches after Update.
        trace.MoveLast();
        result.id = trace.Fields(TraceRecord::Id).toLongLong();
    }
    return finish(tx, result, ok);
}

TraceRegister::Result TraceRegister::update(store::ProjectDatabase* db, qint64 id, const TraceRecord& record,
                                            const QString& formerDocument)
{
    // Copies every field the editor knows into the document's row, placing each at its
    // docu_details ordinal.
    const auto copyToDocument = [&](Recordset& docu) {
        return docu.setField(Docu::Name, record.description) && docu.setField(Docu::DocumentId, record.documentId)
            && docu.setField(Docu::IsoClause, record.isoClause)
            && docu.setField(Docu::ControlReference, record.controlReference)
            && docu.setField(Docu::RecordsGenerated, record.recordsGenerated)
            && docu.setField(Docu::Responsibility, record.responsibility)
            && docu.setField(Docu::ModeOfStore, record.modeOfStore)
            && docu.setField(Docu::StoredWhere, record.storedWhere) && docu.setField(Docu::Status, record.status)
            && docu.setField(Docu::Reason, record.reason) && docu.setField(Docu::Compliance, record.compliance)
            && docu.setField(Docu::AuditorRemark, record.auditorRemark);
    };
    // Suppose formerDocument is "A" and the record now names "B": A's status and compliance are
    // cleared, and B receives all the details. When both are "A", the copy that follows sets the
    // cleared flags again.
    return changeRecord(db, id, [&](Recordset& trace, StoreError* error) {
        // The former document's flags go first: when the record still names it, the copy sets them anew.
        return clearFlags(db, formerDocument, error) && (trace.Edit() || trace.failed(error))
            && setDetails(trace, record, error)
            && ((trace.setField(TraceRecord::Status, record.status)
                 && trace.setField(TraceRecord::Reason, record.reason)
                 && trace.setField(TraceRecord::Compliance, record.compliance)
                 && trace.setField(TraceRecord::AuditorRemark, record.auditorRemark) && trace.Update())
                || trace.failed(error))
            && changeDocument(db, record.description, copyToDocument, error);
    });
}

TraceRegister::Result TraceRegister::remove(store::ProjectDatabase* db, qint64 id, const QString& document)
{
    return changeRecord(db, id, [&](Recordset& trace, StoreError* error) {
        // The document's flags are cleared before the record is deleted; both happen or neither,
        // inside changeRecord's transaction.
        return clearFlags(db, document, error) && (trace.Delete() || trace.failed(error));
    });
}

std::optional<QVariantList> TraceRegister::stored(store::ProjectDatabase* db, qint64 id)
{
    // Reads without a transaction; ordinals 0..12 give the 13 values, Id first.
    if (!db)
        return std::nullopt;
    Recordset trace = recordOf(db, id);
    if (!trace.isOpen() || trace.Eof())
        return std::nullopt;
    QVariantList fields;
    for (int ordinal = TraceRecord::Id; ordinal <= TraceRecord::AuditorRemark; ++ordinal)
        fields.append(trace.Fields(ordinal));
    return fields;
}

} // namespace korvane::trace
