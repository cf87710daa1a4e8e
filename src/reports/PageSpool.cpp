/*
 * Keeps a report's byte records in the order they are added, each held either in memory or, once
 * the in-memory total would pass a limit shared by every spool, sealed with libsodium's secretbox
 * and appended to a temporary file. add decides where each record goes and returns its index; at
 * finds that entry, then returns the bytes or reads, opens and returns them, noting any failure in
 * m_error. The file and its key are made only when the first record goes past the limit.
 */
#include "PageSpool.h"

#include <QDir>
#include <QLoggingCategory>
#include <QTemporaryFile>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <sodium.h>

namespace korvane::reports
{

namespace
{

Q_LOGGING_CATEGORY(spooling, "korvane.reports.spool", QtInfoMsg)

// About the pages of a 3,000-row register: a report that size is held as it was, in memory.
std::atomic<qsizetype> limit{ qsizetype(4) << 20 };

// A record's nonce: its number, which no other record sealed with the same key has.
std::array<unsigned char, crypto_secretbox_NONCEBYTES> nonceOf(qsizetype number)
{
    // Zero-filled, then the number's eight bytes are copied in at the start in this machine's
    // order. A spool numbers its records by position and makes its own key, so no nonce repeats
    // under one key.
    std::array<unsigned char, crypto_secretbox_NONCEBYTES> nonce{};
    const quint64 n = quint64(number);
    std::memcpy(nonce.data(), &n, sizeof n);
    return nonce;
}

} // namespace

qsizetype PageSpool::memoryLimit()
{
    // The limit is shared by every spool and is atomic, so one thread may change it while spools
    // in other threads read it.
    return limit.load();
}

void PageSpool::setMemoryLimit(qsizetype bytes)
{
    // A negative limit becomes 0. Then any non-empty record goes to the file, while an empty one
    // stays in memory because 0 > 0 is false.
    limit.store(std::max<qsizetype>(bytes, 0));
}

PageSpool::PageSpool() = default;

PageSpool::~PageSpool() = default;

bool PageSpool::openFile()
{
    if (m_fileFailed)
        return false;
    if (m_file)
        return true;
    // Failure is marked first so that each early return below leaves the spool refusing a file for
    // good, and later calls return false at once without trying again.
    m_fileFailed = true; // until it has a file and a key
    if (!store::sodiumReady()) {
        qCWarning(spooling, "the report's pages stay in memory: the cipher could not be started");
        return false;
    }
    // The key is made fresh for each spool, so only this spool can open what it has written.
    m_key = store::Secret::withCapacity(crypto_secretbox_KEYBYTES);
    if (!m_key.isValid()) {
        qCWarning(spooling, "the report's pages stay in memory: no guarded memory for their key");
        return false;
    }
    m_key.setSize(crypto_secretbox_KEYBYTES);
    crypto_secretbox_keygen(m_key.data());
    auto file
        = std::make_unique<QTemporaryFile>(QDir(QDir::tempPath()).filePath(QStringLiteral("korvane-pages-XXXXXX")));
    if (!file->open()) {
        qCWarning(spooling, "the report's pages stay in memory: %s", qPrintable(file->errorString()));
        return false;
    }
    m_file = std::move(file);
    m_fileFailed = false;
    return true;
}

qsizetype PageSpool::add(const QByteArray& record)
{
    // The number is the record's index, taken before the push, so numbers run 0, 1, 2 with no gaps
    // wherever each record is kept.
    const qsizetype number = qsizetype(m_entries.size());
    Entry entry;
    // Only records kept in memory count towards m_inMemory. With the 4 MiB limit (4,194,304 bytes)
    // and 4,000,000 bytes held, a 300,000-byte record goes to the file. A 100,000-byte record
    // after it stays in memory, because 4,100,000 is under the limit.
    if (m_inMemory + record.size() > memoryLimit() && openFile()) {
        // A sealed record is MACBYTES longer than the plain one, and entry.size records that
        // longer length.
        QByteArray sealed(record.size() + qsizetype(crypto_secretbox_MACBYTES), Qt::Uninitialized);
        const auto nonce = nonceOf(number);
        if (crypto_secretbox_easy(reinterpret_cast<unsigned char*>(sealed.data()),
                                  reinterpret_cast<const unsigned char*>(record.constData()), quint64(record.size()),
                                  nonce.data(), m_key.data())
                == 0
            && m_file->seek(m_fileEnd) && m_file->write(sealed) == sealed.size() && m_file->flush()) {
            entry.offset = m_fileEnd;
            entry.size = sealed.size();
            m_fileEnd += sealed.size();
        } else {
            // A full disk: this record and those after it stay in memory, those before it are still
            // read from the file, and the report goes on.
            qCWarning(spooling, "the report's pages stay in memory: %s", qPrintable(m_file->errorString()));
            m_fileFailed = true;
        }
    }
    // offset is still -1 when the record is under the limit, when no file could be had, or when
    // the write failed; in all three cases the record is kept in memory.
    if (entry.offset < 0) {
        entry.data = record;
        m_inMemory += record.size();
    }
    m_entries.push_back(std::move(entry));
    return number;
}

QByteArray PageSpool::at(qsizetype number) const
{
    if (number < 0 || number >= qsizetype(m_entries.size())) {
        m_error = QStringLiteral("page %1 was never laid out").arg(number + 1);
        return {};
    }
    const Entry& entry = m_entries[std::size_t(number)];
    if (entry.offset < 0)
        return entry.data;
    QByteArray sealed;
    if (m_file && m_file->seek(entry.offset))
        sealed = m_file->read(entry.size);
    // Clamped at 0 so that a short read cannot give a negative size; the size check below then
    // catches it.
    QByteArray record(qMax<qsizetype>(sealed.size() - qsizetype(crypto_secretbox_MACBYTES), 0), Qt::Uninitialized);
    const auto nonce = nonceOf(number);
    if (sealed.size() != entry.size
        || crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(record.data()),
                                      reinterpret_cast<const unsigned char*>(sealed.constData()),
                                      quint64(sealed.size()), nonce.data(), m_key.data())
            != 0) {
        // A read of the full length that still fails to open means the stored bytes differ from
        // those sealed; a short read reports the file's own error.
        const QString why = sealed.size() == entry.size ? QStringLiteral("it was changed") : m_file->errorString();
        m_error = QStringLiteral("the laid-out pages could not be read back from %1: %2")
                      .arg(QDir::toNativeSeparators(m_file->fileName()), why);
        return {};
    }
    return record;
}

} // namespace korvane::reports
