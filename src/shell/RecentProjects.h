#pragma once

#include <QString>
#include <QStringList>

namespace korvane::shell
{

// The projects last opened, most recent first, at most Max of them, kept in the settings (key
// "recent/projects") so that the File menu lists them in every session. A project is known by its
// file's absolute path; opening it again moves it to the front.
class RecentProjects
{
public:
    static constexpr int Max = 8;
    static constexpr const char* Key = "recent/projects";

    static QStringList list();
    // Puts path first, dropping it from further down and the oldest past Max.
    static void add(const QString& path);
    static void remove(const QString& path);
};

} // namespace korvane::shell
