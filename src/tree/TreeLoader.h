#pragma once

#include <QList>
#include <QString>

namespace korvane::store
{
class ProjectDatabase;
}

namespace korvane::tree
{

// One node the project tree adds: its key (unique in the whole tree), the key of the node it goes
// under, its text and the key of its picture.
struct TreeNode {
    QString key;
    QString parentKey;
    QString text;
    QString image;
};

// Reads the three branches of the project tree from the project, in the order their nodes are
// added. Rows that cannot be read add no node; a failing selection ends its branch.
class TreeLoader
{
public:
    // Domains under "d", their control objectives, their controls marked "yes" or "non".
    static QList<TreeNode> securityDomains(store::ProjectDatabase* db);
    // Asset types under "a" in the order of their first row, each with its assets in register order.
    static QList<TreeNode> assets(store::ProjectDatabase* db);
    // Document types under "s", each with its documents marked "yes" when in place.
    static QList<TreeNode> documents(store::ProjectDatabase* db);
};

} // namespace korvane::tree
