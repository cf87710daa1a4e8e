/*
 * Checks that a report run on a project carries that project's logo, both as an image and as a
 * data URL the filled-in HTML embeds. Each test builds one template whose body shows an image tag
 * when the run has a logo and the word "none" when it has not, runs it with ReportRunner against a
 * project path, and decodes the URL back to compare a pixel's colour. A default picture file,
 * written once for the whole test case, is given to every run through the runner's options.
 * Projects are created and given logos through the fixture, whose session is released before the
 * runs.
 */
#include "DatabasePassword.h"
#include "ProjectDatabase.h"
#include "ProjectLogo.h"
#include "ReportRunner.h"
#include "ReportTemplate.h"
#include "SqliteHandles.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>

using namespace korvane;
using namespace korvane::reports;

namespace
{

// A 6×4 picture of one colour, encoded in the given format; it is empty when the buffer cannot
// open or Qt cannot write the format, which the logo test uses to skip that format.
QByteArray pictureOf(const QColor& colour, const char* format)
{
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, format))
        return {};
    return bytes;
}

// The picture a report's logoUrl embeds.
QImage embedded(const QString& url)
{
    // Everything after the first comma of a data URL is its base64 payload; a URL without a comma,
    // or bytes Qt cannot decode, give a null image, on which the pixel checks then fail.
    const int comma = url.indexOf(QLatin1Char(','));
    return comma < 0 ? QImage() : QImage::fromData(QByteArray::fromBase64(url.mid(comma + 1).toLatin1()));
}

} // namespace

// Every report shows the logo of the project it is run on, read from the run's own copy of the
// project; the program's default picture stands in for a project without one.
class TestProjectLogo : public QObject
{
    Q_OBJECT

    test::ProjectFixture fx;
    // Path of the default logo written in initTestCase: blue PNG bytes, though the file is named
    // .gif.
    QString m_default;

    std::optional<ReportOutput> report(const QString& project, const QString& logoPath)
    {
        ReportError error;
        // The body's two sections make the output tell which branch ran: with a logo the HTML is
        // exactly the image tag around logoUrl, without one it is "none".
        const auto t = ReportTemplate::parse(QStringLiteral("/somewhere/bin/t.cat"),
                                             "[report]\ntitle = T\n\n[body]\n{{#logo}}<img src=\"{{logo}}\">{{/logo}}"
                                             "{{^logo}}none{{/logo}}",
                                             &error);
        if (!t)
            return std::nullopt;
        ReportRunner::Options options;
        options.logoPath = logoPath;
        auto out = ReportRunner::run(*t, project, store::DatabasePassword::current(), options, &error);
        // A failed run is logged with the runner's message and returned empty, so the caller's
        // QVERIFY(out) fails with the reason beside it.
        if (!out)
            qWarning("%s", qPrintable(error.message()));
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::initTestEnvironment();
        m_default = fx.path(QStringLiteral("logo.gif"));
        QFile file(m_default);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray blue = pictureOf(Qt::blue, "PNG");
        QCOMPARE(file.write(blue), blue.size());
    }

    void eachProjectPrintsItsOwnLogo_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("png") << QByteArray("PNG");
        QTest::newRow("gif") << QByteArray("GIF");
    }
    void eachProjectPrintsItsOwnLogo()
    {
        QFETCH(QByteArray, format);
        // The same picture helper writes the project's logo, so a format this Qt cannot encode
        // leaves nothing to test.
        if (pictureOf(Qt::red, format.constData()).isEmpty())
            QSKIP("this Qt cannot write the picture format");
        const QList<std::pair<QString, QColor>> projects
            = { { QStringLiteral("red.qrm"), QColor(Qt::red) }, { QStringLiteral("green.qrm"), QColor(Qt::green) } };
        for (const auto& [name, colour] : projects) {
            fx.newProject(name);
            store::StoreError error;
            QVERIFY2(store::ProjectLogo::write(fx.db(), pictureOf(colour, format.constData()), &error),
                     qPrintable(error.message));
        }
        // Released after both projects have their logos, so the runs below read the files on disk
        // at the given paths.
        fx.session().release();
        for (const auto& [name, colour] : projects) {
            const auto out = report(fx.path(name), m_default);
            QVERIFY(out);
            // The URL's media type follows the stored format, lowercased: "PNG" gives
            // "data:image/png;base64,".
            QVERIFY(out->logoUrl.startsWith(QStringLiteral("data:image/%1;base64,").arg(format.toLower())));
            QCOMPARE(out->html, QStringLiteral("<img src=\"%1\">").arg(out->logoUrl));
            // Pixel (1, 1) lies inside the 6×4 picture; each project must show its own colour, red
            // or green, not the other's nor the blue default.
            QCOMPARE(out->logo.pixelColor(1, 1), colour);
            QCOMPARE(embedded(out->logoUrl).pixelColor(1, 1), colour);
        }
    }

    // A project of the oldest schema has no logo of its own: the default is printed, and without a
    // default no logo at all.
    void anOlderProjectShowsTheDefault()
    {
        const QString path = test::copyFixture(QStringLiteral("schema1.qrm"), fx.dir.path());
        QVERIFY(!path.isEmpty());
        auto out = report(path, m_default);
        QVERIFY(out);
        QCOMPARE(out->logo.pixelColor(1, 1), QColor(Qt::blue));
        QCOMPARE(embedded(out->logoUrl).pixelColor(1, 1), QColor(Qt::blue));
        // A default path that does not exist leaves the run with no logo at all: a null image, and
        // the body's "none" branch.
        out = report(path, fx.path(QStringLiteral("no such logo.gif")));
        QVERIFY(out);
        QVERIFY(out->logo.isNull());
        QCOMPARE(out->html, QStringLiteral("none"));
    }

    // The logo is kept in the project file itself: it survives the file being read back alone.
    void theLogoIsKeptInTheFile()
    {
        const QString path = fx.newProject(QStringLiteral("kept.qrm"));
        const QByteArray picture = pictureOf(Qt::yellow, "PNG");
        store::StoreError error;
        QByteArray read;
        // A new project reads back successfully with empty bytes: no logo is not an error.
        QVERIFY(store::ProjectLogo::read(fx.db()->handle(), &read, &error));
        QVERIFY(read.isEmpty());
        QVERIFY2(store::ProjectLogo::write(fx.db(), picture, &error), qPrintable(error.message));
        QVERIFY2(store::ProjectLogo::write(fx.db(), picture, &error), qPrintable(error.message)); // replaced, not added
        fx.session().release();
        // readBack opens the file afresh, apart from the fixture's session, so the logo must have
        // been written into the file.
        auto back = test::readBack(path);
        QVERIFY(back);
        QVERIFY(store::ProjectLogo::read(back->handle(), &read, &error));
        QCOMPARE(read, picture);
        sqlite3_stmt* raw = nullptr;
        // The logo is kept as a korvane_meta row with key 'logo'; after two writes there must be
        // exactly one such row.
        QCOMPARE(sqlite3_prepare_v2(back->handle(), "SELECT count(*) FROM korvane_meta WHERE key = 'logo'", -1, &raw,
                                    nullptr),
                 SQLITE_OK);
        const store::StatementHandle count(raw);
        QCOMPARE(sqlite3_step(raw), SQLITE_ROW);
        QCOMPARE(sqlite3_column_int(raw, 0), 1);
    }
};

QTEST_MAIN(TestProjectLogo)
#include "TestProjectLogo.moc"
