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

// While it lives, the files the process creates are no more widely readable or writable than the
// project file an output is made from (a project of 0600 gives outputs of 0600 from their first
// byte, temporary files too): the process's file mode creation mask is narrowed, and set back as it
// goes. A file that is replaced keeps its own mode. The mask is the process's: files other threads
// create meanwhile are narrowed too, never widened. Nothing changes for a project that is not there.
class OutputMask
{
public:
    explicit OutputMask(const QString& project);
    ~OutputMask();
    OutputMask(const OutputMask&) = delete;
    OutputMask& operator=(const OutputMask&) = delete;

private:
    bool m_set = false;
    unsigned m_previous = 0;
};

} // namespace korvane::store
