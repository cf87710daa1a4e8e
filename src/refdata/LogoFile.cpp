#include "LogoFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>

namespace korvane::refdata
{

LogoFile::Outcome LogoFile::replaceWith(const QString& source, QString* reason) const
{
    if (source.isEmpty())
        return Outcome::Unchanged;
    const QFileInfo from(source);
    const QFileInfo to(m_path);
    if (from.exists() && to.exists() && from.canonicalFilePath() == to.canonicalFilePath())
        return Outcome::Unchanged;
    QFile in(source);
    if (!from.isFile() || !in.open(QIODevice::ReadOnly)) {
        *reason = QStringLiteral("The file \"%1\" cannot be read.").arg(QDir::toNativeSeparators(source));
        return Outcome::NotAPicture;
    }
    const QByteArray bytes = in.readAll();
    QImageReader probe(source);
    if (!probe.canRead() || QImage::fromData(bytes).isNull()) {
        *reason = QStringLiteral("The file \"%1\" is not a picture that can be shown as the logo.")
                      .arg(QDir::toNativeSeparators(source));
        return Outcome::NotAPicture;
    }
    if (!QFileInfo(to.absolutePath()).isWritable()) {
        *reason = QStringLiteral("The logo cannot be replaced: the program's folder \"%1\" cannot be written.")
                      .arg(QDir::toNativeSeparators(to.absolutePath()));
        return Outcome::Failed;
    }
    QSaveFile out(m_path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        *reason = QStringLiteral("The logo cannot be replaced: %1.").arg(out.errorString());
        return Outcome::Failed;
    }
    return Outcome::Replaced;
}

} // namespace korvane::refdata
