/*
 * Seals a project's database image into a file made of a fixed-size header followed by
 * XChaCha20-Poly1305 ciphertext, and unseals it again. The key comes from the password through
 * Argon2id, using the ops and memory factors and the salt stored in the header. A keyed hash of
 * the key is stored as a check value, so a wrong password is told apart from a damaged file before
 * decryption. The whole header is passed as associated data, so any change to it makes decryption
 * fail. SealingKey keeps the key in sodium_malloc memory, and keyOfHeader reuses a known key when
 * its salt, factors and check all match, skipping derivation.
 */
#include "SealedImage.h"

#include <QtEndian>
#include <cstring>
#include <sodium.h>

namespace korvane::store
{

namespace
{

// Every sealed file starts with these bytes, and looksSealed compares only these.
constexpr char Magic[8] = { 'K', 'O', 'R', 'V', 'A', 'N', 'E', '\x1a' };
// The only algorithm id that seal writes and checkHeader accepts.
constexpr unsigned char AlgArgon2id13 = 2;
// The context hashed for the key check. sizeof - 1 leaves out the terminating zero.
constexpr char KeyCheckContext[] = "korvane key check 1";

// Header offsets.
constexpr int OffVersion = 8;
constexpr int OffAlg = 12;
constexpr int OffFlags = 13; // the first of the reserved bytes
// Bit within the flags byte that marks a key derived from a passphrase.
constexpr unsigned char FlagPassphrase = 0x01;
// opslimit and memlimit are stored as 64-bit little-endian values at 16 and 24.
constexpr int OffOps = 16;
constexpr int OffMem = 24;
// The salt fills bytes 32 to 47 and the check bytes 48 to 63.
constexpr int OffSalt = 32;
constexpr int OffCheck = 48;
constexpr int OffNonce = 64;
// The nonce is the last header field, so the ciphertext starts at HeaderSize.
static_assert(OffNonce + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES == SealedImage::HeaderSize);

// The password as an installation sets it (the built-in one unless the settings say otherwise).
Secret passwordBytes(const QString& password)
{
    return Secret::fromText(password);
}

QString wrongPasswordReason(bool passphrase)
{
    // Flagged files speak of the passphrase, and the others of the database password.
    return passphrase ? QStringLiteral("the passphrase is not right")
                      : QStringLiteral("the database password does not match");
}

// The checks of a header that need no key, in the order the format names them (the size is the
// caller's). The factors, on success.
bool checkHeader(const QByteArray& file, KdfParams* params, StoreError* error)
{
    const auto* h = reinterpret_cast<const unsigned char*>(file.constData());
    // The version is checked first, so a file of another format reports its version as NotAProject
    // rather than a damaged header.
    const quint16 version = qFromLittleEndian<quint16>(h + OffVersion);
    if (version != SealedImage::FormatVersion) {
        setError(error, NotAProject,
                 QStringLiteral("it was written in project format %1, which this version of Korvane cannot read")
                     .arg(version));
        return false;
    }
    *params = { qFromLittleEndian<quint64>(h + OffOps), qFromLittleEndian<quint64>(h + OffMem) };
    // The two bytes after the version hold the header size that seal wrote. The algorithm id, that
    // size and the factor limits must all hold, or the file is DamagedFile.
    if (h[OffAlg] != AlgArgon2id13 || qFromLittleEndian<quint16>(h + OffVersion + 2) != SealedImage::HeaderSize
        || !params->acceptable()) {
        setError(error, DamagedFile, QStringLiteral("the file header is damaged"));
        return false;
    }
    return true;
}

} // namespace

KdfParams KdfParams::standard()
{
    // 3 passes over 64 MiB.
    return { 3, 64ull * 1024 * 1024 };
}

KdfParams KdfParams::passphrase()
{
    // 4 passes over 128 MiB.
    return { 4, 128ull * 1024 * 1024 };
}

KdfParams KdfParams::fastest()
{
    // libsodium's own minimums.
    return { crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN };
}

bool KdfParams::acceptable() const
{
    // Ensures libsodium's minimums meet the lower bounds, so fastest() passes them.
    static_assert(crypto_pwhash_MEMLIMIT_MIN >= MinMemLimit && crypto_pwhash_OPSLIMIT_MIN >= 1);
    // Bounds each factor and their product, and requires memlimit to be a whole number of KiB. The
    // same test gates derivation and the reading of a header, so a file cannot ask for more than
    // MaxWork.
    return opslimit >= crypto_pwhash_OPSLIMIT_MIN && opslimit <= MaxOpsLimit && memlimit >= MinMemLimit
        && memlimit <= MaxMemLimit && memlimit % 1024 == 0 && opslimit * memlimit <= MaxWork;
}

QString SealedImage::tooLargeReason()
{
    return QStringLiteral("it is larger than the 1 GiB a project file may hold");
}

SealingKey::~SealingKey()
{
    if (m_key)
        sodium_free(m_key);
}

std::unique_ptr<SealingKey> SealingKey::derive(const QString& password, const KdfParams& params, StoreError* error)
{
    const Secret bytes = passwordBytes(password);
    // Text passwords always derive with the passphrase flag off.
    return derive(bytes, params, false, error);
}

std::unique_ptr<SealingKey> SealingKey::derive(const Secret& password, const KdfParams& params, bool passphrase,
                                               StoreError* error)
{
    if (!sodiumReady()) {
        setError(error, DatabaseError, QStringLiteral("the encryption library could not be started"));
        return nullptr;
    }
    if (!params.acceptable()) {
        setError(error, DatabaseError, QStringLiteral("the key derivation factors are out of range"));
        return nullptr;
    }
    std::unique_ptr<SealingKey> key(new SealingKey);
    key->m_params = params;
    key->m_passphrase = passphrase;
    // A fresh random salt on every call, so deriving twice from one password gives different keys
    // and check values.
    randombytes_buf(key->m_salt.data(), key->m_salt.size());
    if (!key->deriveWith(password, error))
        return nullptr;
    return key;
}

std::unique_ptr<SealingKey> SealingKey::copy() const
{
    std::unique_ptr<SealingKey> key(new SealingKey);
    key->m_params = m_params;
    key->m_passphrase = m_passphrase;
    key->m_salt = m_salt;
    key->m_check = m_check;
    key->m_key = static_cast<unsigned char*>(sodium_malloc(crypto_aead_xchacha20poly1305_ietf_KEYBYTES));
    // Returns nullptr when allocation fails or this key holds none. The partly built copy is freed
    // by its unique_ptr.
    if (!key->m_key || !m_key)
        return nullptr;
    std::memcpy(key->m_key, m_key, crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
    return key;
}

bool SealingKey::derivesFrom(const Secret& password, StoreError* error) const
{
    if (!m_key) {
        setError(error, DatabaseError, QStringLiteral("the project has no key"));
        return false;
    }
    // Rederives with this key's salt and factors, then compares the two keys in constant time.
    SealingKey other;
    other.m_params = m_params;
    other.m_salt = m_salt;
    if (!other.deriveWith(password, error))
        return false;
    if (sodium_memcmp(other.m_key, m_key, crypto_aead_xchacha20poly1305_ietf_KEYBYTES) != 0) {
        setError(error, WrongPassword, wrongPasswordReason(m_passphrase));
        return false;
    }
    return true;
}

// Fills m_key and m_check from the salt and factors already set on the object, so callers set
// those first.
bool SealingKey::deriveWith(const Secret& password, StoreError* error)
{
    if (!password.isValid()) {
        setError(error, DatabaseError, QStringLiteral("there is not enough memory to hold the password"));
        return false;
    }
    m_key = static_cast<unsigned char*>(sodium_malloc(crypto_aead_xchacha20poly1305_ietf_KEYBYTES));
    if (!m_key) {
        setError(error, DatabaseError, QStringLiteral("there is not enough memory to open the file"));
        return false;
    }
    // libsodium takes an empty password as a null pointer and length 0 alike.
    static const char none = 0;
    const char* bytes = password.isEmpty() ? &none : reinterpret_cast<const char*>(password.data());
    // A non-zero result from crypto_pwhash is reported as lack of memory.
    const int rc = crypto_pwhash(m_key, crypto_aead_xchacha20poly1305_ietf_KEYBYTES, bytes,
                                 static_cast<unsigned long long>(password.size()), m_salt.data(), m_params.opslimit,
                                 static_cast<size_t>(m_params.memlimit), crypto_pwhash_ALG_ARGON2ID13);
    if (rc != 0) {
        setError(error, DatabaseError, QStringLiteral("there is not enough memory to derive the key"));
        return false;
    }
    // The check is the generic hash of the context string keyed with the derived key. The header
    // stores it so that keyOfHeader can compare it.
    if (crypto_generichash(m_check.data(), m_check.size(), reinterpret_cast<const unsigned char*>(KeyCheckContext),
                           sizeof KeyCheckContext - 1, m_key, crypto_aead_xchacha20poly1305_ietf_KEYBYTES)
        != 0) {
        setError(error, DatabaseError, QStringLiteral("the key check could not be computed"));
        return false;
    }
    return true;
}

QByteArray SealedImage::seal(const QByteArray& image, const SealingKey& key, StoreError* error)
{
    static_assert(TagSize == crypto_aead_xchacha20poly1305_ietf_ABYTES);
    if (!sodiumReady()) {
        setError(error, DatabaseError, QStringLiteral("the encryption library could not be started"));
        return {};
    }
    // Checked before allocating, so an oversized image never builds an output buffer.
    if (image.size() > MaxImageSize) {
        setError(error, IoError, QStringLiteral("the project cannot be saved: %1").arg(tooLargeReason()));
        return {};
    }
    // Room for the header, the ciphertext and the tag. The later resize trims it to the length
    // actually written.
    QByteArray out(HeaderSize + image.size() + TagSize, '\0');
    auto* h = reinterpret_cast<unsigned char*>(out.data());
    std::memcpy(h, Magic, sizeof Magic);
    qToLittleEndian<quint16>(FormatVersion, h + OffVersion);
    qToLittleEndian<quint16>(HeaderSize, h + OffVersion + 2);
    h[OffAlg] = AlgArgon2id13;
    h[OffFlags] = key.m_passphrase ? FlagPassphrase : 0;
    qToLittleEndian<quint64>(key.m_params.opslimit, h + OffOps);
    qToLittleEndian<quint64>(key.m_params.memlimit, h + OffMem);
    std::memcpy(h + OffSalt, key.m_salt.data(), key.m_salt.size());
    std::memcpy(h + OffCheck, key.m_check.data(), key.m_check.size());
    // A new random nonce on every seal, written into the header before encryption.
    randombytes_buf(h + OffNonce, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);

    unsigned long long cipherLen = 0;
    // The header is complete, nonce included, before it is passed as associated data, so every
    // header byte is authenticated.
    if (!key.m_key
        || crypto_aead_xchacha20poly1305_ietf_encrypt(
               h + HeaderSize, &cipherLen, reinterpret_cast<const unsigned char*>(image.constData()),
               static_cast<unsigned long long>(image.size()), h, HeaderSize, nullptr, h + OffNonce, key.m_key)
            != 0) {
        setError(error, DatabaseError, QStringLiteral("the project cannot be saved: it could not be encrypted"));
        return {};
    }
    out.resize(HeaderSize + static_cast<qsizetype>(cipherLen));
    return out;
}

bool SealedImage::looksSealed(const QByteArray& file)
{
    return file.size() >= static_cast<int>(sizeof Magic) && std::memcmp(file.constData(), Magic, sizeof Magic) == 0;
}

bool SealedImage::needsPassphrase(const QByteArray& header)
{
    // Works on a header prefix alone. A buffer too short to hold the flags byte reads as not
    // flagged.
    return looksSealed(header) && header.size() > OffFlags
        && (static_cast<unsigned char>(header.at(OffFlags)) & FlagPassphrase) != 0;
}

// Gets the key from the header alone, without ciphertext, so a password can be tested before the
// rest of the file is read. It never reuses a known key.
std::unique_ptr<SealingKey> SealedImage::keyFor(const QByteArray& header, const Secret& password, StoreError* error)
{
    if (!sodiumReady()) {
        setError(error, DatabaseError, QStringLiteral("the encryption library could not be started"));
        return nullptr;
    }
    if (!looksSealed(header)) {
        setError(error, NotAProject, QStringLiteral("it is not a Korvane project file"));
        return nullptr;
    }
    if (header.size() < HeaderSize) {
        setError(error, DamagedFile, QStringLiteral("the file is truncated"));
        return nullptr;
    }
    KdfParams params;
    if (!checkHeader(header, &params, error))
        return nullptr;
    return keyOfHeader(header, params, password, nullptr, error);
}

std::unique_ptr<SealingKey> SealedImage::keyOfHeader(const QByteArray& header, const KdfParams& params,
                                                     const Secret& password, const SealingKey* known, StoreError* error)
{
    const auto* h = reinterpret_cast<const unsigned char*>(header.constData());
    std::unique_ptr<SealingKey> key;
    // Reuse needs a known key whose factors, salt and check all equal the header's. Otherwise the
    // key is derived afresh.
    if (known && known->m_key && known->m_params.opslimit == params.opslimit
        && known->m_params.memlimit == params.memlimit
        && sodium_memcmp(known->m_salt.data(), h + OffSalt, known->m_salt.size()) == 0
        && sodium_memcmp(known->m_check.data(), h + OffCheck, known->m_check.size()) == 0)
        key = known->copy();
    if (!key) {
        key.reset(new SealingKey);
        key->m_params = params;
        std::memcpy(key->m_salt.data(), h + OffSalt, key->m_salt.size());
        if (!key->deriveWith(password, error))
            return nullptr;
    }
    // The flag is the header's: it is authenticated with the rest of it when the file is decrypted.
    key->m_passphrase = needsPassphrase(header);
    // A mismatch means the password is wrong for this salt, and it is reported before any
    // decryption is tried.
    if (sodium_memcmp(key->m_check.data(), h + OffCheck, key->m_check.size()) != 0) {
        setError(error, WrongPassword, wrongPasswordReason(key->m_passphrase));
        return nullptr;
    }
    return key;
}

bool SealedImage::unseal(const QByteArray& file, const QString& password, QByteArray* image,
                         std::unique_ptr<SealingKey>* keyOut, StoreError* error, const SealingKey* known)
{
    const Secret bytes = passwordBytes(password);
    return unseal(file, bytes, image, keyOut, error, known);
}

bool SealedImage::unseal(const QByteArray& file, const Secret& password, QByteArray* image,
                         std::unique_ptr<SealingKey>* keyOut, StoreError* error, const SealingKey* known)
{
    if (!sodiumReady()) {
        setError(error, DatabaseError, QStringLiteral("the encryption library could not be started"));
        return false;
    }
    if (!looksSealed(file)) {
        setError(error, NotAProject, QStringLiteral("it is not a Korvane project file"));
        return false;
    }
    // The shortest file accepted holds a header and a tag, that is, an empty image.
    if (file.size() < HeaderSize + TagSize) {
        setError(error, DamagedFile, QStringLiteral("the file is truncated"));
        return false;
    }
    if (file.size() > MaxFileSize) {
        setError(error, NotAProject, tooLargeReason());
        return false;
    }
    KdfParams params;
    if (!checkHeader(file, &params, error))
        return false;
    const auto* h = reinterpret_cast<const unsigned char*>(file.constData());

    std::unique_ptr<SealingKey> key = keyOfHeader(file, params, password, known, error);
    if (!key)
        return false;

    // Sizes stay 64-bit throughout: the file is at most MaxFileSize, checked above.
    const auto cipherLen = static_cast<unsigned long long>(file.size() - HeaderSize);
    // The plaintext is the ciphertext less its tag.
    QByteArray plain(static_cast<qsizetype>(cipherLen - TagSize), '\0');
    unsigned long long plainLen = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(plain.data()), &plainLen, nullptr,
                                                   h + HeaderSize, cipherLen, h, HeaderSize, h + OffNonce, key->m_key)
        != 0) {
        // The key's check already matched, so a failure here means the ciphertext or the header
        // was changed.
        setError(error, DamagedFile, QStringLiteral("the file is damaged: its contents fail the integrity check"));
        return false;
    }
    plain.resize(static_cast<qsizetype>(plainLen));
    *image = std::move(plain);
    // keyOut is optional, and it receives the key only when decryption succeeds.
    if (keyOut)
        *keyOut = std::move(key);
    return true;
}

} // namespace korvane::store
