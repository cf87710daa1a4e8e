#pragma once

#include <QHash>
#include <QIcon>
#include <QString>

namespace korvane::tree
{

// ImageList1: the ten pictures of the project tree, keyed "non", "yes", "con", "sco", "ass",
// "inf", "phy", "ser", "sof" and "lt". They are drawn as vectors, so they stay sharp at any size
// and device pixel ratio. "yes" (a green disc with a tick) and "non" (a hollow red ring with a cross)
// tell an applicable control or a document in place from one that is not at a glance.
class TreeImages
{
public:
    static const QStringList& keys();
    static QIcon icon(const QString& key);
};

} // namespace korvane::tree
