#pragma once

#include <QString>

namespace korvane::store
{

// The database password that seals every project file and the template. It is a setting
// ("store/databasePassword") so that an installation may choose its own; never logged or shown.
// While it is set, the settings file is kept readable and writable by its owner only.
class DatabasePassword
{
public:
    static QString builtIn();
    static QString current();
    static void setCurrent(const QString& password);
    static void reset();
};

} // namespace korvane::store
