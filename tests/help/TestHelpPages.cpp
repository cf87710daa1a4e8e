/*
 * Tests the installed user guide: its internal links and pictures lead to files of the guide and
 * to anchors those pages define, each window's help target exists, and each screenshot looks like
 * a real grab of a window. Guide reads every top-level .html page of one folder into a map keyed
 * by file name. breaks scans the a, img and link tags with regular expressions and hands each
 * local href or src to problemOf, which checks it against the guide's canonical root and, for an
 * anchor, against the names and ids the target page defines. The data-driven test first runs that
 * same check on a small two-page guide in a temporary folder, one element per row, so the check is
 * proven before it judges the installed guide.
 */
#include "HelpTopics.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace korvane;

namespace
{

// The user guide as the help viewer finds it: its pages read once, with the anchors each defines.
class Guide
{
public:
    // canonicalPath resolves links and "..", so the root can be compared with each target's
    // canonicalFilePath in problemOf.
    explicit Guide(const QString& folder) : m_root(QDir(folder).canonicalPath())
    {
        // Only top-level .html files count as pages; one that cannot be opened is left out, and an
        // anchor into it is then reported as being in a file that is not a page.
        const QStringList pages = QDir(folder).entryList({ QStringLiteral("*.html") }, QDir::Files, QDir::Name);
        for (const QString& page : pages) {
            QFile file(QDir(folder).filePath(page));
            if (file.open(QIODevice::ReadOnly))
                m_pages.insert(page, QString::fromUtf8(file.readAll()));
        }
    }

    // Comes in QHash order, which is not sorted.
    QStringList pages() const { return m_pages.keys(); }

    // Every link and picture of every page that leads nowhere, one line each: a page or picture that is
    // not a file of the guide, or an anchor the page does not define.
    QStringList breaks() const
    {
        // Only the opening tag is matched, and attributes are read from it alone; the \b keeps
        // tags such as "<abbr" from passing as "<a".
        static const QRegularExpression tag(QStringLiteral("<(a|img|link)\\b[^>]*>"),
                                            QRegularExpression::CaseInsensitiveOption);
        QStringList found;
        for (auto page = m_pages.cbegin(); page != m_pages.cend(); ++page) {
            for (auto it = tag.globalMatch(page.value()); it.hasNext();) {
                const QString element = it.next().captured(0);
                // Both attributes are tried on each tag, and every line reported names the
                // attribute it came from.
                for (const char* name : { "href", "src" }) {
                    const QString target = attribute(element, QLatin1String(name));
                    // A null target means the tag lacks the attribute; a target with a scheme,
                    // such as "https:", is not checked.
                    if (target.isNull() || isExternal(target))
                        continue;
                    const QString problem = problemOf(page.key(), target);
                    if (!problem.isEmpty())
                        found << QStringLiteral("%1: %2=\"%3\": %4")
                                     .arg(page.key(), QLatin1String(name), target, problem);
                }
            }
        }
        return found;
    }

    // Why a page-relative target ("page.html#anchor", "images/x.png", "#anchor") leads nowhere; empty
    // when it leads somewhere.
    QString problemOf(const QString& fromPage, const QString& target) const
    {
        // For example "b.html#there" gives path "b.html" and anchor "there", while "#here" gives
        // an empty path and so the linking page itself.
        const qsizetype hash = target.indexOf(QLatin1Char('#'));
        const QString path = hash < 0 ? target : target.left(hash);
        const QString anchor = hash < 0 ? QString() : target.mid(hash + 1);
        const QString page = path.isEmpty() ? fromPage : path;
        // Targets resolve against the guide's root rather than the linking page's folder; as pages
        // are only top-level files, both are the same place.
        const QFileInfo file(QDir(m_root).filePath(page));
        if (!file.isFile())
            return QStringLiteral("no such file");
        // Everything the guide shows lies in its own folder, as installed.
        if (!file.canonicalFilePath().startsWith(m_root + QLatin1Char('/')))
            return QStringLiteral("outside the guide's folder");
        if (anchor.isEmpty())
            return {};
        // cleanPath turns "./b.html" into "b.html" so that it matches the map's keys, which are
        // bare file names.
        const auto text = m_pages.constFind(QDir::cleanPath(page));
        if (text == m_pages.cend())
            return QStringLiteral("an anchor in a file that is not a page");
        if (!anchorsOf(*text).contains(anchor))
            return QStringLiteral("no anchor \"%1\" in %2").arg(anchor, page);
        return {};
    }

private:
    static QString attribute(const QString& element, const QLatin1String& name)
    {
        // Built on each call because the name is part of the pattern; only double- or
        // single-quoted values match, so an unquoted value is treated as absent.
        const QRegularExpression quoted(QStringLiteral("\\b%1\\s*=\\s*(\"([^\"]*)\"|'([^']*)')").arg(name),
                                        QRegularExpression::CaseInsensitiveOption);
        const auto match = quoted.match(element);
        if (!match.hasMatch())
            return {};
        // capturedStart is -1 for a group that took no part, which tells the two quote forms apart
        // even when the double-quoted value is empty: "src='images/q.png'" fills group 3.
        return match.capturedStart(2) >= 0 ? match.captured(2) : match.captured(3);
    }

    static bool isExternal(const QString& target)
    {
        // Any URI scheme counts, such as "https:" or "mailto:"; "images/x.png" has no colon and so
        // is a file of the guide.
        static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
        return scheme.match(target).hasMatch();
    }

    static QSet<QString> anchorsOf(const QString& text)
    {
        // Anchors come from <a name> and from any element's id, and only double-quoted values are
        // seen.
        static const QRegularExpression named(QStringLiteral("<a\\b[^>]*\\bname\\s*=\\s*\"([^\"]+)\""),
                                              QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression ids(QStringLiteral("<[A-Za-z][^>]*\\bid\\s*=\\s*\"([^\"]+)\""),
                                            QRegularExpression::CaseInsensitiveOption);
        QSet<QString> anchors;
        for (const QRegularExpression* re : { &named, &ids })
            for (auto it = re->globalMatch(text); it.hasNext();)
                anchors.insert(it.next().captured(1));
        return anchors;
    }

    QString m_root;
    QHash<QString, QString> m_pages;
};

QString helpFolder()
{
    return QDir(test::programDir()).filePath(QStringLiteral("help"));
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // Parent folders such as "images" are made first, as the pictures of the test guide need them.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed check here returns from writeFile only; the test then finds the file missing in its
    // comparison.
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestHelpPages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        test::initTestEnvironment();
        // The start page must be a file of the installed help folder, or the suite's other tests
        // check nothing of use.
        QVERIFY2(QFileInfo(QDir(helpFolder()).filePath(help::HelpTopics::startPage())).isFile(),
                 qPrintable(helpFolder()));
    }

    // The check itself, on a guide of two pages: it finds each kind of break and passes a sound link.
    void theCheckFindsEachBreak_data()
    {
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<QString>("expected"); // the break found; empty for none

        // a.html defines "here" by <a name>; b.html defines "there" by <a name> and "also" by id,
        // so these rows each show one way of resolving.
        QTest::newRow("page") << QByteArray("<a href=\"b.html\">") << QString();
        QTest::newRow("page and anchor") << QByteArray("<a href=\"b.html#there\">") << QString();
        QTest::newRow("anchor by id") << QByteArray("<a href=\"b.html#also\">") << QString();
        QTest::newRow("anchor here") << QByteArray("<a href=\"#here\">") << QString();
        QTest::newRow("picture") << QByteArray("<img src=\"images/p.png\">") << QString();
        QTest::newRow("stylesheet") << QByteArray("<link rel=\"stylesheet\" href=\"s.css\">") << QString();
        QTest::newRow("web address") << QByteArray("<a href=\"https://example.org/x.html\">") << QString();
        QTest::newRow("missing page") << QByteArray("<a href=\"c.html\">")
                                      << QStringLiteral("a.html: href=\"c.html\": no such file");
        QTest::newRow("missing anchor") << QByteArray("<a href=\"b.html#nowhere\">")
                                        << QStringLiteral(
                                               "a.html: href=\"b.html#nowhere\": no anchor \"nowhere\" in b.html");
        QTest::newRow("missing anchor here")
            << QByteArray("<a href=\"#there\">")
            << QStringLiteral("a.html: href=\"#there\": no anchor \"there\" in a.html");
        QTest::newRow("missing picture") << QByteArray("<img alt=\"x\" src='images/q.png'>")
                                         << QStringLiteral("a.html: src=\"images/q.png\": no such file");
        // outside.png exists one folder above the guide, so the file check passes and the
        // containment check is what reports it.
        QTest::newRow("outside the guide")
            << QByteArray("<img src=\"../outside.png\">")
            << QStringLiteral("a.html: src=\"../outside.png\": outside the guide's folder");
    }
    void theCheckFindsEachBreak()
    {
        QFETCH(QByteArray, element);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString guide = dir.filePath(QStringLiteral("help"));
        writeFile(dir.filePath(QStringLiteral("outside.png")), "x");
        // The row's element is spliced into a.html's body beside its "here" anchor.
        writeFile(guide + QStringLiteral("/a.html"), "<html><body><a name=\"here\"></a>" + element + "</body></html>");
        writeFile(guide + QStringLiteral("/b.html"),
                  "<html><body><h2><a name=\"there\"></a>T</h2><p id=\"also\">x</p></body></html>");
        writeFile(guide + QStringLiteral("/s.css"), "p { }");
        writeFile(guide + QStringLiteral("/images/p.png"), "x");

        // b.html holds no links, so at most the one break of a.html's element is found.
        const QStringList breaks = Guide(guide).breaks();
        QCOMPARE(breaks, expected.isEmpty() ? QStringList() : QStringList{ expected });
    }

    // Every link and picture of the installed guide leads to a file of the guide and, with an anchor,
    // to a place the page defines. All breaks are listed at once.
    void everyLinkOfTheGuideLeadsSomewhere()
    {
        const Guide guide(helpFolder());
        // Page keys are bare file names, so the start page must be a top-level file of the guide.
        QVERIFY(guide.pages().contains(help::HelpTopics::startPage()));
        const QStringList breaks = guide.breaks();
        QVERIFY2(breaks.isEmpty(), qPrintable(QStringLiteral("\n") + breaks.join(QLatin1Char('\n'))));
    }

    // F1 in each window opens its page at its anchor: both are there.
    void everyWindowHasItsPage()
    {
        const Guide guide(helpFolder());
        QStringList missing;
        const QStringList windows = help::HelpTopics::windows();
        QVERIFY(!windows.isEmpty());
        for (const QString& window : windows) {
            const QString target = help::HelpTopics::pageFor(window);
            // Each target is checked as though linked from the start page, so a target of only
            // "#anchor" is looked for in the start page.
            const QString problem = guide.problemOf(help::HelpTopics::startPage(), target);
            if (!problem.isEmpty())
                missing << QStringLiteral("%1 -> %2: %3").arg(window, target, problem);
        }
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("\n") + missing.join(QLatin1Char('\n'))));
    }

    // Each screenshot the build took is a picture of a window: of a window's size, and not of one
    // colour, which is what an empty or unpainted grab gives.
    void everyScreenshotShowsAWindow()
    {
        const QDir images(QDir(helpFolder()).filePath(QStringLiteral("images")));
        const QStringList shots = images.entryList({ QStringLiteral("*.png") }, QDir::Files, QDir::Name);
        QVERIFY2(!shots.isEmpty(), qPrintable(images.path()));
        QStringList wrong;
        for (const QString& shot : shots) {
            const QImage image(images.filePath(shot));
            if (image.isNull()) {
                wrong << QStringLiteral("%1: not a picture").arg(shot);
                continue;
            }
            // Grabs smaller than 200 x 100 or larger than 2000 x 1600 are reported; a 150 x 400
            // picture fails on its width.
            if (image.width() < 200 || image.height() < 100 || image.width() > 2000 || image.height() > 1600) {
                wrong << QStringLiteral("%1: %2 x %3 pixels").arg(shot).arg(image.width()).arg(image.height());
                continue;
            }
            // QRgb includes alpha, so one colour at two opacities counts as two.
            QSet<QRgb> colours;
            // Every third pixel in each direction is sampled, stopping at 16 distinct colours: a
            // 600 x 300 shot gives at most 200 x 100 samples, and a blank one-colour grab gives 1
            // and is reported.
            for (int y = 0; y < image.height() && colours.size() < 16; y += 3)
                for (int x = 0; x < image.width() && colours.size() < 16; x += 3)
                    colours.insert(image.pixel(x, y));
            if (colours.size() < 16)
                wrong << QStringLiteral("%1: only %2 colours").arg(shot).arg(colours.size());
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("\n") + wrong.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestHelpPages)
#include "TestHelpPages.moc"
