/*
 * Reads the three branches of the project tree and returns them as flat lists of TreeNode, with
 * each parent before its children. This order matters because ProjectTreeWindow::addNode drops a
 * node whose parent is not yet in the tree. Nested selections find the rows under each parent
 * through a bound parameter. Every loop stops when its Recordset is not open or has reached its
 * end.
 */
#include "TreeLoader.h"

#include "Recordset.h"

#include <QHash>

namespace korvane::tree
{

using store::Recordset;

QList<TreeNode> TreeLoader::securityDomains(store::ProjectDatabase* db)
{
    QList<TreeNode> nodes;
    Recordset domains(db, QStringLiteral("select * from domain "));
    for (; domains.isOpen() && !domains.Eof(); domains.MoveNext()) {
        const QVariant id = domains.Fields(0);
        // A row with a null id adds no domain, and none of its objectives or controls.
        if (!id.isValid() || id.isNull())
            continue;
        const QString domainRef = domains.text(1);
        // A domain with reference R and title T gives key R and text "R:T" under "d". The
        // objectives use R as their parent key.
        nodes.append(
            { domainRef, QStringLiteral("d"), domainRef + QLatin1Char(':') + domains.text(2), QStringLiteral("ass") });

        // The id is bound as its decimal text, after conversion through toLongLong.
        Recordset objectives(db, QStringLiteral("select * from subdomain where domain_id = ?"),
                             { QString::number(id.toLongLong()) });
        for (; objectives.isOpen() && !objectives.Eof(); objectives.MoveNext()) {
            const QString objectiveRef = objectives.text(1);
            nodes.append({ objectiveRef, domainRef, objectiveRef + QLatin1Char(':') + objectives.text(2),
                           QStringLiteral("phy") });
            // Controls are selected by the objective's column 0 text as it is read.
            Recordset controls(db, QStringLiteral("select * from control where subdomain_id = ?"),
                               { objectives.text(0) });
            for (; controls.isOpen() && !controls.Eof(); controls.MoveNext()) {
                const QString controlRef = controls.text(1);
                // Column 4 read as a boolean picks "yes" or "non".
                nodes.append({ controlRef, objectiveRef, controlRef + QLatin1Char(':') + controls.text(2),
                               controls.Fields(4).toBool() ? QStringLiteral("yes") : QStringLiteral("non") });
            }
        }
    }
    return nodes;
}

QList<TreeNode> TreeLoader::assets(store::ProjectDatabase* db)
{
    // One pass over the register gives what selecting each row's type again would: the types in the
    // order of their first row, under each its assets in register order.
    Recordset master(db, QStringLiteral("select * from master "));
    QStringList types;
    QHash<QString, QList<TreeNode>> byType;
    for (; master.isOpen() && !master.Eof(); master.MoveNext()) {
        // A row whose type cannot be read (null) has no node to go under.
        const QVariant typeField = master.Fields(1);
        if (!typeField.isValid() || typeField.isNull())
            continue;
        const QString type = master.text(1);
        auto it = byType.find(type);
        if (it == byType.end()) {
            types << type;
            // The first row of a type fixes the type's place. Example: rows typed P, S, P give the
            // types P then S, and P's list holds both P rows in register order.
            it = byType.insert(type, {});
        }
        const QString name = master.text(3);
        // The key joins column 2 and the name, so two assets with the same name but different
        // column 2 values stay separate nodes. The text is the name alone.
        it->append({ master.text(2) + name, type, name, QStringLiteral("inf") });
    }
    QList<TreeNode> nodes;
    for (const QString& type : std::as_const(types)) {
        // Each type node goes before its assets, so their parent exists when they are added.
        nodes.append({ type, QStringLiteral("a"), type, QStringLiteral("ass") });
        nodes += byType.value(type);
    }
    return nodes;
}

QList<TreeNode> TreeLoader::documents(store::ProjectDatabase* db)
{
    QList<TreeNode> nodes;
    Recordset types(db, QStringLiteral("select * from docu "));
    for (; types.isOpen() && !types.Eof(); types.MoveNext()) {
        const QVariant id = types.Fields(0);
        if (!id.isValid() || id.isNull())
            continue;
        const QString type = types.text(1);
        // The type's text is both its key and the parent key of its documents.
        nodes.append({ type, QStringLiteral("s"), type, QStringLiteral("inf") });
        Recordset documents(db, QStringLiteral("select * from docu_details where docu_ID = ?"),
                            { QString::number(id.toLongLong()) });
        for (; documents.isOpen() && !documents.Eof(); documents.MoveNext()) {
            const QString name = documents.text(1);
            nodes.append(
                { name, type, name, documents.Fields(9).toBool() ? QStringLiteral("yes") : QStringLiteral("non") });
        }
    }
    return nodes;
}

} // namespace korvane::tree
