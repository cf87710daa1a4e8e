#include "DatabasePassword.h"

#include <QFile>
#include <QSettings>

namespace korvane::store
{

namespace
{
const QString Key = QStringLiteral("store/databasePassword");
}

QString DatabasePassword::builtIn()
{
    return QStringLiteral("Kt7~Rb2+Wn5=Hq9-");
}

namespace
{

// The settings file that holds a password of the installation's own is for its owner's eyes only.
void restrictToOwner(QSettings& settings)
{
    settings.sync();
    const QString file = settings.fileName();
    if (QFile::exists(file) && QFile::permissions(file) != (QFile::ReadOwner | QFile::WriteOwner))
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace

QString DatabasePassword::current()
{
    QSettings settings;
    if (!settings.contains(Key))
        return builtIn();
    // Also mends a file that was written by hand or copied with wider permissions.
    restrictToOwner(settings);
    return settings.value(Key).toString();
}

void DatabasePassword::setCurrent(const QString& password)
{
    QSettings settings;
    settings.setValue(Key, password);
    restrictToOwner(settings);
}

void DatabasePassword::reset()
{
    QSettings().remove(Key);
}

} // namespace korvane::store
