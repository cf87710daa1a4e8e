#include "ReportTextDocument.h"

#include <QByteArray>
#include <QVariant>

namespace korvane::reports
{

QVariant ReportTextDocument::loadResource(int type, const QUrl& name)
{
    // An empty source (a template's {{logo}} when the program has no logo) names nothing to load.
    if (name.isEmpty())
        return QVariant(QByteArray());
    if (name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0)
        return QTextDocument::loadResource(type, name);
    if (m_refused.isEmpty())
        m_refused = name.toString();
    // A valid but empty answer: Qt asks no other provider, and draws nothing in its place.
    return QVariant(QByteArray());
}

QString refusedResourceMessage(const QString& resource, qsizetype line)
{
    QString where;
    if (line > 0)
        where = QStringLiteral(" (line %1 of the filled-in report)").arg(line);
    return QStringLiteral("the report may load only the organisation's logo and data: URLs; \"%1\"%2 is refused")
        .arg(resource, where);
}

} // namespace korvane::reports
