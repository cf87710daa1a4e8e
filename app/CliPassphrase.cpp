/*
 * Finds the secret that opens a project file for korvane-cli. takePassphraseOptions runs first
 * over the arguments: it removes --passphrase-fd and refuses any option that looks like it carries
 * a secret. secretFor then reads the file's passphrase flag. With no passphrase it gives the
 * database password; otherwise passphraseFor tries the descriptor, then KORVANE_PASSPHRASE, then
 * the terminal. askOnTerminal turns echo off and installs handlers that restore the terminal from
 * the file-wide savedTerminal before a signal ends the program, and readLine does the reading for
 * both descriptor and terminal.
 */
#include "CliPassphrase.h"

#include "DatabasePassword.h"
#include "ProjectDatabase.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <termios.h>
#include <unistd.h>

namespace korvane::cli
{

namespace
{

// Long enough for any passphrase a person types or a vault hands over.
constexpr std::size_t MaxPassphraseBytes = 1024;
const char* const EnvironmentName = "KORVANE_PASSPHRASE";

QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// One line from fd into secret, without its line end; EOF ends it too.
bool readLine(int fd, store::Secret* secret, QString* problem)
{
    // Reading one byte at a time means nothing past the line end is taken from fd, so further
    // input on the same descriptor is left after the newline.
    store::Secret line = store::Secret::withCapacity(MaxPassphraseBytes);
    if (!line.isValid()) {
        *problem = QStringLiteral("there is not enough memory to hold the passphrase");
        return false;
    }
    std::size_t done = 0;
    for (;;) {
        // Checked before each read, so the newline also needs a slot: with a capacity of 1024, a
        // 1023-byte line fits, while a 1024-byte line fails here instead of being cut short.
        if (done == line.capacity()) {
            *problem = QStringLiteral("the passphrase is longer than %1 bytes").arg(MaxPassphraseBytes);
            return false;
        }
        const ssize_t n = ::read(fd, line.data() + done, 1);
        // A signal whose handler returns interrupts read without losing input, so the read is
        // simply retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *problem = QStringLiteral("the passphrase cannot be read from descriptor %1: %2")
                           .arg(fd)
                           .arg(systemError(errno));
            return false;
        }
        // On EOF the line ends with what was read so far; a newline byte lands in slot done but is
        // not counted.
        if (n == 0 || line.data()[done] == '\n')
            break;
        ++done;
    }
    // Drops one trailing carriage return, so CRLF-ended input gives the same passphrase as
    // LF-ended input.
    if (done > 0 && line.data()[done - 1] == '\r')
        --done;
    // Only a successful read replaces *secret; on every failure above it is left as it was.
    line.setSize(done);
    *secret = std::move(line);
    return true;
}

// The terminal's settings while echo is off, put back by a signal that ends the program meanwhile
// (Ctrl+C): the shell is not left without echo.
termios savedTerminal{};

// Restores the saved settings, resets the signal to its default action and raises it again, so the
// program still ends as that signal would have ended it. It reads a file-wide copy because a
// handler cannot reach askOnTerminal's locals.
extern "C" void restoreTerminalAndDie(int signal)
{
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Asks on the terminal of stdin with echo off, the prompt on stderr.
bool askOnTerminal(const QString& path, store::Secret* secret, QString* problem)
{
    termios saved{};
    if (::tcgetattr(STDIN_FILENO, &saved) != 0) {
        *problem = QStringLiteral("the terminal cannot be set to hide the passphrase: %1").arg(systemError(errno));
        return false;
    }
    // Set before any handler is installed, so a signal arriving right after installation already
    // finds the settings to put back.
    savedTerminal = saved;
    const int endings[] = { SIGINT, SIGTERM, SIGHUP, SIGQUIT };
    struct sigaction restore {
    };
    restore.sa_handler = restoreTerminalAndDie;
    sigemptyset(&restore.sa_mask);
    // A handler that cannot be set only means a signal meanwhile leaves echo off, as without one.
    struct sigaction before[std::size(endings)] = {};
    bool installed[std::size(endings)] = {};
    for (std::size_t i = 0; i < std::size(endings); ++i)
        installed[i] = ::sigaction(endings[i], &restore, &before[i]) == 0;
    // Puts back the earlier handlers on every return, including the failures below, and only for
    // the signals whose handler was installed.
    const auto putBack = qScopeGuard([&] {
        for (std::size_t i = 0; i < std::size(endings); ++i)
            if (installed[i])
                ::sigaction(endings[i], &before[i], nullptr);
    });
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // The newline is still echoed, so output after the hidden input starts on a fresh line.
    quiet.c_lflag |= ECHONL;
    // TCSAFLUSH discards input typed ahead before the prompt, so it is not read as part of the
    // passphrase.
    if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) {
        *problem = QStringLiteral("the terminal cannot be set to hide the passphrase: %1").arg(systemError(errno));
        return false;
    }
    std::fprintf(stderr, "Passphrase for %s: ", qPrintable(path));
    std::fflush(stderr);
    const bool read = readLine(STDIN_FILENO, secret, problem);
    // The terminal is restored even when reading failed. A restore failure replaces the problem
    // only after a good read, so a read error's message is kept.
    if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved) != 0 && read) {
        *problem
            = QStringLiteral("the terminal could not be set back to show what is typed: %1").arg(systemError(errno));
        return false;
    }
    return read;
}

bool passphraseFor(const QString& path, const PassphraseSource& source, store::Secret* secret, QString* problem)
{
    // A descriptor given on the command line takes precedence over the environment, and both take
    // precedence over asking.
    if (source.fd >= 0) {
        if (!readLine(source.fd, secret, problem))
            return false;
    } else if (const char* value = std::getenv(EnvironmentName)) {
        *secret = store::Secret::fromBytes(value, std::strlen(value));
        if (!secret->isValid()) {
            *problem = QStringLiteral("there is not enough memory to hold the passphrase");
            return false;
        }
    } else if (::isatty(STDIN_FILENO)) {
        if (!askOnTerminal(path, secret, problem))
            return false;
    } else {
        *problem = QStringLiteral("the project has a passphrase and none was given (use --passphrase-fd N or %1, "
                                  "or run from a terminal to be asked)")
                       .arg(QLatin1String(EnvironmentName));
        return false;
    }
    // Applies to all three sources: an empty KORVANE_PASSPHRASE or a blank line both end here.
    if (secret->isEmpty()) {
        *problem = QStringLiteral("the passphrase given is empty");
        return false;
    }
    return true;
}

} // namespace

bool takePassphraseOptions(QStringList* args, PassphraseSource* source, QString* problem)
{
    // Any spelling of an option that would carry the secret itself.
    static const QRegularExpression carriesSecret(QStringLiteral("^--?(pass|pw|secret|key)"),
                                                  QRegularExpression::CaseInsensitiveOption);
    // Starts after the program name. A removed option does not advance i, because the next
    // argument has moved into its place.
    for (qsizetype i = 1; i < args->size();) {
        const QString arg = args->at(i);
        QString number;
        // The exact forms are tested before carriesSecret, which "--passphrase-fd" itself would
        // match.
        if (arg == QLatin1String("--passphrase-fd")) {
            if (i + 1 >= args->size()) {
                *problem = QStringLiteral("--passphrase-fd needs the number of a descriptor");
                return false;
            }
            number = args->at(i + 1);
            args->remove(i, 2);
        } else if (arg.startsWith(QLatin1String("--passphrase-fd="))) {
            // Skips the 16 characters of "--passphrase-fd=".
            number = arg.mid(16);
            args->remove(i);
        } else if (carriesSecret.match(arg).hasMatch()) {
            *problem = QStringLiteral("%1: a passphrase is never given as an argument, which every process can "
                                      "read; give it on a descriptor (--passphrase-fd N) or in %2")
                           .arg(arg.section(QLatin1Char('='), 0, 0), QLatin1String(EnvironmentName));
            return false;
        } else {
            ++i;
            continue;
        }
        bool ok = false;
        const int fd = number.toInt(&ok);
        // Assumes source->fd starts at -1, so a second --passphrase-fd is refused, as are "abc"
        // and "-3".
        if (!ok || fd < 0 || source->fd >= 0) {
            *problem = QStringLiteral("--passphrase-fd needs the number of a descriptor, once");
            return false;
        }
        source->fd = fd;
    }
    return true;
}

// Only a file whose header says it has a passphrase reaches passphraseFor; any other file gets
// DatabasePassword::current().
bool secretFor(const QString& path, const PassphraseSource& source, store::Secret* secret, QString* problem)
{
    bool passphrase = false;
    store::StoreError error;
    if (!store::ProjectDatabase::readPassphraseFlag(path, &passphrase, &error)) {
        *problem = error.message;
        return false;
    }
    if (passphrase)
        return passphraseFor(path, source, secret, problem);
    *secret = store::Secret::fromText(store::DatabasePassword::current());
    if (!secret->isValid()) {
        *problem = QStringLiteral("there is not enough memory to hold the database password");
        return false;
    }
    return true;
}

} // namespace korvane::cli
