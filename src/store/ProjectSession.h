#pragma once

#include "ProjectDatabase.h"
#include "SealedImage.h"
#include "StoreError.h"

#include <QObject>
#include <QString>
#include <memory>

namespace korvane::store
{

// The current project: its open database (none at start) and its path (empty at start). New
// Project and Open Project replace both; every window reaches the project through these two.
//
// A window that shows a project's data is bound to that project: it listens to projectChanged and
// closes (or reloads) before it can act on the next project with what it read from the last one.
class ProjectSession : public QObject
{
    Q_OBJECT
public:
    ProjectSession();
    ~ProjectSession() override;

    ProjectDatabase* database() const { return m_database.get(); }
    const QString& projectPath() const { return m_projectPath; }
    void setProjectPath(const QString& path) { m_projectPath = path; }
    bool hasProject() const { return m_database != nullptr; }

    // The project path for a name chosen in the save dialog: ".qrm" appended unless the name already
    // ends in exactly ".qrm".
    static QString projectPathFor(const QString& chosenName);
    // The dialog's answer goes on only with a name that carries an extension.
    static bool isAcceptedName(const QString& chosenName);

    // True when path names the project file that is open now.
    bool isOpenProject(const QString& path) const;

    // Creates a project file at path from the template and makes it the current project. Fails with
    // 70 (and touches nothing) when path is the project open now, so that the caller can ask before
    // replacing it. The project path is set on success only.
    // passphrase: a passphrase of the project's own; empty, the database password.
    bool createFromTemplate(const QString& templatePath, const QString& path, const Secret& passphrase,
                            StoreError* error);
    bool createFromTemplate(const QString& templatePath, const QString& path, StoreError* error);

    // Replaces the project open now by a fresh copy of the template (the confirmed answer to 70).
    // When that fails the project open now stays open, its file untouched.
    bool recreateOpenProject(const QString& templatePath, const QString& path, const Secret& passphrase,
                             StoreError* error);
    bool recreateOpenProject(const QString& templatePath, const QString& path, StoreError* error);

    // Opens the project file at path and makes it current. On failure the previous project stays.
    // passphrase: the project's own (ProjectDatabase::readPassphraseFlag says whether it has one);
    // null, the database password.
    bool open(const QString& path, const Secret* passphrase, StoreError* error);
    bool open(const QString& path, StoreError* error) { return open(path, nullptr, error); }

    // Seals the current project anew with a fresh key: under passphrase, or, when it is empty, under
    // the database password again. The open project keeps working with the new key; on failure the
    // file and the key stay as they were.
    bool changePassphrase(const Secret& passphrase, StoreError* error);

    // Lets go of the current database (and its lock); the project path stays.
    void release();

    // Counts the projects this session has held: it changes whenever the database is replaced or
    // let go, so that what was read under one value belongs to that project only.
    quint64 generation() const { return m_generation; }

    // Argon2id factors for newly created project files.
    void setKdfParams(const KdfParams& params) { m_kdf = params; }
    // Argon2id factors for a new passphrase.
    void setPassphraseKdfParams(const KdfParams& params) { m_passphraseKdf = params; }

Q_SIGNALS:
    // The database has been replaced by another project's, or let go. Emitted after the change.
    void projectChanged();

private:
    void replaceDatabase(std::unique_ptr<ProjectDatabase> database);
    bool readTemplate(const QString& templatePath, QByteArray* image, StoreError* error) const;

    std::unique_ptr<ProjectDatabase> m_database;
    QString m_projectPath;
    KdfParams m_kdf;
    KdfParams m_passphraseKdf;
    quint64 m_generation = 0;
};

} // namespace korvane::store
