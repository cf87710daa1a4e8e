#pragma once

#include "StoreError.h"

#include <QString>
#include <QVariant>

namespace korvane::store
{
class ProjectDatabase;
}

namespace korvane::soa
{

// What the user records for the Statement of Applicability: per control (soa_control) and for the
// document itself (soa_document). Each call is one stored change.
class SoaRecords
{
public:
    // The columns of soa_control the user sets, by their ordinals.
    enum class Field {
        Legal = 1,
        Contractual = 2,
        Business = 3,
        GoodPractice = 4,
        Implementation = 5,
        Owner = 6,
        TargetDate = 7,
        Evidence = 8,
        ExclusionReason = 9,
    };
    // Sets one field of a control's record (made when it has none). An empty text is stored as null.
    static bool set(store::ProjectDatabase* db, qint64 controlId, Field field, const QVariant& value,
                    store::StoreError* error);

    struct Document {
        QString preparedBy;
        QString approvedBy;
        QString version;
        QString approvalDate; // YYYY-MM-DD, or ""
    };
    static Document document(store::ProjectDatabase* db);
    // Stores the document's record as a whole.
    static bool setDocument(store::ProjectDatabase* db, const Document& document, store::StoreError* error);
};

} // namespace korvane::soa
