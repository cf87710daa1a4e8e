/*
 * Reads and writes document types, documents and their procedure sections in the project database
 * through Recordset, over the docu, docu_details and procedures1 tables. Lookups give an empty
 * list, 0 or nothing when a recordset cannot be opened or finds no row. save and remove report
 * what happened, and any store error, in a Result. save runs inside one Transaction, and it marks
 * the outcome Stored only once commit succeeds.
 */
#include "ProcedureStore.h"

#include "ProjectDatabase.h"
#include "Recordset.h"

namespace korvane::procedures
{

using store::Recordset;
using store::StoreError;

namespace
{

// Ordinals of procedures1.
constexpr int Description = 1;
// Section i sits at ordinal FirstSection + i, so details (i = 4) is ordinal 6.
constexpr int FirstSection = 2;

QString procedureSelection()
{
    return QStringLiteral("select * from procedures1 where description = ?");
}

// Collects one ordinal from every row in table order; a recordset that failed to open gives an
// empty list.
QStringList column(Recordset&& rs, int ordinal)
{
    QStringList values;
    for (; rs.isOpen() && !rs.Eof(); rs.MoveNext())
        values << rs.text(ordinal);
    return values;
}

} // namespace

QStringList ProcedureStore::documentTypes(store::ProjectDatabase* db)
{
    return column(Recordset(db, QStringLiteral("select * from docu")), 1);
}

qint64 ProcedureStore::typeNumber(store::ProjectDatabase* db, const QString& typeName)
{
    Recordset types(db, QStringLiteral("select * from docu where description = ?"), { typeName });
    // Ordinal 0 is the type number; only the first matching row is read.
    return types.isOpen() && !types.Eof() ? types.Fields(0).toLongLong() : 0;
}

QStringList ProcedureStore::documents(store::ProjectDatabase* db, qint64 typeNumber)
{
    return column(
        Recordset(db, QStringLiteral("select * from docu_details where docu_ID = ?"), { QString::number(typeNumber) }),
        1);
}

std::optional<ProcedureTexts> ProcedureStore::procedure(store::ProjectDatabase* db, const QString& name)
{
    Recordset rs(db, procedureSelection(), { name });
    if (!rs.isOpen() || rs.Eof())
        return std::nullopt;
    ProcedureTexts texts;
    for (int i = 0; i < static_cast<int>(texts.size()); ++i)
        texts[static_cast<size_t>(i)] = rs.text(FirstSection + i);
    return texts;
}

ProcedureStore::Result ProcedureStore::save(store::ProjectDatabase* db, const QString& name, qint64 typeNumber,
                                            const ProcedureTexts& texts)
{
    Result result;
    if (name.trimmed().isEmpty()) {
        result.outcome = Outcome::NoName;
        return result;
    }
    if (!db) {
        result.error.set(store::InvalidSelection, QStringLiteral("no project is open"));
        return result;
    }
    // Read before the transaction starts, to learn whether the name is a new document.
    Recordset document(db, QStringLiteral("select * from docu_details where docu_details = ?"), { name });
    if (!document.isOpen()) {
        document.failed(&result.error);
        return result;
    }
    result.newDocument = document.Eof();
    // An existing document is saved even when typeNumber is 0; only a new one needs a type.
    if (result.newDocument && typeNumber == 0) {
        result.outcome = Outcome::NoType;
        return result;
    }
    // If the transaction does not start, the outcome stays Failed and the error is whatever
    // Transaction put in result.error.
    store::Transaction tx(db, &result.error);
    if (!tx.isActive())
        return result;
    // A new docu_details row gets the type number at ordinal 0 and the name at ordinal 1.
    if (result.newDocument
        && !(document.AddNew() && document.setField(0, QString::number(typeNumber)) && document.setField(1, name)
             && document.Update())) {
        document.failed(&result.error);
        return result;
    }
    Recordset procedure(db, procedureSelection(), { name });
    // Edits the first row of that name, or adds one when there is none, so a save never adds a
    // second row for a name.
    const bool opened = procedure.isOpen() && (procedure.Eof() ? procedure.AddNew() : procedure.Edit());
    bool ok = opened && procedure.setField(Description, name);
    for (int i = 0; ok && i < static_cast<int>(texts.size()); ++i)
        ok = procedure.setField(FirstSection + i, texts[static_cast<size_t>(i)]);
    // Returning here skips commit, and the outcome stays Failed.
    if (!(ok && procedure.Update())) {
        procedure.failed(&result.error);
        return result;
    }
    if (tx.commit(&result.error))
        result.outcome = Outcome::Stored;
    return result;
}

ProcedureStore::Result ProcedureStore::remove(store::ProjectDatabase* db, const QString& name)
{
    Result result;
    if (!db) {
        result.error.set(store::InvalidSelection, QStringLiteral("no project is open"));
        return result;
    }
    Recordset procedure(db, procedureSelection(), { name });
    // Only an open recordset with no row counts as NotFound; any other case goes on to Delete.
    if (procedure.isOpen() && procedure.Eof()) {
        result.outcome = Outcome::NotFound;
        return result;
    }
    // Runs without a Transaction, and the docu_details row of the document is left in place.
    if (!procedure.Delete()) {
        procedure.failed(&result.error);
        return result;
    }
    result.outcome = Outcome::Stored;
    return result;
}

} // namespace korvane::procedures
