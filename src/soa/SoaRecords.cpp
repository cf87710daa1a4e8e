/*
 * Keeps the user's Statement of Applicability entries in two tables: soa_control, with one row per
 * control that is created on the first change, and soa_document, whose first row is the only one
 * read or written. The two writers run inside a store::Transaction and commit only after every
 * step succeeds. When set changes an inclusion reason, it also re-marks the control's
 * applicability in the same transaction. An empty text is written as null.
 */
#include "SoaRecords.h"

#include "Applicability.h"
#include "ProjectDatabase.h"
#include "Recordset.h"

namespace korvane::soa
{

using store::Recordset;

namespace
{

// Only an empty string becomes null. Other values pass through unchanged, so the bool false stored
// for an unticked reason stays false. For example, "" becomes null and "Alice" stays "Alice".
QVariant stored(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString && value.toString().isEmpty())
        return QVariant(); // null: nothing recorded
    return value;
}

// An inclusion reason changes whether the control is applicable: its mark (control.status) follows
// at once, as the control selection check would set it.
bool markApplicability(store::ProjectDatabase* db, qint64 controlId, store::StoreError* error)
{
    Recordset control(db, QStringLiteral("select * from control where ID = ?"), { controlId });
    if (!control.isOpen())
        return control.failed(error);
    // A control ID with no control row leaves nothing to mark. This counts as success.
    if (control.Eof())
        return true;
    const bool applicable = Applicability::isApplicable(db, controlId, control.text(1), control.text(2));
    // The write is skipped when column 4 already holds the same bool.
    if (control.Fields(4) == QVariant(applicable))
        return true;
    if (!control.Edit() || !control.setField(4, applicable) || !control.Update())
        return control.failed(error);
    return true;
}

} // namespace

bool SoaRecords::set(store::ProjectDatabase* db, qint64 controlId, Field field, const QVariant& value,
                     store::StoreError* error)
{
    if (!db) {
        store::setError(error, store::InvalidSelection, QStringLiteral("no project is open"));
        return false;
    }
    store::Transaction tx(db, error);
    if (!tx.isActive())
        return false;
    Recordset record(db, QStringLiteral("select * from soa_control where control_id = ?"), { controlId });
    if (!record.isOpen())
        return record.failed(error);
    // A new soa_control row gets the control ID in column 0 before the field is set. An existing
    // row is edited in place.
    const bool made = record.Eof() ? record.AddNew() && record.setField(0, controlId) : record.Edit();
    // The enum's value is the column ordinal, so Field::Owner (6) writes column 6.
    if (!made || !record.setField(static_cast<int>(field), stored(value)) || !record.Update())
        return record.failed(error);
    // Legal through GoodPractice (1 to 4) are the inclusion reasons. A failure here returns before
    // commit, so the field change is not committed either.
    if (field <= Field::GoodPractice && !markApplicability(db, controlId, error))
        return false;
    return tx.commit(error);
}

SoaRecords::Document SoaRecords::document(store::ProjectDatabase* db)
{
    Document d;
    Recordset record(db, QStringLiteral("select * from soa_document "));
    // An absent or empty soa_document table yields a Document of empty strings.
    if (!record.isOpen() || record.Eof())
        return d;
    d.preparedBy = record.text(1);
    d.approvedBy = record.text(2);
    d.version = record.text(3);
    d.approvalDate = record.text(4);
    return d;
}

bool SoaRecords::setDocument(store::ProjectDatabase* db, const Document& document, store::StoreError* error)
{
    if (!db) {
        store::setError(error, store::InvalidSelection, QStringLiteral("no project is open"));
        return false;
    }
    store::Transaction tx(db, error);
    if (!tx.isActive())
        return false;
    Recordset record(db, QStringLiteral("select * from soa_document "));
    if (!record.isOpen())
        return record.failed(error);
    // All four fields are written each time, so the record always holds the whole Document.
    const bool ok = (record.Eof() ? record.AddNew() : record.Edit()) && record.setField(1, stored(document.preparedBy))
        && record.setField(2, stored(document.approvedBy)) && record.setField(3, stored(document.version))
        && record.setField(4, stored(document.approvalDate)) && record.Update();
    if (!ok)
        return record.failed(error);
    return tx.commit(error);
}

} // namespace korvane::soa
