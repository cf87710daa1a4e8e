#pragma once

#include <QString>
#include <cstddef>

namespace korvane::store
{

// True once libsodium is started; every use of guarded memory and of the ciphers asks first.
bool sodiumReady();

// Bytes that must not outlive their use, such as a passphrase or the database password as UTF-8:
// held in libsodium's guarded memory (sodium_malloc: locked in RAM where the system allows it,
// between guard pages) and wiped when freed. Never converted back to a QString, logged or shown.
// A secret whose memory could not be had is not valid; an empty one is valid and holds no bytes.
class Secret
{
public:
    Secret() = default;
    ~Secret();
    Secret(Secret&& other) noexcept;
    Secret& operator=(Secret&& other) noexcept;
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;

    // The UTF-8 bytes of text. The conversion's temporary copy is wiped; text itself is the
    // caller's to clear.
    static Secret fromText(const QString& text);
    static Secret fromBytes(const void* data, std::size_t size);
    // Room for up to capacity bytes, to be filled in place (from a terminal or a descriptor), and
    // empty until setSize() says how many were filled.
    static Secret withCapacity(std::size_t capacity);

    bool isValid() const { return !m_failed; }
    bool isEmpty() const { return m_size == 0; }
    std::size_t size() const { return m_size; }
    std::size_t capacity() const { return m_capacity; }
    const unsigned char* data() const { return m_data; }
    unsigned char* data() { return m_data; }
    // Sets how many of the bytes count (at most the capacity); the rest are wiped.
    void setSize(std::size_t size);

    // Compared in time that does not depend on where the bytes differ.
    bool equals(const Secret& other) const;

private:
    void release();

    unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
    bool m_failed = false;
};

} // namespace korvane::store
