#pragma once

#include "RegisterRow.h"
#include "StoreError.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <optional>
#include <vector>

namespace korvane::store
{
class ProjectDatabase;
}

namespace korvane::risk
{

// The writes of the risk register: a master row with the mark of its recommended control, as one
// change. The row identity of a row given is never written.
class RiskRegister
{
public:
    static constexpr int Ordinals = RegisterRow::FieldCount;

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
    static Result add(store::ProjectDatabase* db, const RegisterRow& row, qint64 controlId, const QString& remarks);

    // A row to add with the control it recommends (ID, none for 0) and the remarks that control gets.
    struct Addition {
        RegisterRow row;
        qint64 controlId = 0;
        QString remarks;
    };
    // Adds every row in order, each written and its control marked exactly as add() does, as one
    // change: a row refused leaves the register and the controls as they were. On a refusal, index
    // is the position of the row refused (-1 when the change failed as a whole).
    struct BatchResult {
        Outcome outcome = Outcome::Failed;
        store::StoreError error;
        int index = -1;
    };
    static BatchResult addAll(store::ProjectDatabase* db, const std::vector<Addition>& rows);
    // Writes every field but the identity into the row id and marks the control, as one transaction.
    static Result update(store::ProjectDatabase* db, qint64 id, const RegisterRow& row, qint64 controlId,
                         const QString& remarks);
    static Result remove(store::ProjectDatabase* db, qint64 id);

    // The row id as stored; nothing when there is no such row.
    static std::optional<RegisterRow> row(store::ProjectDatabase* db, qint64 id);
};

} // namespace korvane::risk
