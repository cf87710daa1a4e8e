#pragma once

#include "StoreError.h"

#include <QString>
#include <QVariantList>
#include <optional>

namespace korvane::store
{
class ProjectDatabase;
}

namespace korvane::trace
{

// One traceability record: which document bears out a clause and a control, the record it
// generates, who keeps it and where, whether it is in place, and what its audit found. The fields
// are trace's ordinals 1 to 12; the key (ordinal 0) is the database's.
struct TraceRecord {
    // Ordinals of trace.
    enum Ordinal {
        Id = 0,
        IsoClause = 1,
        ControlReference = 2,
        Description = 3,
        DocumentId = 4,
        Responsibility = 5,
        RecordsGenerated = 6,
        ModeOfStore = 7,
        StoredWhere = 8,
        Status = 9,
        Reason = 10,
        Compliance = 11,
        AuditorRemark = 12,
    };

    QString isoClause;
    QString controlReference;
    QString description; // the document's name
    QString documentId;
    QString responsibility;
    QString recordsGenerated;
    QString modeOfStore;
    QString storedWhere;
    bool status = false;
    QString reason;
    bool compliance = false;
    QString auditorRemark;

    // The text of ordinal 1..8 (the details both editors set in that order).
    QString detail(int ordinal) const;

    // The status a text gives: true for exactly "True", case and all; anything else is false.
    static bool flagOf(const QString& text) { return text == QLatin1String("True"); }
    // A flag as the register shows it.
    static QString textOf(bool flag) { return flag ? QStringLiteral("True") : QStringLiteral("False"); }
};

// The writes of the traceability register. Each keeps the document's row in docu_details (the first
// row of that name, in table order) in step with the record, in one transaction with it: a refused
// step leaves nothing of the change stored. A name that is no document's leaves docu_details as it is.
class TraceRegister
{
public:
    enum class Outcome {
        Stored,
        NoSuchRecord, // the record to change or delete is not in the table; nothing was written
        Failed, // the store refused, for the reason in error; nothing was written
    };
    struct Result {
        Outcome outcome = Outcome::Failed;
        store::StoreError error;
        qint64 id = 0; // the record added, changed or deleted
    };

    // Adds a record with the details (ordinals 1..8), status and reason; compliance and the auditor's
    // remark stay unset. The document's status becomes the record's.
    static Result add(store::ProjectDatabase* db, const TraceRecord& record);
    // Writes every field of the record id, after clearing status and compliance of formerDocument (the
    // document the record named when it was taken up for editing); then copies the details, status,
    // reason, compliance and the auditor's remark into the row of the document the record now names.
    static Result update(store::ProjectDatabase* db, qint64 id, const TraceRecord& record,
                         const QString& formerDocument);
    // Clears status and compliance of document, and deletes the record id.
    static Result remove(store::ProjectDatabase* db, qint64 id, const QString& document);

    // The 13 fields of the record id as stored, an invalid QVariant for a null; nothing when there is
    // no such record or it cannot be read.
    static std::optional<QVariantList> stored(store::ProjectDatabase* db, qint64 id);
};

} // namespace korvane::trace
