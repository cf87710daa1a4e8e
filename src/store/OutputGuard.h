#pragma once

#include <QString>

namespace korvane::store
{

// Why an output made from a project (a report, a plain copy) must not be written at out, or an
// empty text when it may. Paths are compared as the files they resolve to (links followed, "sub/.."
// taken as the folder it leads to), as the store knows a project. Nothing is written over the project
// the output was made from, over a project open in Korvane (its lock is held, by this process or
// another), or over the lock file of a project: a lock file that is not one any more would keep its
// project from opening. what names the output in the text ("report", "copy").
QString refusalToOverwrite(const QString& out, const QString& project, const QString& what);

} // namespace korvane::store
