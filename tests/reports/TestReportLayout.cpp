// How a report's body is broken into pages: rows stay whole, headers repeat, headings stay with what
// follows, and every text of the HTML is printed once, in order.
#include "CellText.h"
#include "DatabasePassword.h"
#include "PageSpool.h"
#include "ProjectDatabase.h"
#include "ReportDocument.h"
#include "ReportRunner.h"
#include "ReportTestSupport.h"
#include "SqliteHandles.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextLayout>
#include <numeric>

using namespace korvane;
using namespace korvane::reports;

namespace
{

const PageSetup A4 = PageSetup::forLocale(QLocale(QLocale::French), QPageLayout::Portrait);

ReportOutput outputOf(const QString& html)
{
    ReportOutput output;
    output.title = QStringLiteral("Register");
    output.organisation = QStringLiteral("Acme Ltd");
    output.html = html;
    return output;
}

// The words of a text, as a sequence: what must be the same however it is broken into lines and cells.
QStringList wordsOf(const QString& text)
{
    static const QRegularExpression space(QStringLiteral("[\\s\\x{00A0}\\x{2028}\\x{2029}]+"));
    return text.split(space, Qt::SkipEmptyParts);
}

// A register-like table: a header, then rows whose second cell holds lines tokens R<row>L<line>.
QString tableOfRows(int rows, const std::function<int(int)>& linesOf, const QString& before = {})
{
    QString html = before
        + QStringLiteral("<table width=\"100%\" cellpadding=\"2\" cellspacing=\"0\"><thead><tr>"
                         "<th width=\"15%\">Ref</th><th width=\"85%\">Text</th></tr></thead>");
    for (int r = 0; r < rows; ++r) {
        QStringList lines;
        for (int l = 1; l <= linesOf(r); ++l)
            lines << QStringLiteral("R%1L%2").arg(r).arg(l);
        html += QStringLiteral("<tr><td>Row%1</td><td>%2</td></tr>").arg(r).arg(lines.join(QStringLiteral("<br>")));
    }
    return html + QStringLiteral("</table>");
}

} // namespace

class TestReportLayout : public QObject
{
    Q_OBJECT

    test::ProjectFixture m_fx;

private Q_SLOTS:
    void initTestCase() { test::initTestEnvironment(); }

    // A column is widened to the widest word of its cells, measured a token at a time: each must come
    // out as the layout of the whole text breaks it, on lines of no width. Line breaking looks at
    // what precedes a place: "4.1:" may break after "4." at the start of a line, not after a space.
    void aColumnIsAsWideAsItsWidestWord_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("boldFrom"); // -1: no bold
        QTest::addColumn<int>("boldLength");
        QTest::addColumn<bool>("noWrap");
        QTest::newRow("words") << "Confidentiality or non-disclosure agreements"
                               << "Confidentiality or non-disclosure agreements" << -1 << 0 << false;
        QTest::newRow("reference first") << "4.2:Understanding the needs"
                                         << "4.2:Understanding the needs" << -1 << 0 << false;
        QTest::newRow("reference after a space")
            << "10.1:Continual improvement; 4.1:Understanding the organization"
            << "10.1:Continual improvement; 4.1:Understanding the organization" << -1 << 0 << false;
        QTest::newRow("lines") << "short<br>4.1:Understanding<br>x"
                               << QStringLiteral("short\u20284.1:Understanding\u2028x") << -1 << 0 << false;
        QTest::newRow("marked up") << "<b>7.5</b>&nbsp;&#9650;" << QStringLiteral("7.5\u00a0\u25b2") << 0 << 3 << false;
        QTest::newRow("bold inside a word") << "un<b>break</b>able words"
                                            << "unbreakable words" << 2 << 5 << false;
        // A long word of narrow letters is measured before a short one of wide letters, and a word
        // outside the Latin letters is always measured.
        QTest::newRow("narrow then wide") << "iiiiiiiiiiiiiiiiiiii lllllllllll WWWWWWW"
                                          << "iiiiiiiiiiiiiiiiiiii lllllllllll WWWWWWW" << -1 << 0 << false;
        QTest::newRow("wide sign") << QStringLiteral("abcdefghijklmnopqrstu \uFDFD")
                                   << QStringLiteral("abcdefghijklmnopqrstu \uFDFD") << -1 << 0 << false;
        QTest::newRow("no wrap") << "one line of words<br>two" << QStringLiteral("one line of words\u2028two") << -1
                                 << 0 << true;
    }

    void aColumnIsAsWideAsItsWidestWord()
    {
        QFETCH(QString, html);
        QFETCH(QString, text);
        QFETCH(int, boldFrom);
        QFETCH(int, boldLength);
        QFETCH(bool, noWrap);
        TextStyle style;
        style.noWrap = noWrap;
        QTextLayout whole(text, style.font(), reportLayoutDevice());
        QTextOption option;
        option.setWrapMode(noWrap ? QTextOption::NoWrap : QTextOption::WordWrap);
        option.setUseDesignMetrics(true);
        whole.setTextOption(option);
        if (boldFrom >= 0) {
            QTextCharFormat bold;
            bold.setFontWeight(QFont::Bold);
            whole.setFormats({ { boldFrom, boldLength, bold } });
        }
        qreal widest = 0;
        whole.beginLayout();
        for (QTextLine line = whole.createLine(); line.isValid(); line = whole.createLine()) {
            line.setLineWidth(0);
            widest = std::max(widest, line.naturalTextWidth());
        }
        whole.endLayout();
        QVERIFY(widest > 0);
        CellTextCache cells;
        const qreal first = cells.longestWord(html, style);
        QVERIFY2(std::abs(first - widest) < 0.01, qPrintable(QStringLiteral("%1 for %2").arg(first).arg(widest)));
        // Again, from what the cache remembers of the tokens, within a text that differs.
        QCOMPARE(cells.longestWord(html + QStringLiteral(" a"), style), first);
    }

    // A cell put together from words shaped once is the cell Qt's layout makes: the same lines, at
    // the same heights, and the same glyphs in the same places, painted. Text that Qt breaks
    // elsewhere than after a blank, or that may run right to left, is left to Qt.
    void aCellFromShapedWordsIsTheCellQtLaysOut_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<QString>("style"); // declarations for the cell
        QTest::addColumn<bool>("fromWords");
        const QString risk = QStringLiteral(
            "&#8226; <b>HW2031</b> Backup server: threat <i>Water damage</i>, vulnerability <i>Unprotected "
            "cabling</i>, estimated risk <span style=\"color:#FF0000\"><b>11</b></span>");
        const QString risks = QStringLiteral("Selected to treat:") + (QStringLiteral("<br>") + risk).repeated(6);
        for (const qreal width : { 60.0, 133.3, 221.7, 600.0 })
            QTest::addRow("risks in %g pt", width) << risks << width << QString() << true;
        QTest::newRow("kerned words, narrow")
            << "AVAV To Tea WAVE Yes, LT. Wo &amp; VAT; (Ty) \"Av\" 12.5 AVAV To Tea" << 48.0 << QString() << true;
        QTest::newRow("a line just full") << "Tower Tower Tower" << 77.6406 << QString() << true;
        QTest::newRow("a line a 64th short") << "Tower Tower Tower" << 77.625 << QString() << true;
        QTest::newRow("italic at the end of lines")
            << "<i>ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff</i>" << 47.5 << QString() << true;
        QTest::newRow("sizes and families mixed")
            << "<span style=\"font-size:10.5pt\"><b>Organizational controls</b></span>"
               "<span style=\"font-size:8pt\"> 37 controls; <font face=\"DejaVu Serif\">theme</font></span>"
            << 120.0 << QStringLiteral("color:#FFFFFF") << true;
        QTest::newRow("Greek and Cyrillic")
            << QStringLiteral("Ασφάλεια πληροφοριών и безопасность данных") << 70.0 << QString() << true;
        QTest::newRow("a line break only") << "one<br>two three" << 40.0 << QString() << true;
        QTest::newRow("italic before a line break")
            << "<i>ff</i><br>x <i>ff</i> <i>ff</i>" << 12.0 << QString() << true;
        QTest::newRow("hyphens") << "self-service non-disclosure agreements" << 50.0 << QString() << false;
        QTest::newRow("a reference") << "4.1:Understanding the organization" << 60.0 << QString() << false;
        QTest::newRow("right to left") << QStringLiteral("risk \u05D0\u05D1 here") << 60.0 << QString() << false;
        QTest::newRow("centred") << "Yes we can" << 30.0 << QStringLiteral("text-align:center") << false;
        QTest::newRow("a word wider than the cell") << "Confidentiality" << 20.0 << QString() << false;
        QTest::newRow("two line breaks") << "one<br><br>two" << 40.0 << QString() << false;
        QTest::newRow("underlined") << "<u>one</u> two" << 40.0 << QString() << false;
    }

    void aCellFromShapedWordsIsTheCellQtLaysOut()
    {
        QFETCH(QString, html);
        QFETCH(qreal, width);
        QFETCH(QString, style);
        QFETCH(bool, fromWords);
        TextStyle textStyle;
        for (const QString& declaration : style.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const qsizetype colon = declaration.indexOf(QLatin1Char(':'));
            QVERIFY(textStyle.apply(declaration.left(colon).trimmed(), declaration.mid(colon + 1).trimmed()));
        }
        WordShapes words;
        const CellText qt(html, width, textStyle, QString());
        const CellText shaped(html, width, textStyle, QString(), &words);
        QVERIFY(!qt.isFromWords());
        QCOMPARE(shaped.isFromWords(), fromWords);
        QCOMPARE(shaped.plainText(), qt.plainText());
        QCOMPARE(shaped.lineBottoms(), qt.lineBottoms());
        QCOMPARE(shaped.height(), qt.height());
        QCOMPARE(shaped.naturalWidth(), qt.naturalWidth());
        auto painted = [&](const CellText& cell) {
            QImage image(QSize(int(width * 4) + 80, int(cell.height() * 4) + 8), QImage::Format_ARGB32);
            image.fill(Qt::gray);
            QPainter painter(&image);
            painter.scale(4, 4);
            cell.draw(&painter, 2, 1);
            return image;
        };
        QVERIFY(painted(shaped) == painted(qt));
        // Again, from the words shaped before.
        const CellText again(html, width, textStyle, QString(), &words);
        QVERIFY(painted(again) == painted(qt));
    }

    // A cell keeps a few of its fonts and colours to look up, and gives the others of a long run of
    // markup again: each colour still prints as its own, however many there are and in any order.
    void aCellOfManyColoursPrintsEachInItsOwn()
    {
        QList<QColor> colours;
        QString html;
        for (int i = 0; i < 24; ++i) {
            // Twelve colours, then the same again in the other order.
            const int k = i < 12 ? i : 23 - i;
            const QColor colour = QColor::fromHsv(k * 30, 255, 200).toRgb();
            colours << colour;
            html += QStringLiteral("<font color=\"%1\">\u2588</font> ").arg(colour.name());
        }
        WordShapes words;
        for (const CellText* cell : { new CellText(html, 120, TextStyle(), QString()),
                                      new CellText(html, 120, TextStyle(), QString(), &words) }) {
            const std::unique_ptr<const CellText> owned(cell);
            QImage image(QSize(130, int(cell->height()) + 4) * 4, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.scale(4, 4);
            cell->draw(&painter, 2, 2);
            painter.end();
            // The blocks' colours in the order they are printed: along the middle of each line.
            QList<QColor> printed;
            qreal top = 0;
            for (const qreal bottom : cell->lineBottoms()) {
                const int y = int(4 * (2 + (top + bottom) / 2));
                top = bottom;
                for (int x = 0; x < image.width(); ++x) {
                    if (image.pixelColor(x, y) == Qt::white)
                        continue;
                    int end = x;
                    while (end < image.width() && image.pixelColor(end, y) != Qt::white)
                        ++end;
                    if (end - x > 6) // a block, not the edge of one
                        printed << image.pixelColor((x + end) / 2, y);
                    x = end;
                }
            }
            QCOMPARE(printed, colours);
        }
    }

    // Rows never break across pages; every page a table goes on to starts with its header; the PDF
    // holds every text of the body exactly once, on the page of its row.
    void rowsStayWholeAndHeadersRepeat()
    {
        const ReportDocument document(outputOf(tableOfRows(300, [](int r) { return 1 + r % 7; })), A4);
        QVERIFY(document.isLaidOut());
        QVERIFY(document.pageCount() > 5);
        const QString pdf = m_fx.path(QStringLiteral("rows.pdf"));
        QString problem;
        QVERIFY2(document.writePdf(pdf, &problem), qPrintable(problem));

        const QString whole = test::pdfText(pdf);
        for (int r = 0; r < 300; r += 7) {
            for (int l = 1; l <= 1 + r % 7; ++l) {
                const QString token = QStringLiteral("R%1L%2").arg(r).arg(l);
                QCOMPARE(whole.count(QRegularExpression(QStringLiteral("\\b%1\\b").arg(token))), 1);
            }
        }
        for (int page = 1; page <= document.pageCount(); ++page) {
            const QString text = test::pdfText(
                pdf, { QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page) });
            QVERIFY2(text.contains(QLatin1String("Ref")) && text.contains(QLatin1String("Text")),
                     qPrintable(QStringLiteral("page %1 has no header").arg(page)));
            // A row's first and last line stand on the same page.
            static const QRegularExpression first(QStringLiteral("\\bR(\\d+)L1\\b"));
            for (auto it = first.globalMatch(text); it.hasNext();) {
                const int r = it.next().captured(1).toInt();
                QVERIFY2(text.contains(QStringLiteral("R%1L%2").arg(r).arg(1 + r % 7)),
                         qPrintable(QStringLiteral("row %1 is split after page %2").arg(r).arg(page)));
            }
            const QStringList painted = document.pageText(page - 1).split(QLatin1Char('\n'));
            QCOMPARE(painted.value(0), QStringLiteral("Ref"));
        }
    }

    // A heading, in a table's header or in its own paragraph, goes to the next page with the first row
    // under it rather than stand last on a page.
    void aHeadingIsNeverLastOnAPage_data()
    {
        QTest::addColumn<QString>("heading"); // before the table, or in its thead
        QTest::newRow("in the header") << QString();
        QTest::newRow("a paragraph") << QStringLiteral("<h2>Group heading</h2>");
    }

    void aHeadingIsNeverLastOnAPage()
    {
        QFETCH(QString, heading);
        const QString marker = heading.isEmpty() ? QStringLiteral("Ref") : QStringLiteral("Group heading");
        bool moved = false;
        // Push the heading down a line at a time through the foot of page 1.
        for (int space = 40; space < 80; ++space) {
            const QString before
                = QStringLiteral("<p>Above%1</p>%2").arg(QStringLiteral("<br>").repeated(space), heading);
            const ReportDocument document(outputOf(tableOfRows(
                                              3, [](int) { return 4; }, before)),
                                          A4);
            QVERIFY(document.isLaidOut());
            const QStringList one = document.pageText(0).split(QLatin1Char('\n'));
            QVERIFY2(one.last() != marker && one.last() != QStringLiteral("Text"),
                     qPrintable(QStringLiteral("the heading is last on page 1 at %1").arg(space)));
            if (!one.contains(marker) && document.pageCount() > 1) {
                moved = true;
                QVERIFY(document.pageText(1).startsWith(heading.isEmpty() ? QStringLiteral("Ref\nText\nRow0")
                                                                          : QStringLiteral("Group heading\nRef")));
            }
        }
        QVERIFY2(moved, "no spacing moved the heading to page 2");
    }

    // A row taller than a page goes on over the next pages, each under the table's header, each line
    // printed once; its reference is printed again where it goes on.
    void aRowTallerThanAPageGoesOnUnderTheHeader()
    {
        const ReportDocument document(outputOf(tableOfRows(2, [](int r) { return r == 0 ? 160 : 1; })), A4);
        QVERIFY(document.pageCount() >= 3);
        const QString pdf = m_fx.path(QStringLiteral("tall.pdf"));
        QString problem;
        QVERIFY2(document.writePdf(pdf, &problem), qPrintable(problem));
        const QString whole = test::pdfText(pdf);
        for (int l = 1; l <= 160; ++l)
            QCOMPARE(whole.count(QRegularExpression(QStringLiteral("\\bR0L%1\\b").arg(l))), 1);
        for (int page = 2; page <= document.pageCount(); ++page) {
            const QString text = test::pdfText(
                pdf, { QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page) });
            QVERIFY2(text.contains(QLatin1String("Ref")), qPrintable(text.left(200)));
            if (text.contains(QLatin1String("R0L")))
                QVERIFY2(text.contains(QLatin1String("Row0")), "the continued row names itself");
        }
    }

    // A short stretch between tables (a group's heading) is laid out again whenever it is painted, a
    // long one is kept: both print the same, and the headings of either find their pages.
    void aStretchBetweenTablesPrintsTheSameLaidOutAgain()
    {
        // The same body twice: the second's stretches are made long by a comment, which prints nothing.
        const QString padding = QStringLiteral("<!-- %1 -->").arg(QString(2100, QLatin1Char('x')));
        QString shortFlows;
        QString longFlows;
        for (int g = 0; g < 12; ++g) {
            const QString heading = QStringLiteral("<h3>Group %1</h3><p><i>Owner</i> Team %1</p>").arg(g);
            const QString rows = tableOfRows(4 + g % 5, [](int r) { return 1 + r % 3; });
            shortFlows += heading + rows;
            longFlows += padding + heading + rows;
        }
        const ReportDocument laidOutAgain(outputOf(shortFlows), A4);
        const ReportDocument kept(outputOf(longFlows), A4);
        QVERIFY(laidOutAgain.isLaidOut() && kept.isLaidOut());
        QVERIFY(laidOutAgain.pageCount() >= 3);
        QCOMPARE(laidOutAgain.pageCount(), kept.pageCount());
        QCOMPARE(laidOutAgain.plainText(), kept.plainText());
        QCOMPARE(laidOutAgain.headings().size(), 12);
        for (int h = 0; h < 12; ++h) {
            const BodyLayout::Heading& heading = laidOutAgain.headings().at(h);
            QCOMPARE(heading.text, QStringLiteral("Group %1").arg(h));
            QCOMPARE(heading.page, kept.headings().at(h).page);
            QVERIFY(laidOutAgain.pageText(heading.page).contains(heading.text));
        }
        QVERIFY(laidOutAgain.headings().last().page > 0);
        test::comparePages(laidOutAgain, kept, 2);
    }

    // A body read a piece at a time, as a run hands it on, lays out and prints as the whole of it does,
    // wherever the pieces end: in a tag, a comment, a style sheet or a table.
    void aBodyReadInPiecesPrintsAsTheWhole_data()
    {
        QTest::addColumn<int>("pieceChars");
        QTest::newRow("1") << 1;
        QTest::newRow("7") << 7;
        QTest::newRow("100") << 100;
        QTest::newRow("4096") << 4096;
    }
    void aBodyReadInPiecesPrintsAsTheWhole()
    {
        QFETCH(int, pieceChars);
        QString html = QStringLiteral("<style>td.level { color: #C00000 } h3 { color: #1F4E79 }</style>"
                                      "<h1>Register</h1><!-- a <table> in a comment --><p>Opening</p>"
                                      "<script>var t = '<table>';</script>");
        for (int g = 0; g < 6; ++g) {
            html += QStringLiteral("<meta name=\"running-header\" content=\"Group %1\">"
                                   "<h3 style=\"page-break-before:always\">Group %1</h3><p>Owner\nTeam %1</p>")
                        .arg(g);
            html += tableOfRows(5 + 9 * g, [](int r) {
                        return 1 + r % 4;
                    }).replace(QLatin1String("<td>Row"), QLatin1String("<td class=\"level\">Row"));
            // One left to Qt, a table in a cell of it.
            html += QStringLiteral("<table border=\"1\"><caption>Totals %1</caption><tr><td>%1</td><td>"
                                   "<table><tr><td>in</td></tr></table></td></tr></table>")
                        .arg(g);
        }
        html += QStringLiteral("<p>Closing</p>");
        const auto inPieces = [pieceChars](const QString& html) {
            ReportDocument::Reader reader(A4);
            ReportOutput head = outputOf({});
            reader.begin(head);
            for (qsizetype at = 0; at < html.size(); at += pieceChars)
                reader.add(html.mid(at, pieceChars), {});
            return std::make_unique<ReportDocument>(head, std::move(reader));
        };
        const ReportDocument whole(outputOf(html), A4);
        const auto read = inPieces(html);
        const ReportDocument& pieces = *read;
        QVERIFY(whole.isLaidOut() && pieces.isLaidOut());
        QVERIFY(whole.pageCount() >= 7);
        QCOMPARE(pieces.pageCount(), whole.pageCount());
        QCOMPARE(pieces.plainText(), whole.plainText());
        QCOMPARE(pieces.headings().size(), whole.headings().size());
        for (int h = 0; h < whole.headings().size(); ++h)
            QCOMPARE(pieces.headings().at(h).page, whole.headings().at(h).page);
        test::comparePages(pieces, whole);
        if (QTest::currentTestFailed())
            return;
        // A comment left open reads as the same, however the body comes.
        QString hidden = html;
        hidden.insert(html.indexOf(QLatin1String("<h3 style=\"page-break-before:always\">Group 3")),
                      QLatin1String("<!-- open "));
        const ReportDocument hiddenWhole(outputOf(hidden), A4);
        const auto hiddenPieces = inPieces(hidden);
        QCOMPARE(hiddenPieces->pageCount(), hiddenWhole.pageCount());
        QCOMPARE(hiddenPieces->plainText(), hiddenWhole.plainText());
        QVERIFY(hiddenWhole.plainText() != whole.plainText());
    }

    // The pages of a long report go, once complete, to a temporary file, sealed: they print as those
    // kept in memory, and the file holds none of their text. A file changed under the report makes
    // its PDF fail, not print blank pages.
    void aLongReportsPagesGoSealedToATemporaryFile()
    {
        QTemporaryDir temporary;
        QVERIFY(temporary.isValid());
        const QByteArray tmpdir = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
        const qsizetype limit = PageSpool::memoryLimit();
        const auto restore = qScopeGuard([&] {
            PageSpool::setMemoryLimit(limit);
            qputenv("TMPDIR", tmpdir);
        });
        const QString secret = QStringLiteral("Unpatched payroll server");
        const QString html = QStringLiteral("<h2>%1</h2>").arg(secret)
            + tableOfRows(400, [](int r) {
                  return 1 + r % 5;
              }).replace(QLatin1String("<td>Row"), QStringLiteral("<td>%1 Row").arg(secret));
        const ReportDocument inMemory(outputOf(html), A4);
        PageSpool::setMemoryLimit(0);
        const ReportDocument onDisk(outputOf(html), A4);
        QVERIFY(inMemory.isLaidOut() && onDisk.isLaidOut());
        QVERIFY(onDisk.pageCount() > 10);
        QCOMPARE(onDisk.plainText(), inMemory.plainText());
        QCOMPARE(onDisk.headings().size(), 1);
        test::comparePages(onDisk, inMemory);

        // The file has no name: it is found among the process's open files.
        QString spool;
        for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
            if (fd.symLinkTarget().startsWith(temporary.path()))
                spool = fd.filePath();
        QVERIFY2(!spool.isEmpty(), "no page file in the temporary folder");
        QFile file(spool);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const QByteArray sealed = file.readAll();
        QVERIFY(sealed.size() > 10000);
        for (const QByteArray& plain :
             { secret.toUtf8(), QByteArray(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2) })
            QVERIFY(!sealed.contains(plain));
        QVERIFY(!sealed.contains(QByteArray("Row1")));

        QVERIFY(file.seek(sealed.size() / 2));
        QVERIFY(file.write(QByteArray(16, '\0')) == 16 && file.flush());
        const QString pdf = temporary.filePath(QStringLiteral("out.pdf"));
        QString error;
        QVERIFY(!onDisk.writePdf(pdf, &error));
        QVERIFY2(error.startsWith(QStringLiteral("the laid-out pages could not be read back from ")),
                 qPrintable(error));
        QVERIFY2(error.endsWith(QStringLiteral(": it was changed")), qPrintable(error));
        QVERIFY(!QFile::exists(pdf));
    }

    // A fault in a body read in pieces is found where it is in the whole body, on the same line.
    void aFaultInABodyReadInPiecesIsWhereItIsInTheWhole_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("a file loaded") << QStringLiteral("<p><img src=\"file:///etc/passwd\"></p>")
                                       << QStringLiteral("the report may load only the organisation's logo and data: "
                                                         "URLs; \"file:///etc/passwd\" (line 61 of the filled-in "
                                                         "report) is refused");
        QTest::newRow("tables too deep") << QString(QStringLiteral("<table><tr><td>\n")).repeated(7) + "x"
                                         << QStringLiteral("the report's tables nest more than 6 deep");
        QTest::newRow("elements too deep") << QString(QStringLiteral("<div>\n")).repeated(130) + "x"
                                           << QStringLiteral("the report's HTML nests more than 128 elements deep; "
                                                             "is an element of a repeated section left open?");
    }
    void aFaultInABodyReadInPiecesIsWhereItIsInTheWhole()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        // Sixty lines of tables, then the fault.
        QString html;
        for (int t = 0; t < 20; ++t)
            html += QStringLiteral("<table>\n<tr><td>%1</td></tr>\n</table>\n").arg(t);
        html += fault;
        BodyLayout whole(html, A4.bodyRect().size(), {}, {}, {});
        QVERIFY(!whole.isLaidOut());
        QCOMPARE(whole.error(), message);
        BodyLayout pieces(A4.bodyRect().size(), {}, {}, {});
        bool refused = false;
        for (qsizetype at = 0; at < html.size() && !refused; at += 13)
            refused = !pieces.add(html.mid(at, 13));
        QVERIFY(refused || !pieces.finish());
        QVERIFY(!pieces.isLaidOut());
        QCOMPARE(pieces.error(), message);
        QCOMPARE(pieces.errorOffset(), whole.errorOffset());
        QCOMPARE(pieces.errorNewlines(), whole.errorNewlines());
        QVERIFY(whole.errorOffset() >= html.indexOf(fault));
        QCOMPARE(whole.errorNewlines(), QStringView(html).left(whole.errorOffset()).count(u'\n'));
    }

    // A section named in the body heads the pages from the one its content begins on; a text of the
    // project in it prints as text.
    void theRunningHeaderNamesTheSection()
    {
        const QString html = QStringLiteral("<p>Opening page</p>"
                                            "<meta name=\"running-header\" content=\"Hardware &amp; &lt;b&gt;\">"
                                            "<h2 style=\"page-break-before:always\">Hardware</h2><p>first</p>"
                                            "<meta name=\"running-header\" content=\"People\">"
                                            "<h2 style=\"page-break-before:always\">People</h2><p>second</p>");
        const ReportDocument document(outputOf(html), A4);
        QCOMPARE(document.pageCount(), 3);
        const QString pdf = m_fx.path(QStringLiteral("sections.pdf"));
        QString problem;
        QVERIFY2(document.writePdf(pdf, &problem), qPrintable(problem));
        const QStringList expected{ QString(), QStringLiteral("Hardware & <b>"), QStringLiteral("People") };
        for (int page = 1; page <= 3; ++page) {
            const QString header = test::pdfText(pdf,
                                                 { QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                                   QString::number(page), QStringLiteral("-layout") })
                                       .section(QLatin1Char('\n'), 0, 0);
            QVERIFY2(header.contains(QLatin1String("Acme Ltd")) && header.contains(QLatin1String("Register")),
                     qPrintable(header));
            if (expected.at(page - 1).isEmpty())
                QVERIFY2(!header.contains(QLatin1String("Hardware")) && !header.contains(QLatin1String("People")),
                         qPrintable(header));
            else
                QVERIFY2(header.contains(expected.at(page - 1)), qPrintable(header));
        }
    }

    // The body prints the same words in the same order as Qt's rich text reads them from the HTML:
    // tables of every shape the templates use, and those the layout leaves to Qt (a caption, rows
    // spanning rows).
    void everyWordOfTheHtmlIsPrintedInOrder_data()
    {
        QTest::addColumn<QString>("html");
        QTest::newRow("paragraphs and lists")
            << QStringLiteral("<h1>Title</h1><p>One &amp; two</p><ul><li>first</li><li>second</li></ul>");
        QTest::newRow("a table without widths") << QStringLiteral(
            "<table border=\"1\"><tr><th>Risks</th><th>Assets</th></tr><tr><td>12</td><td>3</td></tr></table>");
        QTest::newRow("inline markup and entities")
            << QStringLiteral("<table width=\"100%\"><tr><td><b>A.5.1</b><br><i>Policies</i> &lt;x&gt; "
                              "<span style=\"color:#FF0000\">red</span> &#8226; &nbsp;end</td></tr></table>");
        QTest::newRow("a nested table and colspan")
            << QStringLiteral("<table width=\"100%\"><tr><td colspan=\"2\">wide</td></tr><tr><td>left</td><td>"
                              "<table><tr><td>inner</td></tr></table></td></tr></table>");
        QTest::newRow("a caption") << QStringLiteral("<table><caption>Cap</caption><tr><td>cell</td></tr></table>");
        QTest::newRow("rowspan") << QStringLiteral(
            "<table><tr><td rowspan=\"2\">span</td><td>a</td></tr><tr><td>b</td></tr></table>");
        QTest::newRow("cells without end tags") << QStringLiteral("<table><tr><td>x<td>y<tr><td>z</table><p>after</p>");
        QTest::newRow("a style sheet and a class")
            << QStringLiteral("<style>.none { color:#595959 }</style><table><tr><td><span class=\"none\">not "
                              "recorded</span></td></tr></table>");
    }

    void everyWordOfTheHtmlIsPrintedInOrder()
    {
        QFETCH(QString, html);
        const ReportDocument document(outputOf(html), A4);
        QVERIFY(document.isLaidOut());
        QTextDocument qt;
        qt.setHtml(html);
        QCOMPARE(wordsOf(document.plainText()), wordsOf(qt.toPlainText()));
    }

    // The body loads only what the report carries: its logo and data: URLs. An image or a style sheet
    // that names a host file or a device, in the text or in a table's cell, refuses the report with
    // the resource and its line, and nothing of the file is read.
    void theBodyLoadsOnlyDataUrls_data()
    {
        QTest::addColumn<QString>("html"); // @file: a readable image of the host
        QTest::addColumn<QString>("refused"); // empty: laid out
        QTest::addColumn<int>("line");
        QTest::newRow("an image file in the text")
            << QStringLiteral("<p>before</p>\n<p><img src=\"@file\"></p>") << QStringLiteral("@file") << 2;
        QTest::newRow("an image file in a cell")
            << QStringLiteral("<table width=\"100%\"><tr><td>a</td></tr>\n\n<tr><td><p>b</p><img "
                              "src=\"@file\"></td></tr></table>")
            << QStringLiteral("@file") << 3;
        QTest::newRow("a relative image")
            << QStringLiteral("<p><img src=\"logo.gif\"></p>") << QStringLiteral("logo.gif") << 1;
        QTest::newRow("a device as an image")
            << QStringLiteral("<p><img src=\"/dev/zero\"></p>") << QStringLiteral("/dev/zero") << 1;
        QTest::newRow("a device as a style sheet")
            << QStringLiteral("<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"/dev/zero\">"
                              "</head><body><p>x</p></body></html>")
            << QStringLiteral("/dev/zero") << 1;
        QTest::newRow("a data: URL image")
            << QStringLiteral("<p>x<img src=\"data:image/png;base64,@png\"></p>") << QString() << 0;
        QTest::newRow("a data: URL image in a cell")
            << QStringLiteral("<table><tr><td><p>x</p><img src=\"data:image/png;base64,@png\"></td></tr></table>")
            << QString() << 0;
        QTest::newRow("an empty logo") << QStringLiteral("<p>x<img src=\"\"></p>") << QString() << 0;
    }

    void theBodyLoadsOnlyDataUrls()
    {
        QFETCH(QString, html);
        QFETCH(QString, refused);
        QFETCH(int, line);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("private.png"));
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(file));
        QByteArray png;
        {
            QBuffer buffer(&png);
            QVERIFY(buffer.open(QIODevice::WriteOnly));
            QVERIFY(image.save(&buffer, "PNG"));
        }
        html.replace(QLatin1String("@file"), file).replace(QLatin1String("@png"), QString::fromLatin1(png.toBase64()));
        refused.replace(QLatin1String("@file"), file);
        const ReportDocument document(outputOf(html), A4);
        if (refused.isEmpty()) {
            QVERIFY2(document.isLaidOut(), qPrintable(document.layoutError()));
            QVERIFY(document.plainText().contains(QLatin1Char('x')));
            return;
        }
        QVERIFY(!document.isLaidOut());
        QCOMPARE(document.layoutError(),
                 QStringLiteral("the report may load only the organisation's logo and data: URLs; \"%1\" (line %2 "
                                "of the filled-in report) is refused")
                     .arg(refused)
                     .arg(line));
    }

    // A value longer than the pages print shows its beginning, then how many characters are left
    // out: never a cut character reference or surrogate pair, and markup in the value is text. The
    // spreadsheet and the HTML file hold the value whole.
    void aVeryLongValuePrintsItsBeginningAndWhatIsLeftOut_data()
    {
        QTest::addColumn<QString>("value"); // a remark of the register
        QTest::addColumn<QString>("printed"); // the part of it the pages print
        QTest::addColumn<int>("more");
        const qsizetype max = ReportRunner::MaxPrintedValueChars;
        QTest::newRow("3 MB of words") << QString(QStringLiteral("abcd ")).repeated(600000)
                                       << QString(QStringLiteral("abcd ")).repeated(max / 5).trimmed()
                                       << int(3000000 - max);
        QTest::newRow("one word of 150,000 characters")
            << QString(150000, QLatin1Char('w')) << QString(max, QLatin1Char('w')) << int(150000 - max);
        QTest::newRow("ampersands at the cut") << QString(max - 2, QLatin1Char('a')) + QString(1000, QLatin1Char('&'))
                                               << QString(max - 2, QLatin1Char('a')) + QStringLiteral("&&") << 998;
        QTest::newRow("a surrogate pair at the cut")
            << QString(max - 1, QLatin1Char('a')) + QString(QStringLiteral("\U0001F512")).repeated(10)
            << QString(max - 1, QLatin1Char('a')) << 20;
        QTest::newRow("markup at the cut")
            << QString(max - 3, QLatin1Char('a')) + QString(QStringLiteral("<b>bold</b> ")).repeated(1000)
            << QString(max - 3, QLatin1Char('a')) + QStringLiteral("<b>") << 12 * 1000 - 3;
        QTest::newRow("just short enough") << QString(max, QLatin1Char('s')) << QString(max, QLatin1Char('s')) << 0;
    }

    void aVeryLongValuePrintsItsBeginningAndWhatIsLeftOut()
    {
        QFETCH(QString, value);
        QFETCH(QString, printed);
        QFETCH(int, more);
        test::ProjectFixture fx;
        const QString project = fx.newProject();
        store::StoreError stored;
        QVERIFY(fx.db()->write(
            [&fx, &value](store::StoreError* e) {
                sqlite3_stmt* stmt
                    = fx.db()->statement(QStringLiteral("INSERT INTO master (asset_id, remarks) VALUES ('R1', ?)"), e);
                const QByteArray utf8 = value.toUtf8();
                return stmt
                    && sqlite3_bind_text(stmt, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) == SQLITE_OK
                    && sqlite3_step(stmt) == SQLITE_DONE;
            },
            &stored));
        ReportError error;
        const auto report = ReportTemplate::parse(
            QStringLiteral("/somewhere/bin/t.cat"),
            "[report]\ntitle = T\nsheet = r\n[query r]\nSELECT asset_id AS ref, remarks AS remark FROM master\n[body]\n"
            "<table width=\"100%\"><tr><th>Ref</th><th>Remark</th></tr>{{#r}}<tr><td>{{ref}}</td><td>{{remark}}</td>"
            "</tr>{{/r}}</table><p>after</p>\n",
            &error);
        QVERIFY2(report, qPrintable(error.message()));
        const auto pages = ReportRunner::run(*report, project, store::DatabasePassword::current(), {}, &error);
        QVERIFY2(pages, qPrintable(error.message()));
        const ReportDocument document(*pages, A4);
        QVERIFY2(document.isLaidOut(), qPrintable(document.layoutError()));
        const QString note
            = QStringLiteral("[\u2026 %1 more characters: see the spreadsheet or HTML export]").arg(more);
        QStringList expected = wordsOf(QStringLiteral("Ref Remark R1 ") + printed);
        if (more > 0)
            expected += wordsOf(note);
        expected << QStringLiteral("after");
        QCOMPARE(wordsOf(document.plainText()), expected);
        // The sheet and the HTML file hold the value whole.
        QCOMPARE(pages->sheet.rows.size(), size_t(1));
        QCOMPARE(pages->sheet.rows.front().at(1).toString(), value);
        ReportRunner::Options whole;
        whole.wholeValues = true;
        const auto html = ReportRunner::run(*report, project, store::DatabasePassword::current(), whole, &error);
        QVERIFY2(html, qPrintable(error.message()));
        QVERIFY(html->html.contains(value.toHtmlEscaped()));
        QVERIFY(!html->html.contains(QLatin1String("more characters")));
    }

    // A cell the template composes of many short values prints every one of them, however long the
    // cell: only a value is ever cut. Cut between pages, each of its lines is printed once, on one
    // page, whatever the cell's border and alignment.
    void aCellOfManyShortValuesPrintsWhole_data()
    {
        QTest::addColumn<QString>("tableAttributes");
        QTest::addColumn<int>("others"); // lines of a second cell, aligned to the middle; 0: none
        QTest::newRow("no border") << QStringLiteral("cellpadding=\"2\" border=\"0\"") << 0;
        QTest::newRow("a border line") << QStringLiteral("cellpadding=\"3\" border=\"1\"") << 0;
        QTest::newRow("a shorter cell in the middle") << QStringLiteral("cellpadding=\"3\" border=\"1\"") << 1300;
    }

    void aCellOfManyShortValuesPrintsWhole()
    {
        QFETCH(QString, tableAttributes);
        QFETCH(int, others);
        const auto linesOf = [](const QString& prefix, int count) {
            QStringList lines;
            for (int i = 0; i < count; ++i)
                lines << QStringLiteral("&#8226; <b>%1-%2</b> Asset number %3: threat <i>Theft</i>")
                             .arg(prefix)
                             .arg(i)
                             .arg(i / 10);
            return lines.join(QStringLiteral("<br>"));
        };
        const QString cell = linesOf(QStringLiteral("ID"), 2000);
        QVERIFY(cell.size() > ReportRunner::MaxPrintedValueChars);
        const QString other = others > 0
            ? QStringLiteral("<td valign=\"middle\">") + linesOf(QStringLiteral("Other"), others)
            : QString();
        const ReportDocument document(
            outputOf(
                QStringLiteral("<table width=\"100%\" cellspacing=\"0\" %1><tr><th>Ref</th><th>Risks treated</th>%2"
                               "</tr><tr><td valign=\"top\">A.5.1</td><td valign=\"top\">")
                    .arg(tableAttributes, others > 0 ? QStringLiteral("<th>Other</th>") : QString())
                + cell + QStringLiteral("</td>") + other + QStringLiteral("</tr></table><p>after</p>")),
            A4);
        QVERIFY2(document.isLaidOut(), qPrintable(document.layoutError()));
        if (others == 0) {
            QTextDocument read;
            read.setHtml(cell);
            QCOMPARE(
                wordsOf(document.plainText()),
                wordsOf(QStringLiteral("Ref Risks treated A.5.1 ") + read.toPlainText() + QStringLiteral(" after")));
        }
        const QString pdf = m_fx.path(QStringLiteral("composed.pdf"));
        QString problem;
        QVERIFY2(document.writePdf(pdf, &problem), qPrintable(problem));
        QVERIFY(document.pageCount() > 20);
        const QString printed = test::pdfText(pdf);
        for (const auto& [prefix, count] :
             { std::pair{ QStringLiteral("ID"), 2000 }, std::pair{ QStringLiteral("Other"), others } }) {
            QList<int> numbers;
            for (const QRegularExpressionMatch& m :
                 QRegularExpression(QStringLiteral("\\b%1-(\\d+)\\b").arg(prefix)).globalMatch(printed))
                numbers << m.captured(1).toInt();
            QList<int> expected(count);
            std::iota(expected.begin(), expected.end(), 0);
            QCOMPARE(numbers, expected);
        }
    }

    // Every installed template prints every word Qt's rich text reads from its HTML, in order, on a
    // project with a register.
    void everyTemplatePrintsItsWholeText_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : { "soa", "nea", "neatype", "check", "docu", "policy", "scope", "procedur" })
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void everyTemplatePrintsItsWholeText()
    {
        QFETCH(QString, name);
        static QString project;
        if (project.isEmpty()) {
            project = m_fx.newProject(QStringLiteral("register.qrm"));
            store::ProjectDatabase* db = m_fx.db();
            store::StoreError error;
            const bool filled = db->write(
                [db](store::StoreError* e) {
                    sqlite3_stmt* stmt = db->statement(
                        QStringLiteral("INSERT INTO master (asset_type, asset_id, asset_name, confidentiality, "
                                       "integrity, availability, asset_value, threat, threat_value, vulnerability, "
                                       "vulnerability_value, existing_risk_value, recommended_control, owner) "
                                       "VALUES ('Information', ?, ?, 3, 3, 3, 3, 'Theft', 3, 'Open door', 3, 9, "
                                       "'A.5.1:Policies for information security', 'O''Brien')"),
                        e);
                    for (int i = 0; stmt && i < 60; ++i) {
                        const QByteArray id = QStringLiteral("ID-%1").arg(i).toUtf8();
                        const QByteArray asset = QStringLiteral("Asset %1").arg(i / 7).toUtf8();
                        sqlite3_reset(stmt);
                        sqlite3_bind_text(stmt, 1, id.constData(), -1, SQLITE_TRANSIENT);
                        sqlite3_bind_text(stmt, 2, asset.constData(), -1, SQLITE_TRANSIENT);
                        if (sqlite3_step(stmt) != SQLITE_DONE)
                            return false;
                    }
                    return stmt != nullptr;
                },
                &error);
            QVERIFY2(filled, qPrintable(error.message));
        }
        ReportRunner::Options options;
        options.logoPath = QDir(test::programDir()).filePath(QStringLiteral("bin/logo.gif"));
        ReportError error;
        const auto out
            = ReportRunner::runFile(QDir(test::programDir()).filePath(QStringLiteral("bin/%1.cat").arg(name)), project,
                                    store::DatabasePassword::current(), options, &error);
        QVERIFY2(out, qPrintable(error.message()));
        const ReportDocument document(*out, PageSetup::forLocale(QLocale(), out->orientation));
        QVERIFY(document.isLaidOut());
        QTextDocument qt;
        qt.setHtml(out->html);
        const QStringList expected = wordsOf(qt.toPlainText());
        const QStringList printed = wordsOf(document.plainText());
        QVERIFY(expected.size() > 50);
        if (printed != expected) {
            int i = 0;
            while (i < printed.size() && i < expected.size() && printed.at(i) == expected.at(i))
                ++i;
            QFAIL(qPrintable(
                QStringLiteral("word %1: printed \"%2\", Qt reads \"%3\"")
                    .arg(i)
                    .arg(printed.mid(i, 6).join(QLatin1Char(' ')), expected.mid(i, 6).join(QLatin1Char(' ')))));
        }
    }
};

QTEST_MAIN(TestReportLayout)
#include "TestReportLayout.moc"
