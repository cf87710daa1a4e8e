#pragma once

#include <QString>

namespace korvane::refdata
{

// The installation's one logo picture, "bin/logo.gif" below the program's folder, shared by every
// project. Replacing it never loses it: the new picture is written beside it and renamed over it, so
// a failed copy leaves the old logo whole.
class LogoFile
{
public:
    explicit LogoFile(QString path) : m_path(std::move(path)) { }

    const QString& path() const { return m_path; }

    enum class Outcome {
        Replaced,
        Unchanged, // no file chosen, or the logo itself chosen as its source
        NotAPicture, // the chosen file is not a picture that can be shown; the logo stays
        Failed, // the logo could not be written (reason given); the logo stays
    };
    // Replaces the logo by the picture in source; reason says why not, in words for the user.
    Outcome replaceWith(const QString& source, QString* reason) const;

private:
    QString m_path;
};

} // namespace korvane::refdata
