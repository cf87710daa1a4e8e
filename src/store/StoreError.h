#pragma once

#include <QString>

namespace korvane::store
{

// Error numbers of the record-set model. Callers test 70, 3022 and 3024 by number; the rest are
// reported with their message.
enum ErrorCode : int {
    NoError = 0,
    FileInUse = 70, // the file is the project open now, or another Korvane holds it
    UpdateWithoutEdit = 3020, // Update without AddNew or Edit
    NoCurrentRecord = 3021,
    DuplicateKey = 3022,
    FileNotFound = 3024,
    NotAProject = 3343, // not a project file, or not a project database inside
    WrongPassword = 3031,
    LockedElsewhere = 3045, // another Korvane process holds the project
    DamagedFile = 3049, // truncated or altered
    ReadOnlyFile = 3051,
    FieldNotUpdatable = 3164,
    ObjectInvalid = 3420, // the record set's database is gone (another project was opened)
    RecordDeleted = 3167,
    DataTypeConversion = 3421,
    IoError = 3043,
    InvalidSelection = 3078, // table or column unknown, or a selection the store does not accept
    DatabaseError = 3000, // anything else SQLite reports
    NewerSchema = 3600, // a project of a schema version newer than this program reads
};

struct StoreError {
    int code = NoError;
    QString message;

    explicit operator bool() const { return code != NoError; }
    void set(int c, const QString& m)
    {
        code = c;
        message = m;
    }
    void clear()
    {
        code = NoError;
        message.clear();
    }
};

inline void setError(StoreError* error, int code, const QString& message)
{
    if (error)
        error->set(code, message);
}

} // namespace korvane::store
