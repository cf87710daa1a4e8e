#pragma once

#include <QIcon>
#include <QList>

namespace korvane::shell
{

// ImageList2: the eleven toolbar pictures, the first eight keyed "New", "Open", "Paste", "Display",
// "exit", "Help", "SOA" and "Trace".
class ToolbarImages
{
public:
    static QList<QIcon> imageList2();
};

} // namespace korvane::shell
