// korvane-cli: checks a project file, or writes a plain SQLite copy of it for inspection.
#include "AtomicFile.h"
#include "DatabasePassword.h"
#include "ProjectDatabase.h"
#include "ProjectSchema.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

using namespace korvane::store;

namespace {

// A project of the largest size the store accepts is checked in well under this.
constexpr int IntegrityCheckTimeLimitMs = 120 * 1000;

int failWith(const QString& reason)
{
    // One line, whatever the reason holds.
    QString line = reason;
    line.replace(QLatin1Char('\n'), QLatin1String("; "));
    std::fprintf(stderr, "korvane-cli: %s\n", qPrintable(line));
    return 1;
}

int usage()
{
    std::fprintf(stderr, "usage: korvane-cli check FILE\n       korvane-cli export-sqlite FILE OUT\n");
    return 2;
}

QString singleValue(sqlite3* db, const char* sql)
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
        return {};
    StatementHandle stmt(raw);
    if (sqlite3_step(raw) != SQLITE_ROW)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Korvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvane"));
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return usage();
    const QString command = args.at(1);
    const QString file = args.at(2);
    if (!((command == QLatin1String("check") && args.size() == 3)
          || (command == QLatin1String("export-sqlite") && args.size() == 4)))
        return usage();

    QByteArray image;
    StoreError error;
    if (!ProjectDatabase::readImage(file, DatabasePassword::current(), &image, &error))
        return failWith(QStringLiteral("%1: %2").arg(file, error.message));
    auto db = ProjectDatabase::fromImage(image, &error);
    if (!db)
        return failWith(QStringLiteral("%1: %2").arg(file, error.message));

    if (command == QLatin1String("check")) {
        QString problem;
        if (!db->integrityCheck(IntegrityCheckTimeLimitMs, &problem))
            return failWith(QStringLiteral("%1: the database fails its integrity check: %2").arg(file, problem));
        const QString edition = singleValue(db->handle(), "SELECT value FROM korvane_meta WHERE key='edition'");
        std::printf("%s: ok%s\n", qPrintable(file),
                    edition.isEmpty() ? "" : qPrintable(QStringLiteral(" (catalogue %1)").arg(edition)));
        for (const QString& table : ProjectSchema::tableNames()) {
            const QString count = singleValue(db->handle(),
                                              QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table).toUtf8());
            std::printf("%-14s %s\n", qPrintable(table), qPrintable(count));
        }
        return 0;
    }

    const QString out = args.at(3);
    if (QFileInfo(out).absoluteFilePath() == QFileInfo(file).absoluteFilePath())
        return failWith(QStringLiteral("the copy must not replace the project file itself"));
    std::fprintf(stderr, "korvane-cli: note: %s will NOT be encrypted; anyone who can read it can read the project.\n",
                 qPrintable(out));
    if (!AtomicFile::write(out, image, &error))
        return failWith(QStringLiteral("%1: %2").arg(out, error.message));
    return 0;
}
