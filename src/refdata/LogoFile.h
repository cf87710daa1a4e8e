#pragma once

#include <QImage>
#include <QString>

namespace korvane::store
{
class ProjectSession;
}

namespace korvane::refdata
{

// The organisation's logo of the open project, kept in the project file (store::ProjectLogo). The
// program's "bin/logo.gif" is only the picture shown for a project that has no logo of its own; it
// is never written. Loading a logo is one saved change of the project: a failed save leaves the old
// logo whole.
class LogoFile
{
public:
    LogoFile(store::ProjectSession& session, QString defaultPath)
        : m_session(session), m_defaultPath(std::move(defaultPath))
    {
    }

    const QString& defaultPath() const { return m_defaultPath; }
    // The open project's logo; without one (or without a project), the default picture; null when
    // neither can be shown.
    QImage image() const;

    enum class Outcome {
        Replaced,
        Unchanged, // no file chosen, or the project's own logo chosen again
        NotAPicture, // the chosen file is too large or not a picture that can be shown; the logo stays
        Failed, // the logo could not be stored (reason given); the logo stays
    };
    // Replaces the project's logo by the picture in source; reason says why not, in words for the user.
    Outcome replaceWith(const QString& source, QString* reason) const;

    // The project's logo read from an image of its database, or the default picture.
    static QImage imageOf(const QByteArray& stored, const QString& defaultPath);

private:
    store::ProjectSession& m_session;
    QString m_defaultPath;
};

} // namespace korvane::refdata
