#include "DatabasePassword.h"

#include <QSettings>

namespace korvane::store {

namespace {
const QString Key = QStringLiteral("store/databasePassword");
}

QString DatabasePassword::builtIn()
{
    return QStringLiteral("Kt7~Rb2+Wn5=Hq9-");
}

QString DatabasePassword::current()
{
    return QSettings().value(Key, builtIn()).toString();
}

void DatabasePassword::setCurrent(const QString& password)
{
    QSettings().setValue(Key, password);
}

void DatabasePassword::reset()
{
    QSettings().remove(Key);
}

} // namespace korvane::store
