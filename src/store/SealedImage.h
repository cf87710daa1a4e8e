#pragma once

#include "Secret.h"
#include "StoreError.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <memory>

namespace korvane::store
{

// Argon2id work factors recorded in every project file header.
struct KdfParams {
    quint64 opslimit = 0;
    quint64 memlimit = 0;

    // The factors new files are sealed with: 3 passes over 64 MiB.
    static KdfParams standard();
    // The factors a new passphrase is sealed with: dearer than the standard ones, so that each guess
    // at a passphrase costs about half a second on a desktop. 4 passes over 128 MiB.
    static KdfParams passphrase();
    // The cheapest factors libsodium accepts; for test fixtures that create many files.
    static KdfParams fastest();

    // The factors are read from the file before anything in it can be checked, so they are bounded:
    // refusing a crafted header must stay cheap. Passes 1 to 16; memory 8 KiB to 256 MiB in whole
    // KiB; passes times memory at most 1 GiB.
    static constexpr quint64 MaxOpsLimit = 16;
    static constexpr quint64 MinMemLimit = 8 * 1024;
    static constexpr quint64 MaxMemLimit = 256ull * 1024 * 1024;
    static constexpr quint64 MaxWork = 1024ull * 1024 * 1024;
    bool acceptable() const;
};

// A key derived from the database password, with the salt and factors it came from. One key seals
// every save of a project for as long as it is open; each save draws a fresh nonce.
class SealingKey
{
public:
    ~SealingKey();
    SealingKey(const SealingKey&) = delete;
    SealingKey& operator=(const SealingKey&) = delete;

    // A new key with a random salt, from the database password, or from a passphrase of the
    // project's own (recorded in the header, so that opening asks for it at once).
    static std::unique_ptr<SealingKey> derive(const Secret& password, const KdfParams& params, bool passphrase,
                                              StoreError* error);
    static std::unique_ptr<SealingKey> derive(const QString& password, const KdfParams& params, StoreError* error);

    const KdfParams& params() const { return m_params; }
    bool hasPassphrase() const { return m_passphrase; }
    // True when password gives this very key (same salt and factors): the check of a current
    // passphrase before it is changed. Costs a key derivation.
    bool derivesFrom(const Secret& password, StoreError* error) const;
    // A copy in guarded memory of its own, for a reader in another thread (a report run) that
    // opens the same file without deriving the key again; null when there is no memory for it.
    std::unique_ptr<SealingKey> copy() const;

private:
    friend class SealedImage;
    SealingKey() = default;
    bool deriveWith(const Secret& password, StoreError* error);

    KdfParams m_params;
    bool m_passphrase = false;
    std::array<unsigned char, 16> m_salt{};
    std::array<unsigned char, 16> m_check{};
    unsigned char* m_key = nullptr; // 32 bytes of guarded memory
};

// The project file container: a fixed header (magic, format version, KDF factors, salt, key check,
// nonce) followed by the SQLite image sealed with XChaCha20-Poly1305, the header bound in as
// associated data. docs/project-file-format.md describes the layout.
class SealedImage
{
public:
    static constexpr int HeaderSize = 88;
    static constexpr quint16 FormatVersion = 1;
    static constexpr qint64 TagSize = 16;
    // The largest file the store reads or writes: the whole file is held in memory, decrypted and
    // handed to the database engine, so it is kept well below what a desktop can spare.
    static constexpr qint64 MaxFileSize = 1ll << 30;
    static constexpr qint64 MaxImageSize = MaxFileSize - HeaderSize - TagSize;
    static QString tooLargeReason();

    // Seals image; an empty result (and the error set) when it is larger than MaxImageSize.
    static QByteArray seal(const QByteArray& image, const SealingKey& key, StoreError* error = nullptr);

    // Opens a sealed file. On success fills the plain image and the key (with the file's salt) that
    // later saves reuse. On failure the error says why in words fit for the user.
    // known, when given, is a key already derived from password for this file (the one that sealed
    // it): when the file's salt, factors and key check are its own, the file opens without deriving
    // the key again, which takes a good part of a second. Any other file is opened from password.
    static bool unseal(const QByteArray& file, const Secret& password, QByteArray* image,
                       std::unique_ptr<SealingKey>* key, StoreError* error, const SealingKey* known = nullptr);
    static bool unseal(const QByteArray& file, const QString& password, QByteArray* image,
                       std::unique_ptr<SealingKey>* key, StoreError* error, const SealingKey* known = nullptr);

    // The key of the file whose header (at least HeaderSize bytes) is given, derived from password
    // and checked against the header's key check; null, with the error set, when the header is not
    // sound or the password is not right. Nothing past the header is read or checked.
    static std::unique_ptr<SealingKey> keyFor(const QByteArray& header, const Secret& password, StoreError* error);

    // True when the bytes start like a project file (magic only).
    static bool looksSealed(const QByteArray& file);
    // True when the header says the file is sealed with a passphrase of its own rather than the
    // database password. Read before any key is derived, so that the passphrase is asked for at
    // once; the flag is authenticated with the rest of the header when the file is opened.
    static bool needsPassphrase(const QByteArray& header);

private:
    // The key of a header whose factors passed their checks: known when it is that file's,
    // otherwise derived from password; checked against the header's key check.
    static std::unique_ptr<SealingKey> keyOfHeader(const QByteArray& header, const KdfParams& params,
                                                   const Secret& password, const SealingKey* known, StoreError* error);
};

} // namespace korvane::store
