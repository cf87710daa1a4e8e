#pragma once

#include "StoreError.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <optional>

namespace korvane::store
{
class ProjectDatabase;
}

namespace korvane::risk
{

// The writes of the risk register: a master row with the mark of its recommended control, as one
// change. A row is given as the values of master ordinals 0 to 22 (ordinal 0, the row identity, is
// never written).
class RiskRegister
{
public:
    static constexpr int Ordinals = 23;

    enum class Outcome {
        Stored,
        DuplicateAssetId, // another row has the asset ID (3022); nothing was written
        NoSuchRow, // the row to change or delete is not in the table; nothing was written
        Failed, // the store refused for another reason, given in error; nothing was written
    };
    struct Result {
        Outcome outcome = Outcome::Failed;
        store::StoreError error;
        qint64 id = 0; // the row added
    };

    // Adds a row and marks the control whose ID is controlId (none for 0) as recommended, with the
    // row's remarks. One transaction: a refused row leaves the control as it was.
    static Result add(store::ProjectDatabase* db, const QVariantList& values, qint64 controlId, const QString& remarks);
    // Writes ordinals 1 to 22 into the row id and marks the control, as one transaction.
    static Result update(store::ProjectDatabase* db, qint64 id, const QVariantList& values, qint64 controlId,
                         const QString& remarks);
    static Result remove(store::ProjectDatabase* db, qint64 id);

    // The values of ordinals 0 to 22 of the row id; nothing when there is no such row.
    static std::optional<QVariantList> row(store::ProjectDatabase* db, qint64 id);
};

} // namespace korvane::risk
