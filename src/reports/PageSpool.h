#pragma once

#include "Secret.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

class QTemporaryFile;

namespace korvane::reports
{

// The laid-out pages of a report, each as one record, kept while the report is shown or written.
// A long report's pages would otherwise hold all its laid-out text at once: past a limit the records
// go to a temporary file, sealed with a key that only this spool holds, so that what a report says
// of the organisation is never on disk readable. Used by one thread.
class PageSpool
{
public:
    // How many bytes of records a spool keeps in memory before it writes the rest to its file.
    static qsizetype memoryLimit();
    static void setMemoryLimit(qsizetype bytes);

    PageSpool();
    ~PageSpool();
    PageSpool(const PageSpool&) = delete;
    PageSpool& operator=(const PageSpool&) = delete;

    // Keeps record; returns its number. A record the file cannot take stays in memory.
    qsizetype add(const QByteArray& record);
    // Record number, as it was added; empty when it cannot be read back (see error()).
    QByteArray at(qsizetype number) const;
    // Why a record could not be read back; empty while every one could.
    const QString& error() const { return m_error; }

private:
    struct Entry {
        QByteArray data; // in memory
        qint64 offset = -1; // in the file: where, and how many bytes sealed
        qint64 size = 0;
    };
    bool openFile();

    std::vector<Entry> m_entries;
    qsizetype m_inMemory = 0;
    std::unique_ptr<QTemporaryFile> m_file;
    qint64 m_fileEnd = 0;
    bool m_fileFailed = false; // it takes no more records
    store::Secret m_key;
    mutable QString m_error;
};

// Writes a record: values as their bytes, in this machine's order (a record is read back by the
// process that wrote it).
class RecordWriter
{
public:
    template <typename T> void put(const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        m_bytes.append(reinterpret_cast<const char*>(&value), sizeof(T));
    }
    template <typename T> void putArray(const std::vector<T>& values)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        put(quint64(values.size()));
        m_bytes.append(reinterpret_cast<const char*>(values.data()), qsizetype(values.size() * sizeof(T)));
    }
    void putString(const QString& text)
    {
        put(quint64(text.size()));
        m_bytes.append(reinterpret_cast<const char*>(text.constData()), text.size() * qsizetype(sizeof(QChar)));
    }
    void append(const RecordWriter& other) { m_bytes.append(other.m_bytes); }
    const QByteArray& bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// Reads what RecordWriter wrote. A read past the end gives zeros and makes the reader failed.
class RecordReader
{
public:
    explicit RecordReader(const QByteArray& bytes) : m_bytes(bytes) { }
    template <typename T> T get()
    {
        static_assert(std::is_trivially_copyable_v<T>);
        T value{};
        if (take(sizeof(T)))
            std::memcpy(&value, m_bytes.constData() + m_at - qsizetype(sizeof(T)), sizeof(T));
        return value;
    }
    template <typename T> std::vector<T> getArray()
    {
        static_assert(std::is_trivially_copyable_v<T>);
        const quint64 count = get<quint64>();
        std::vector<T> values;
        if (count > quint64(m_bytes.size()) / sizeof(T) || !take(qsizetype(count * sizeof(T))))
            return fail(), values;
        values.resize(count);
        if (count > 0)
            std::memcpy(values.data(), m_bytes.constData() + m_at - qsizetype(count * sizeof(T)), count * sizeof(T));
        return values;
    }
    QString getString()
    {
        const quint64 count = get<quint64>();
        if (count > quint64(m_bytes.size()) / sizeof(QChar) || !take(qsizetype(count * sizeof(QChar))))
            return fail(), QString();
        return QString(reinterpret_cast<const QChar*>(m_bytes.constData() + m_at - qsizetype(count * sizeof(QChar))),
                       qsizetype(count));
    }
    bool failed() const { return m_failed; }
    void fail() { m_failed = true; }

private:
    bool take(qsizetype size)
    {
        if (m_failed || size > m_bytes.size() - m_at)
            return fail(), false;
        m_at += size;
        return true;
    }

    const QByteArray& m_bytes;
    qsizetype m_at = 0;
    bool m_failed = false;
};

} // namespace korvane::reports
