#pragma once

#include "Secret.h"

#include <QString>
#include <QStringList>

namespace korvane::cli
{

// Where korvane-cli takes a project's passphrase from. Never from its arguments: every process on
// the machine can read those.
struct PassphraseSource {
    int fd = -1; // --passphrase-fd N; -1 when not given
};

// Takes "--passphrase-fd N" (or "--passphrase-fd=N") out of args. False, with problem set, when the
// arguments are refused: an option that would carry a passphrase or password itself
// ("--passphrase X", "--password=X"), or a descriptor that is not a number.
bool takePassphraseOptions(QStringList* args, PassphraseSource* source, QString* problem);

// The secret that opens the project file at path, the one place every command gets it from. For a
// file whose header says it has a passphrase: read from --passphrase-fd when given, else from the
// environment variable KORVANE_PASSPHRASE, else asked for on the terminal without echo when stdin
// is one. For any other file: the database password. False, with problem set (one line, without
// the path), when the file cannot be read or no passphrase can be had.
bool secretFor(const QString& path, const PassphraseSource& source, store::Secret* secret, QString* problem);

} // namespace korvane::cli
