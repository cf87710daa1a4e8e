#pragma once

#include "Recordset.h"

#include <QString>
#include <QVariant>

namespace korvane::test
{

// Adds a register row; an invalid owner is left null.
inline bool addRegisterRow(store::ProjectDatabase* db, const QString& assetType, const QString& assetId,
                           const QString& assetName, const QString& recommended = QString(),
                           const QVariant& owner = QString())
{
    store::Recordset rs(db, QStringLiteral("select * from master"));
    rs.AddNew();
    rs.setField(1, assetType);
    rs.setField(2, assetId);
    rs.setField(3, assetName);
    if (!recommended.isNull())
        rs.setField(14, recommended);
    if (owner.isValid())
        rs.setField(22, owner);
    return rs.Update();
}

// The joined reference of the control at position n (1-based) of the catalogue.
inline QString joinedControl(store::ProjectDatabase* db, int n)
{
    store::Recordset rs(db, QStringLiteral("select * from control where ID = ?"), { n });
    return rs.text(1) + QLatin1Char(':') + rs.text(2);
}

struct ControlState {
    QVariant status;
    QVariant remarks;
};

inline ControlState controlState(store::ProjectDatabase* db, int n)
{
    store::Recordset rs(db, QStringLiteral("select * from control where ID = ?"), { n });
    return { rs.Fields(4), rs.Fields(6) };
}

} // namespace korvane::test
