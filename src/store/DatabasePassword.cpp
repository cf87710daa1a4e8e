#include "DatabasePassword.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

// Makes the settings file exist, readable and writable by its owner only, before a password is
// written to it: the settings are written through a temporary file that takes the permissions of
// the file it replaces, so the password is never in a file others may read, not even for a moment.
void createOwnerOnly(const QString& file)
{
    if (QFile::exists(file)) {
        if (QFile::permissions(file) != (QFile::ReadOwner | QFile::WriteOwner))
            QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        return;
    }
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile created(file);
    if (created.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
        created.close();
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
    createOwnerOnly(settings.fileName());
    settings.setValue(Key, password);
    restrictToOwner(settings);
}

void DatabasePassword::reset()
{
    QSettings().remove(Key);
}

} // namespace korvane::store
