/*
 * Reads and replaces the open project's logo, which store::ProjectLogo keeps in the project
 * database. imageOf turns stored bytes into a picture and falls back to the default picture file.
 * image reads those bytes when a project is open. replaceWith checks a chosen file (a readable
 * file, within ProjectLogo::MaxBytes, decodable as an image), compares it with the stored logo and
 * writes it only when it differs.
 */
#include "LogoFile.h"

#include "ProjectDatabase.h"
#include "ProjectLogo.h"
#include "ProjectSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace korvane::refdata
{

QImage LogoFile::imageOf(const QByteArray& stored, const QString& defaultPath)
{
    // An empty or undecodable stored logo falls through to the default picture; if that file
    // cannot be loaded either, the result is a null image.
    if (!stored.isEmpty()) {
        const QImage own = QImage::fromData(stored);
        if (!own.isNull())
            return own;
    }
    return QImage(defaultPath);
}

QImage LogoFile::image() const
{
    QByteArray stored;
    store::StoreError ignored;
    // A failed read counts as no logo of its own, so the default picture is shown and the error is
    // dropped.
    if (m_session.hasProject() && !store::ProjectLogo::read(m_session.database()->handle(), &stored, &ignored))
        stored.clear();
    return imageOf(stored, m_defaultPath);
}

LogoFile::Outcome LogoFile::replaceWith(const QString& source, QString* reason) const
{
    if (source.isEmpty() || !m_session.hasProject())
        return Outcome::Unchanged;
    const QFileInfo from(source);
    QFile in(source);
    if (!from.isFile() || !in.open(QIODevice::ReadOnly)) {
        *reason = QStringLiteral("The file \"%1\" cannot be read.").arg(QDir::toNativeSeparators(source));
        return Outcome::NotAPicture;
    }
    if (from.size() > store::ProjectLogo::MaxBytes) {
        *reason = QStringLiteral("The file \"%1\" is larger than 2 MiB, too large to be kept as the logo.")
                      .arg(QDir::toNativeSeparators(source));
        return Outcome::NotAPicture;
    }
    // Reading one byte past the limit lets a file that grew after the size check show up as too
    // large instead of being cut short.
    const QByteArray bytes = in.read(store::ProjectLogo::MaxBytes + 1);
    if (bytes.size() > store::ProjectLogo::MaxBytes) { // grew while it was read
        *reason = QStringLiteral("The file \"%1\" is larger than 2 MiB, too large to be kept as the logo.")
                      .arg(QDir::toNativeSeparators(source));
        return Outcome::NotAPicture;
    }
    // The whole file is decoded here, so bytes that are no picture are refused before anything is
    // stored.
    if (QImage::fromData(bytes).isNull()) {
        *reason = QStringLiteral("The file \"%1\" is not a picture that can be shown as the logo.")
                      .arg(QDir::toNativeSeparators(source));
        return Outcome::NotAPicture;
    }
    store::StoreError error;
    QByteArray stored;
    // The stored logo is read first so that choosing the same picture again ends as Unchanged,
    // without a write.
    if (!store::ProjectLogo::read(m_session.database()->handle(), &stored, &error)) {
        *reason = QStringLiteral("The logo cannot be replaced: %1.").arg(error.message);
        return Outcome::Failed;
    }
    if (stored == bytes)
        return Outcome::Unchanged;
    if (!store::ProjectLogo::write(m_session.database(), bytes, &error)) {
        *reason = QStringLiteral("The logo cannot be replaced: %1.").arg(error.message);
        return Outcome::Failed;
    }
    return Outcome::Replaced;
}

} // namespace korvane::refdata
