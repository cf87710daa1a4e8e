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

// Adds rows register rows whose values vary as a template's queries and sections meet them: two
// asset types, three asset names holding markup, a threat of two lines and numbers in the valuation
// columns. The project the report template fuzzer and the cases it kept run against.
inline bool addVariedRegister(store::ProjectDatabase* db, int rows)
{
    store::Transaction tx(db);
    store::Recordset rs(db, QStringLiteral("select * from master"));
    for (int i = 0; i < rows; ++i) {
        rs.AddNew();
        rs.setField(1, i % 2 ? QStringLiteral("Information") : QStringLiteral("Physical"));
        rs.setField(2, QStringLiteral("A-%1").arg(i));
        rs.setField(3, QStringLiteral("Asset <%1> & 'co'").arg(i % 3));
        for (int column : { 4, 5, 6, 7, 9, 11, 15, 16, 17, 18 })
            rs.setField(column, QString::number(1 + (i + column) % 5));
        rs.setField(8, QStringLiteral("Threat\nof two lines"));
        if (!rs.Update())
            return false;
    }
    return tx.commit();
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
