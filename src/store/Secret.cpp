/*
 * Keeps secret bytes in libsodium's guarded memory for the life of a Secret: withCapacity
 * allocates and zeroes the buffer, fromBytes and fromText copy into it, setSize trims what counts
 * and wipes the rest, and release frees it. Moves hand the buffer over and leave the source empty
 * and valid. Libsodium is started on first need, and a failed start or allocation marks the secret
 * invalid rather than throwing.
 */
#include "Secret.h"

#include <QByteArray>
#include <cstring>
#include <sodium.h>
#include <utility>

namespace korvane::store
{

bool sodiumReady()
{
    // A function-local static, so sodium_init runs once however many callers ask; its result is
    // kept, and a failed start stays failed. A return of 1 (already started) counts as ready too.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

Secret::~Secret()
{
    release();
}

// The source is left as a default Secret (null, size 0, valid), so its destructor frees nothing.
Secret::Secret(Secret&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)),
      m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0)),
      m_failed(std::exchange(other.m_failed, false))
{
}

Secret& Secret::operator=(Secret&& other) noexcept
{
    // Without this check a self-move would free the buffer and then take back the pointer it had
    // just freed.
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
        m_failed = std::exchange(other.m_failed, false);
    }
    return *this;
}

void Secret::release()
{
    // sodium_free wipes the bytes and unlocks the pages before it gives them back.
    if (m_data)
        sodium_free(m_data);
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
}

Secret Secret::withCapacity(std::size_t capacity)
{
    Secret secret;
    // Zero capacity gives an empty, valid secret without starting libsodium or allocating.
    if (capacity == 0)
        return secret;
    if (!sodiumReady()) {
        secret.m_failed = true;
        return secret;
    }
    // sodium_malloc locks the pages itself where the system allows it; a refused lock (a low
    // RLIMIT_MEMLOCK) leaves ordinary memory that is still wiped when freed.
    secret.m_data = static_cast<unsigned char*>(sodium_malloc(capacity));
    if (!secret.m_data) {
        secret.m_failed = true;
        return secret;
    }
    secret.m_capacity = capacity;
    // Zeroed, so bytes past the size never hold anything before they are filled.
    sodium_memzero(secret.m_data, capacity);
    return secret;
}

Secret Secret::fromBytes(const void* data, std::size_t size)
{
    Secret secret = withCapacity(size);
    // A failed allocation skips the copy and returns the invalid secret; size 0 returns an empty,
    // valid one.
    if (secret.isValid() && size > 0) {
        std::memcpy(secret.m_data, data, size);
        secret.m_size = size;
    }
    return secret;
}

Secret Secret::fromText(const QString& text)
{
    QByteArray utf8 = text.toUtf8();
    Secret secret = fromBytes(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    // Wipes the temporary UTF-8 copy; the returned secret holds the only copy this function made.
    sodium_memzero(utf8.data(), static_cast<size_t>(utf8.size()));
    return secret;
}

void Secret::setSize(std::size_t size)
{
    // Clamped to the capacity: with capacity 64, setSize(100) gives 64, and setSize(10) wipes the
    // 54 bytes from offset 10.
    if (size > m_capacity)
        size = m_capacity;
    if (m_data && size < m_capacity)
        sodium_memzero(m_data + size, m_capacity - size);
    m_size = size;
}

bool Secret::equals(const Secret& other) const
{
    // The sizes are compared first and may differ quickly; only the bytes of equal-sized secrets
    // are compared in constant time. Two empty secrets are equal without reading their pointers.
    if (m_size != other.m_size)
        return false;
    return m_size == 0 || sodium_memcmp(m_data, other.m_data, m_size) == 0;
}

} // namespace korvane::store
