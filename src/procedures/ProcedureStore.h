#pragma once

#include "StoreError.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace korvane::store
{
class ProjectDatabase;
}

namespace korvane::procedures
{

// The five sections of a procedure, in the order of procedures1's ordinals 2 to 6: purpose, scope,
// reference documents, responsibilities, details.
using ProcedureTexts = std::array<QString, 5>;

// The procedures of a project's documents: one procedures1 row per document, found by the document's
// name. Names are compared exactly, letter case included; the first row of a name, in table order,
// is the one read and written.
class ProcedureStore
{
public:
    enum class Outcome {
        Stored,
        NoName, // an empty name (or blanks only): no document is made without one
        NoType, // the name is no document's, and no type was chosen for the new document
        NotFound, // no procedure of that name to delete
        Failed, // the store refused, for the reason in error; nothing was written
    };
    struct Result {
        Outcome outcome = Outcome::Failed;
        store::StoreError error;
        bool newDocument = false; // the save added the document to docu_details
    };

    // The type names of docu, in table order.
    static QStringList documentTypes(store::ProjectDatabase* db);
    // The number (docu_ID) of the first type of that name; 0 when none has it.
    static qint64 typeNumber(store::ProjectDatabase* db, const QString& typeName);
    // The names of the documents of type number, in table order.
    static QStringList documents(store::ProjectDatabase* db, qint64 typeNumber);
    // The sections kept for the document name, as stored; nothing when it has no procedure.
    static std::optional<ProcedureTexts> procedure(store::ProjectDatabase* db, const QString& name);

    // Keeps the sections of document name, as one transaction: a name that is no document's becomes
    // a new document of type typeNumber first; the procedure row is changed, or added when there is none.
    static Result save(store::ProjectDatabase* db, const QString& name, qint64 typeNumber, const ProcedureTexts& texts);
    // Deletes the procedure of document name; the document itself stays.
    static Result remove(store::ProjectDatabase* db, const QString& name);
};

} // namespace korvane::procedures
