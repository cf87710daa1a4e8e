/*
 * Exercises the report pipeline from template text to printed and exported output: templates are
 * parsed into ReportTemplate, run by ReportRunner against a project made by test::ProjectFixture,
 * laid out by ReportDocument into pages and PDF, and exported by SheetWriter as CSV or a workbook.
 * Most tests build a template with withBody, run it, and compare either the exact message of the
 * ReportError or the HTML and sheet of the ReportOutput. Run options supply cancel callbacks,
 * bounds, a limit to one asset or owner, and a BodyTaker that lays the body out as it is made; the
 * tests check where each one stops or fails. The helpers at the top build template text whose line
 * numbers are known, run SQL on the fixture's project, and read a cell's font back out of a
 * written workbook.
 */
#include "ReportDocument.h"
#include "ReportRunner.h"
#include "ReportTestSupport.h"
#include "SheetWriter.h"

#include "DatabasePassword.h"
#include "ProjectDatabase.h"
#include "TestProjectData.h"
#include "TestSupport.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <atomic>
#include <sqlite3.h>
#include <thread>

using namespace korvane;
using namespace korvane::reports;

namespace
{

// A template from its text, as it would be read from a file named t.cat.
std::optional<ReportTemplate> parsed(const QByteArray& text, ReportError* error)
{
    // The folder in the path never shows in messages: every expected message in these tests begins
    // with the file name t.cat alone, followed by a line number when one is known.
    return ReportTemplate::parse(QStringLiteral("/somewhere/bin/t.cat"), text, error);
}

QByteArray withBody(const QByteArray& queries, const QByteArray& body)
{
    return "[report]\ntitle = T\n\n" + queries + "\n[body]\n" + body;
}

// A template whose query n gives rows numbered i from 1, each with a text v of two lines, and body.
QByteArray withNumberedRows(int rows, const QByteArray& body)
{
    // char(10) is a newline, so each v is 'a', a line break, then 'b'. The HTML shows it as
    // a<br>b, which lets the layout tests check that a line break inside a value does not shift
    // the template line a fault is charged to.
    return withBody("[query n]\nWITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                        + QByteArray::number(rows) + ") SELECT i, 'a' || char(10) || 'b' AS v FROM n\n",
                    body);
}

// Runs one statement on the fixture's open project, committed.
bool execute(test::ProjectFixture& fx, const QString& sql)
{
    // The write's own error is kept here and dropped; a caller sees only the boolean result.
    store::StoreError error;
    return fx.db()->write(
        [&fx, &sql](store::StoreError* e) {
            // A null statement means preparing failed. Stepping must end with SQLITE_DONE, so a
            // statement that yields a row counts as a failure; the helper is meant for writes
            // only.
            sqlite3_stmt* stmt = fx.db()->statement(sql, e);
            return stmt && sqlite3_step(stmt) == SQLITE_DONE;
        },
        &error);
}

// The font colour a workbook gives the cell ref ("B2") as its RGB ("FF0000"), with "bold " before
// it when the font is bold; empty when the cell has no colour of its own or is not written.
QString cellFontOf(const QString& xlsx, const QString& ref)
{
    // test::unzipped reads one member of the workbook's zip as text. The cell's element is found
    // by its r attribute, and its optional s attribute is the index of the cell's style.
    const QString cells = test::unzipped(xlsx, QStringLiteral("xl/worksheets/sheet1.xml"));
    const QRegularExpressionMatch cell
        = QRegularExpression(QStringLiteral("<c r=\"%1\"(?: s=\"(\\d+)\")?").arg(ref)).match(cells);
    // Without an s attribute the cell has the default style, which this helper reports as no
    // colour of its own; a cell that is not written at all gives the same empty result.
    if (!cell.hasMatch() || cell.captured(1).isEmpty())
        return {};
    const QString styles = test::unzipped(xlsx, QStringLiteral("xl/styles.xml"));
    // Only the text between the cellXfs tags is searched, so xf entries of other style lists are
    // not counted, and the nth fontId found belongs to style n.
    const QString xfs = styles.section(QLatin1String("<cellXfs"), 1).section(QLatin1String("</cellXfs>"), 0, 0);
    QStringList fontIds;
    for (const QRegularExpressionMatch& xf :
         QRegularExpression(QStringLiteral("<xf [^>]*fontId=\"(\\d+)\"")).globalMatch(xfs))
        fontIds << xf.captured(1);
    const int style = cell.captured(1).toInt();
    // An index past the list returns visible text rather than an empty string, so a comparison
    // against a colour shows that the style table and the cell disagree instead of passing as 'no
    // colour'.
    if (style >= fontIds.size())
        return QStringLiteral("no style %1").arg(style);
    const QString fontList = styles.section(QLatin1String("<fonts"), 1).section(QLatin1String("</fonts>"), 0, 0);
    // Splitting on the bare <font> tag leaves the text before the first font as piece 0, which
    // mid(1) drops; piece n is then font n. For example, fontId 2 picks the third font element.
    const QStringList fonts = fontList.split(QLatin1String("<font>")).mid(1);
    const int fontId = fontIds.at(style).toInt();
    if (fontId >= fonts.size())
        return QStringLiteral("no font %1").arg(fontId);
    const QString font = fonts.at(fontId);
    // The colour is written as eight hex digits whose first two are FF; only the last six are
    // captured, so a red font comes back as FF0000.
    const QRegularExpressionMatch rgb
        = QRegularExpression(QStringLiteral("<color rgb=\"FF([0-9A-F]{6})\"")).match(font);
    if (!rgb.hasMatch())
        return {};
    // With the prefix, a bold red font reads "bold FF0000", the form the colour test rows expect.
    return (font.contains(QLatin1String("<b/>")) ? QStringLiteral("bold ") : QString()) + rgb.captured(1);
}

} // namespace

// QTest runs each private slot as a test. A slot ending in _data supplies the rows for the slot of
// the same name without the suffix, which fetches each column with QFETCH and runs once per row.
class TestReportCore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before any test. Each test afterwards makes its own fixture, so no two tests share
    // a project.
    void initTestCase() { test::initTestEnvironment(); }

    // Each row gives the text of a template and the exact message ReportTemplate::parse must fail
    // with. A line number appears only when the fault is tied to a line; otherwise the message is
    // the file name and the reason alone.
    void aFaultyTemplateNamesItsLine_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");
        // The text has a [body] but no [report] at all; the message carries no line.
        QTest::newRow("no report section") << QByteArray("[body]\nx") << "t.cat: the template has no [report] section";
        QTest::newRow("text before a section")
            << QByteArray("# fine\ntitle = T\n")
            << "t.cat, line 2: text outside a section; a template starts with [report]";
        QTest::newRow("unknown section")
            << QByteArray("[report]\ntitle = T\n[table x]\n")
            << "t.cat, line 3: unknown section [table x]; a template has "
               "[report], [query NAME], [query NAME in PARENT], [query NAME in PARENT on COLUMN] "
               "and [body]";
        // Settings inside [report] are checked by name, so an unknown key is refused on its own
        // line even though the rest of the template is complete.
        QTest::newRow("unknown setting") << QByteArray("[report]\ntitle = T\npaper = A3\n[body]\nx")
                                         << "t.cat, line 3: unknown setting \"paper\"";
        QTest::newRow("bad orientation") << QByteArray("[report]\ntitle = T\norientation = sideways\n[body]\nx")
                                         << "t.cat, line 3: orientation is portrait or landscape, not \"sideways\"";
        QTest::newRow("no title") << QByteArray("[report]\n[body]\nx") << "t.cat: the [report] section gives no title";
        QTest::newRow("no body") << QByteArray("[report]\ntitle = T\n") << "t.cat: the template has no [body] section";
        QTest::newRow("empty body") << QByteArray("[report]\ntitle = T\n[body]\n  \n")
                                    << "t.cat, line 3: the body is empty";
        QTest::newRow("parent below") << withBody("[query a in b]\nSELECT 1\n[query b]\nSELECT 1\n", "x")
                                      << "t.cat, line 4: query a runs in b, which is not a query above it";
        QTest::newRow("same name twice") << withBody("[query a]\nSELECT 1\n[query a]\nSELECT 2\n", "x")
                                         << "t.cat, line 6: a second query named a";
        // The report supplies today itself (the footer test prints it in a body), so a query may
        // not take that name.
        QTest::newRow("a built-in name") << withBody("[query today]\nSELECT 1\n", "x")
                                         << "t.cat, line 4: the name today is the report's own";
        // A comment line is not a statement, so the section counts as having none.
        QTest::newRow("no statement") << withBody("[query a]\n# nothing\n", "x")
                                      << "t.cat, line 4: query a has no statement";
        // A :name parameter is filled from the parent row's column of that name, so a query with
        // no parent has nothing to bind it to.
        QTest::newRow("parameter without a parent")
            << withBody("[query a]\nSELECT * FROM master WHERE asset_id = :asset_id\n", "x")
            << "t.cat, line 4: query a takes :asset_id but runs in no other query";
        // The two ways of nesting exclude each other: a query matched on a key cannot also take
        // that key as a parameter.
        QTest::newRow("matched with a parameter")
            << withBody("[query a]\nSELECT 1 AS k\n[query b in a on k]\nSELECT 1 AS k WHERE 2 = :k\n", "x")
            << "t.cat, line 6: query b is matched on k and takes no :k";
        QTest::newRow("unclosed section")
            << withBody("", "<p>\n{{#rows}}\n<b>x</b>\n") << "t.cat, line 7: unclosed section \"rows\"";
        QTest::newRow("unopened section")
            << withBody("", "<p>\n\nx{{/rows}}\n") << "t.cat, line 8: unopened section \"rows\"";
        // The sheet setting must name a query section. With no queries in the template, the
        // message has no line.
        QTest::newRow("sheet not a query") << QByteArray("[report]\ntitle = T\nsheet = rows\n[body]\nx")
                                           << "t.cat: the sheet rows is not a query of the template";
        QTest::newRow("sheet-name longer than 31")
            << QByteArray("[report]\ntitle = T\nsheet = rows\nsheet-name = Risk Assessment and Treatment Plan\n"
                          "[query rows]\nSELECT 1\n[body]\nx")
            << "t.cat, line 4: sheet-name: \"Risk Assessment and Treatment Plan\" is longer than the 31 "
               "characters of a sheet's name";
        // The # starts a comment, so the value is empty once it is trimmed.
        QTest::newRow("sheet-name empty")
            << QByteArray("[report]\ntitle = T\nsheet = rows\nsheet-name =   # none\n[query rows]\nSELECT 1\n[body]\nx")
            << "t.cat, line 4: sheet-name: a sheet's name is at least one character";
        QTest::newRow("sheet-name with a slash")
            << QByteArray("[report]\ntitle = T\nsheet = rows\nsheet-name = Risks Q3/Q4\n[query rows]\nSELECT 1\n"
                          "[body]\nx")
            << "t.cat, line 4: sheet-name: \"Risks Q3/Q4\" holds \"/\", which a sheet's name may not";
        QTest::newRow("sheet-name with a bracket")
            << QByteArray("[report]\ntitle = T\nsheet = rows\nsheet-name = Risks [Q3]\n[query rows]\nSELECT 1\n"
                          "[body]\nx")
            << "t.cat, line 4: sheet-name: \"Risks [Q3]\" holds \"[\", which a sheet's name may not";
        // The reserved name is refused in lower case too, so this check ignores case.
        QTest::newRow("sheet-name History")
            << QByteArray("[report]\ntitle = T\nsheet = rows\nsheet-name = history\n[query rows]\nSELECT 1\n[body]\nx")
            << "t.cat, line 4: sheet-name: \"history\" is the name a spreadsheet keeps for its own sheet of changes";
        QTest::newRow("sheet-name quoted")
            << QByteArray("[report]\ntitle = T\nsheet = rows\nsheet-name = 'Risks'\n[query rows]\nSELECT 1\n[body]\nx")
            << "t.cat, line 4: sheet-name: \"'Risks'\" begins or ends with an apostrophe, which a sheet's name may "
               "not";
        QTest::newRow("sheet-name without a sheet") << QByteArray("[report]\ntitle = T\nsheet-name = Risks\n[body]\nx")
                                                    << "t.cat, line 3: sheet-name needs a sheet";
        // The bytes after "title =" are not valid UTF-8. The whole template is refused, and the
        // message has no line.
        QTest::newRow("not UTF-8") << QByteArray("[report]\ntitle = \xff\xfe\n[body]\nx")
                                   << "t.cat: the template is not UTF-8 text";
        // The body starts on line 6 of these.
        QTest::newRow("sections nest too deep")
            << withBody("", QByteArray("{{#a}}\n").repeated(65) + QByteArray("{{/a}}").repeated(65))
            << "t.cat, line 70: sections nest more than 64 deep";
        QTest::newRow("5000 sections deep")
            << withBody("", QByteArray("{{#a}}").repeated(5000) + QByteArray("{{/a}}").repeated(5000))
            << "t.cat, line 6: sections nest more than 64 deep";
        QTest::newRow("inverted sections nest too deep")
            << withBody("", "<p>\n" + QByteArray("{{^a}}").repeated(65) + QByteArray("{{/a}}").repeated(65))
            << "t.cat, line 7: sections nest more than 64 deep";
        QTest::newRow("too deep with other delimiters")
            << withBody("", "{{=<% %>=}}\n" + QByteArray("<%#a%>\n").repeated(65) + QByteArray("<%/a%>").repeated(65))
            << "t.cat, line 71: sections nest more than 64 deep";
        // 64 sections each enclose the same 1,100,000 bytes. Counted once for each enclosing
        // section, that is 70,400,000 bytes, past 64 MiB (67,108,864 bytes), while the depth stays
        // within its bound.
        QTest::newRow("too much text in sections")
            << withBody(
                   "", QByteArray("{{#a}}").repeated(64) + QByteArray(1100000, 'x') + QByteArray("{{/a}}").repeated(64))
            << "t.cat, line 6: the body's sections enclose more than 64 MiB of text between them";
        QTest::newRow("a partial") << withBody("", "x\n{{> other }}")
                                   << "t.cat, line 7: a body includes no other template ({{>other}})";
    }

    void aFaultyTemplateNamesItsLine()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        ReportError error;
        // parse must return no template and set the message. The exact string is compared, so both
        // the wording and the line are part of what is tested.
        QVERIFY(!parsed(text, &error));
        QCOMPARE(error.message(), message);
    }

    // A template cut short inside a character (a copy broken off, a file written in part) is refused
    // with the line it ends on, not read with the character dropped.
    void aTemplateEndingInsideACharacterNamesItsLine_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("two bytes of three") << withBody("", "<p>\xe2\x82")
                                            << "t.cat, line 6: the template ends inside a "
                                               "UTF-8 character";
        QTest::newRow("one byte of four after lines")
            << withBody("", "<p>x</p>\n<p>\xf0") << "t.cat, line 7: the template ends inside a UTF-8 character";
        QTest::newRow("one byte of two in the report section")
            << QByteArray("[report]\ntitle = T\xc3") << "t.cat, line 2: the template ends inside a UTF-8 character";
    }

    void aTemplateEndingInsideACharacterNamesItsLine()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        ReportError error;
        QVERIFY(!parsed(text, &error));
        QCOMPARE(error.message(), message);
        // Whole, the same text reads.
        QVERIFY2(parsed(withBody("", "<p>\xe2\x82\xac</p>"), &error), qPrintable(error.message()));
    }

    // A query is one statement, whatever comments and semicolons follow it; a second statement after a
    // comment is still refused.
    void aQueryMayEndInComments_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<bool>("runs");
        // After the semicolon only comments and empty statements follow, so the query is still one
        // statement.
        QTest::newRow("a line comment after the semicolon") << QByteArray("SELECT 1 AS x; -- comment") << true;
        QTest::newRow("a block comment and semicolons") << QByteArray("SELECT 1 AS x; /* a ; b */ ;\n;") << true;
        QTest::newRow("comments on lines of their own")
            << QByteArray("SELECT 1 AS x;\n-- one\n  -- two\n/* three\n*/") << true;
        // A statement on the line after a line comment is a second statement, and it refuses the
        // run.
        QTest::newRow("a statement after a comment") << QByteArray("SELECT 1 AS x; -- c\nSELECT 2") << false;
        QTest::newRow("a statement after a block comment") << QByteArray("SELECT 1 AS x; /* c */ SELECT 2") << false;
        // A block comment that never closes after the statement is still accepted as trailing
        // text.
        QTest::newRow("an unclosed block comment") << QByteArray("SELECT 1 AS x; /* c") << true;
    }

    void aQueryMayEndInComments()
    {
        QFETCH(QByteArray, sql);
        QFETCH(bool, runs);
        test::ProjectFixture fx;
        const QString path = fx.newProject();
        ReportError error;
        // The body prints [x] for each row, so a run that succeeds must show [1].
        const auto t = parsed(withBody("[query q]\n" + sql + "\n", "{{#q}}<p>[{{x}}]</p>{{/q}}"), &error);
        QVERIFY2(t, qPrintable(error.message()));
        // ReportRunner::run takes the template, the project path, a password and options; {} gives
        // the default options. On failure it returns no output and fills in error.
        const auto out = ReportRunner::run(*t, path, store::DatabasePassword::current(), {}, &error);
        if (!runs) {
            QVERIFY(!out);
            // error.reason is the message without the file name and line; message() adds those in
            // front, as the later tests compare.
            QCOMPARE(error.reason, QStringLiteral("query q holds more than one statement"));
            return;
        }
        QVERIFY2(out, qPrintable(error.message()));
        QVERIFY(out->html.contains(QLatin1String("[1]")));
    }

    void aTemplateFileThatIsNotThereOrNotAFile()
    {
        test::ProjectFixture fx;
        ReportError error;
        // When the file does not exist, the message names the file alone and adds the system's
        // reason in parentheses. A directory is refused below as not a file.
        QVERIFY(!ReportTemplate::load(fx.path(QStringLiteral("missing.cat")), &error));
        QVERIFY2(error.message().startsWith(QLatin1String("missing.cat: the template file does not exist (")),
                 qPrintable(error.message()));
        QVERIFY(!ReportTemplate::load(fx.dir.path(), &error));
        QVERIFY2(error.message().endsWith(QLatin1String(": the template is not a file")), qPrintable(error.message()));
    }

    // Whatever a query holds, the run cannot change the project or reach beyond it: the statement is
    // refused before it runs, and the message says what it would have done.
    void queriesOnlyRead_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<QString>("reason");
        // Each refusal names, in lower-case words after this shared prefix, what the statement
        // would have done.
        const QString refused = QStringLiteral("query q may only read the project: it would ");
        QTest::newRow("insert") << QByteArray("INSERT INTO asset VALUES ('x')") << refused + "insert into asset";
        QTest::newRow("delete") << QByteArray("DELETE FROM master") << refused + "delete from master";
        // A write hidden behind a WITH clause is caught as the update it performs, not by the
        // first word of the statement.
        QTest::newRow("update in a CTE") << QByteArray("WITH x AS (SELECT 1) UPDATE control SET status = 1")
                                         << refused + "update control";
        // A DROP is described by the change it would make to the schema table.
        QTest::newRow("drop") << QByteArray("DROP TABLE master") << refused + "delete from sqlite_master";
        QTest::newRow("attach") << QByteArray("ATTACH DATABASE '/tmp/x.db' AS x") << refused + "attach a database";
        QTest::newRow("pragma") << QByteArray("PRAGMA query_only = 0") << refused + "run the pragma query_only";
        // A temporary table is refused as well, reported as an insert into the temporary schema
        // table, so the read-only rule covers more than the project's own tables.
        QTest::newRow("temp table") << QByteArray("CREATE TEMP TABLE t(x)")
                                    << refused + "insert into sqlite_temp_master";
        QTest::newRow("transaction") << QByteArray("BEGIN") << refused + "begin or end a transaction";
        // The second statement is refused before either statement runs, so the DELETE never
        // reaches the project.
        QTest::newRow("second statement")
            << QByteArray("SELECT 1; DELETE FROM master") << "query q holds more than one statement";
        // A syntax error comes back as SQLite's own message, after the query's name.
        QTest::newRow("not sql") << QByteArray("SELEKT 1") << "query q: near \"SELEKT\": syntax error";
    }

    void queriesOnlyRead()
    {
        QFETCH(QByteArray, sql);
        QFETCH(QString, reason);
        test::ProjectFixture fx;
        const QString path = fx.newProject();
        ReportError error;
        const auto t = parsed(withBody("[query q]\n" + sql + "\n", "x"), &error);
        QVERIFY2(t, qPrintable(error.message()));
        QVERIFY(!ReportRunner::run(*t, path, store::DatabasePassword::current(), {}, &error));
        QCOMPARE(error.line, 4);
        QCOMPARE(error.reason, reason);
    }

    // A query calls SQLite's core and date and time functions, with its aggregate and window
    // functions; any other is refused before the query runs, however it is spelt.
    void queriesCallOnlyCoreFunctions_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<QString>("result"); // the body's text, or the reason the query is refused
        // %1 is filled with the function's name in lower case, as the upper-case row shows.
        const QString refused = QStringLiteral("query q may only read the project: it would call %1(), which is not "
                                               "one of SQLite's core or date and time functions");
        // The tokenizer interface of full-text search hands out the address of code in memory.
        QTest::newRow("fts3_tokenizer") << QByteArray("SELECT fts3_tokenizer('simple') AS v")
                                        << refused.arg("fts3_tokenizer");
        QTest::newRow("load_extension") << QByteArray("SELECT load_extension('/tmp/x.so') AS v")
                                        << refused.arg("load_extension");
        QTest::newRow("compile options") << QByteArray("SELECT sqlite_compileoption_get(0) AS v")
                                         << refused.arg("sqlite_compileoption_get");
        // Written in capitals, the call is still refused and reported under its lower-case name.
        QTest::newRow("upper case") << QByteArray("SELECT SQLITE_VERSION() AS v") << refused.arg("sqlite_version");
        // The check also reaches calls in a subquery whose result the outer SELECT never prints.
        QTest::newRow("in a subquery") << QByteArray("SELECT 1 AS v WHERE EXISTS (SELECT json('[]'))")
                                       << refused.arg("json");
        // Traced: substr('abc', 2) is 'bc', upper makes it 'BC', printf gives 'BC-3'; ifnull and
        // iif both give '', and typeof(1.5) is 'real', so v is BC-3real.
        QTest::newRow("core") << QByteArray("SELECT printf('%s-%d', upper(substr('abc', 2)), abs(-3)) || "
                                            "ifnull(NULL, '') || iif(1, '', 'x') || typeof(1.5) AS v")
                              << "BC-3real";
        // date adds a day across the end of a leap February, strftime('%H') takes the hour 13, and
        // julianday yields a real. Each piece shows that the function actually ran, not only that
        // it was allowed.
        QTest::newRow("date and time") << QByteArray("SELECT date('2024-02-28', '+1 day') || ' ' || "
                                                     "strftime('%H', '2024-01-01 13:00') || ' ' || "
                                                     "typeof(julianday(current_timestamp)) AS v")
                                       << "2024-02-29 13 real";
        // The inner query numbers n = 1 and n = 2 with row_number 1 and 2, so group_concat gives
        // 1,2, sum gives 3 and max(r) gives 2.
        QTest::newRow("aggregate and window")
            << QByteArray("SELECT group_concat(n, ',') || ' ' || sum(n) || ' ' || max(r) AS v FROM "
                          "(SELECT n, row_number() OVER (ORDER BY n) AS r FROM (SELECT 1 AS n UNION SELECT 2))")
            << "1,2 3 2";
    }

    void queriesCallOnlyCoreFunctions()
    {
        QFETCH(QByteArray, sql);
        QFETCH(QString, result);
        test::ProjectFixture fx;
        const QString path = fx.newProject();
        ReportError error;
        const auto t = parsed(withBody("[query q]\n" + sql + "\n", "{{#q}}{{v}}{{/q}}"), &error);
        QVERIFY2(t, qPrintable(error.message()));
        const auto out = ReportRunner::run(*t, path, store::DatabasePassword::current(), {}, &error);
        // Expected results that begin with the query's name are refusals; the rest are the body's
        // text.
        if (result.startsWith(QLatin1String("query q "))) {
            QVERIFY2(!out, out ? qPrintable(out->html) : "");
            QCOMPARE(error.line, 4);
            QCOMPARE(error.reason, result);
        } else {
            QVERIFY2(out, qPrintable(error.message()));
            QCOMPARE(out->html, result);
        }
    }

    // A statement is bounded in the length of a value it makes, its own length and the depth of its
    // expressions.
    void queriesStayWithinTheConnectionsBounds_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<QString>("reason");
        // One byte past the bound: zeroblob must make a blob longer than a value may be.
        const QByteArray tooLong = QByteArray::number(ReportRunner::MaxValueBytes + 1);
        QTest::newRow("a blob") << "SELECT length(zeroblob(" + tooLong + ")) AS v"
                                << "query q: string or blob too big";
        // hex writes two characters per byte, so MaxValueBytes / 2 + 1 bytes become a text of
        // MaxValueBytes + 2 characters. That text is past the bound, although the blob itself is
        // within it.
        QTest::newRow("a text") << "SELECT length(hex(zeroblob("
                + QByteArray::number(ReportRunner::MaxValueBytes / 2 + 1) + "))) AS v"
                                << "query q: string or blob too big";
        // SELECT, then MaxStatementBytes blanks, then 1 AS v: the statement is longer than the
        // bound by the length of the text around the blanks.
        QTest::newRow("a long statement")
            << "SELECT" + QByteArray(" ").repeated(ReportRunner::MaxStatementBytes) + "1 AS v"
            << "query q: statement too long";
        // MaxExpressionDepth additions nest the expression one level deeper than allowed. The
        // message is SQLite's own, with the bound in it.
        QTest::newRow("a deep expression")
            << "SELECT 1" + QByteArray(" + 1").repeated(ReportRunner::MaxExpressionDepth) + " AS v"
            << QStringLiteral("query q: Expression tree is too large (maximum depth %1)")
                   .arg(ReportRunner::MaxExpressionDepth);
    }

    void queriesStayWithinTheConnectionsBounds()
    {
        QFETCH(QByteArray, sql);
        QFETCH(QString, reason);
        test::ProjectFixture fx;
        const QString path = fx.newProject();
        ReportError error;
        const auto t = parsed(withBody("[query q]\n" + sql + "\n", "{{#q}}{{v}}{{/q}}"), &error);
        QVERIFY2(t, qPrintable(error.message()));
        const auto out = ReportRunner::run(*t, path, store::DatabasePassword::current(), {}, &error);
        QVERIFY2(!out, out ? qPrintable(out->html.left(100)) : "");
        QCOMPARE(error.line, 4);
        QCOMPARE(error.reason, reason);
    }

    // Child queries run per parent row with its values bound, or once with their rows matched to the
    // parent's on a key; the parent's values stay in reach, and every value is text in the HTML,
    // markup included.
    void rowsGroupAndPrintAsTyped_data()
    {
        QTest::addColumn<QByteArray>("assets");
        // Bound per row: the statement runs once for each type, with :asset_type set from that
        // type's row.
        QTest::newRow("bound per row") << QByteArray("[query assets in types]\nSELECT asset_id, asset_name FROM master "
                                                     "WHERE asset_type = :asset_type ORDER BY asset_id\n");
        // Matched on a key: the statement runs once, and its rows are grouped under each type by
        // equal asset_type.
        QTest::newRow("matched on a key")
            << QByteArray("[query assets in types on asset_type]\nSELECT asset_type, asset_id, "
                          "asset_name FROM master ORDER BY asset_id\n");
    }

    void rowsGroupAndPrintAsTyped()
    {
        QFETCH(QByteArray, assets);
        test::ProjectFixture fx;
        const QString path = fx.newProject();
        store::ProjectDatabase* db = fx.db();
        // Four register rows: two of one type, one of a second type, and one whose type holds
        // apostrophes and whose name is empty.
        QVERIFY(test::addRegisterRow(db, QStringLiteral("Hardware"), QStringLiteral("HW-1"), QStringLiteral("Server")));
        QVERIFY(test::addRegisterRow(db, QStringLiteral("Hardware"), QStringLiteral("HW-2"),
                                     QStringLiteral("<b>Router</b> & 'co'\nsecond line")));
        QVERIFY(test::addRegisterRow(db, QStringLiteral("People"), QStringLiteral("P-1"), QStringLiteral("Staff")));
        QVERIFY(test::addRegisterRow(db, QStringLiteral("O'Brien's"), QStringLiteral("X-1"), QString()));

        ReportError error;
        // For each type the body prints its _index from 1, its name and the count of its assets.
        // Inside assets, {{^asset_name}} prints none for an empty name, and {{asset_type}} is
        // found in the enclosing type's row.
        const auto t
            = parsed(withBody("[query types]\nSELECT DISTINCT asset_type FROM master ORDER BY asset_type\n" + assets,
                              "{{types_count}}|{{#types}}[{{_index}} {{asset_type}} {{assets_count}}:"
                              "{{#assets}}{{asset_id}}={{asset_name}}{{^asset_name}}none{{/asset_name}}"
                              "/{{asset_type}};{{/assets}}]{{/types}}"),
                     &error);
        QVERIFY2(t, qPrintable(error.message()));
        const auto out = ReportRunner::run(*t, path, store::DatabasePassword::current(), {}, &error);
        QVERIFY2(out, qPrintable(error.message()));
        // Traced: the three types sort as Hardware, the type with apostrophes, then People, giving
        // a count of 3 and indexes 1 to 3. The second name has its <, >, & and apostrophes turned
        // into entities and its newline into <br>, and the unnamed asset prints none.
        QCOMPARE(out->html,
                 QStringLiteral("3|[1 Hardware 2:HW-1=Server/Hardware;HW-2=&lt;b&gt;Router&lt;/b&gt; &amp; &#39;co&#39;"
                                "<br>second line/Hardware;][2 O&#39;Brien&#39;s 1:X-1=none/O&#39;Brien&#39;s;]"
                                "[3 People 1:P-1=Staff/People;]"));

        // In the laid-out document the markup is plain text.
        const ReportDocument document(*out, PageSetup::forLocale(QLocale(QLocale::German), QPageLayout::Portrait));
        // The document is laid out with a German page setup. plainText is its laid-out text, in
        // which the entities read as plain characters again.
        QVERIFY(document.plainText().contains(QLatin1String("<b>Router</b> & 'co'")));
    }

    // Rows matched on a key reach every parent row of that key, not only the first.
    void aKeyTwiceInTheParentGetsItsRowsTwice()
    {
        test::ProjectFixture fx;
        const QString path = fx.newProject();
        QVERIFY(test::addRegisterRow(fx.db(), QStringLiteral("Hardware"), QStringLiteral("HW-1"),
                                     QStringLiteral("Server")));
        QVERIFY(test::addRegisterRow(fx.db(), QStringLiteral("Hardware"), QStringLiteral("HW-2"),
                                     QStringLiteral("Router")));
        ReportError error;
        // Without DISTINCT the types query gives Hardware twice, once per register row, so the
        // same key appears in two parent rows.
        const auto t = parsed(withBody("[query types]\nSELECT asset_type FROM master ORDER BY ID\n"
                                       "[query assets in types on asset_type]\nSELECT asset_type, asset_id FROM master "
                                       "ORDER BY ID\n",
                                       "{{#types}}[{{#assets}}{{asset_id}};{{/assets}}]{{/types}}"),
                              &error);
        QVERIFY2(t, qPrintable(error.message()));
        const auto out = ReportRunner::run(*t, path, store::DatabasePassword::current(), {}, &error);
        QVERIFY2(out, qPrintable(error.message()));
        // Each of the two parent rows receives both matched assets, so the list prints twice.
        QCOMPARE(out->html, QStringLiteral("[HW-1;HW-2;][HW-1;HW-2;]"));
    }

    // The open project keeps its lock while a report reads the saved file; the report sees what
    // is committed.
    void aReportReadsTheSavedFileWithoutTakingItsLock()
    {
        test::ProjectFixture fx;
        const QString path = fx.newProject();
        QVERIFY(test::addRegisterRow(fx.db(), QStringLiteral("Hardware"), QStringLiteral("HW-1"),
                                     QStringLiteral("Server")));
        ReportError error;
        const auto t = parsed(withBody("[query n]\nSELECT count(*) AS n FROM master\n", "{{#n}}{{n}}{{/n}}"), &error);
        QVERIFY(t);
        const auto out = ReportRunner::run(*t, path, store::DatabasePassword::current(), {}, &error);
        QVERIFY2(out, qPrintable(error.message()));
        // The first run sees the one committed row.
        QCOMPARE(out->html, QStringLiteral("1"));
        // The session still holds its project and saves to it; the next report sees the change.
        QVERIFY(test::addRegisterRow(fx.db(), QStringLiteral("Hardware"), QStringLiteral("HW-2"),
                                     QStringLiteral("Router")));
        const auto again = ReportRunner::run(*t, path, store::DatabasePassword::current(), {}, &error);
        QVERIFY2(again, qPrintable(error.message()));
        QCOMPARE(again->html, QStringLiteral("2"));
        store::StoreError storeError;
        // open must fail while the fixture's session still holds the project. This shows that the
        // report's reads neither took nor released the session's lock.
        QVERIFY2(!store::ProjectDatabase::open(path, store::DatabasePassword::current(), &storeError),
                 "the session must still hold the lock");
    }

    // A run of the open project is handed the key its file is sealed with and reads the file without
    // deriving the key again: it needs no password. The key of another project is no use for this one.
    void aRunOfTheOpenProjectReadsItWithItsKey()
    {
        test::ProjectFixture fx;
        // Copying the key while other.qrm is the open project gives a key that belongs to a
        // different file. It is kept for use after the next project is made.
        const QString other = fx.newProject(QStringLiteral("other.qrm"));
        const std::shared_ptr<const store::SealingKey> otherKey = fx.db()->sealingKeyCopy();
        const QString path = fx.newProject();
        QVERIFY(test::addRegisterRow(fx.db(), QStringLiteral("Hardware"), QStringLiteral("HW-1"),
                                     QStringLiteral("Server")));
        ReportError error;
        const auto t = parsed(withBody("[query n]\nSELECT count(*) AS n FROM master\n", "{{#n}}{{n}}{{/n}}"), &error);
        QVERIFY(t);
        ReportRunner::Options options;
        options.key = fx.db()->sealingKeyCopy();
        QVERIFY(options.key && otherKey);
        // A wrong password with the right key still opens the file, so the key alone is enough.
        const auto out = ReportRunner::run(*t, path, QStringLiteral("not the password"), options, &error);
        QVERIFY2(out, qPrintable(error.message()));
        QCOMPARE(out->html, QStringLiteral("1"));

        options.key = otherKey;
        // The wrong key with the wrong password fails, and the message speaks of the password.
        QVERIFY(!ReportRunner::run(*t, path, QStringLiteral("not the password"), options, &error));
        QVERIFY2(error.message().contains(QLatin1String("password")), qPrintable(error.message()));
        // The wrong key with the right password succeeds: a key that does not fit leaves the
        // password to open the file.
        const auto fromPassword = ReportRunner::run(*t, path, store::DatabasePassword::current(), options, &error);
        QVERIFY2(fromPassword, qPrintable(error.message()));
        QCOMPARE(fromPassword->html, QStringLiteral("1"));
    }

    void aProjectThatCannotBeReadIsReported()
    {
        test::ProjectFixture fx;
        const QString path = fx.newProject();
        ReportError error;
        const auto t = parsed(withBody("", "x"), &error);
        // A wrong password and a missing file both fail with the project's file name only, not its
        // folder, after the template's name.
        QVERIFY(!ReportRunner::run(*t, path, QStringLiteral("not the password"), {}, &error));
        QVERIFY2(error.message().startsWith(QLatin1String("t.cat: the project file fixture.qrm could not be read: ")),
                 qPrintable(error.message()));
        QVERIFY(!ReportRunner::run(*t, fx.path(QStringLiteral("none.qrm")), store::DatabasePassword::current(), {},
                                   &error));
        QVERIFY(error.message().startsWith(QLatin1String("t.cat: the project file none.qrm could not be read: ")));
    }

    void aCancelledRunStops()
    {
        test::ProjectFixture fx;
        const QString path = fx.newProject();
        ReportError error;
        // 100,000 rows, far more than the run could read before the cancel answers yes.
        const auto t = parsed(withBody("[query many]\nWITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                       "WHERE i < 100000) SELECT i FROM n\n",
                                       "{{#many}}{{i}}{{/many}}"),
                              &error);
        QVERIFY2(t, qPrintable(error.message()));
        int polls = 0;
        ReportRunner::Options options;
        // The callback answers yes on its fourth call. A count of exactly 4 afterwards shows that
        // the run stops at the first yes and asks nothing more.
        options.cancelled = [&polls] { return ++polls > 3; };
        QVERIFY(!ReportRunner::run(*t, path, store::DatabasePassword::current(), options, &error));
        QVERIFY(error.cancelled);
        QCOMPARE(polls, 4);
    }

    // A statement that would never end stops when the run is cancelled: the engine asks whether to go
    // on while the statement runs, and a cancel from another thread interrupts it.
    void aQueryThatNeverEndsStops_data()
    {
        QTest::addColumn<bool>("fromAnotherThread");
        QTest::newRow("asked by the run") << false;
        QTest::newRow("cancelled from another thread") << true;
    }

    void aQueryThatNeverEndsStops()
    {
        QFETCH(bool, fromAnotherThread);
        test::ProjectFixture fx;
        const QString path = fx.newProject();
        ReportError error;
        // The recursion has no WHERE, so count(*) never returns; only a cancel can end the
        // statement.
        const auto t = parsed(withBody("[query n]\nWITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                                       "SELECT count(*) AS c FROM n\n",
                                       "{{#n}}{{c}}{{/n}}"),
                              &error);
        QVERIFY2(t, qPrintable(error.message()));
        // Atomic because the run thread increments it while the test thread reads it in
        // QTRY_VERIFY_WITH_TIMEOUT.
        std::atomic<int> polls{ 0 };
        ReportCancel cancel;
        ReportRunner::Options options;
        // In the first row, the run's own callback turns to yes after 100 calls. In the second row
        // it never does, so only ReportCancel::cancel from the test thread can stop the run.
        options.cancelled = [&] { return ++polls > 100 && !fromAnotherThread; };
        options.cancel = &cancel;
        std::optional<ReportOutput> out;
        // The run goes on its own thread, which leaves the test thread free to cancel. out and
        // error are written there and read only after join.
        std::thread run(
            [&] { out = ReportRunner::run(*t, path, store::DatabasePassword::current(), options, &error); });
        if (fromAnotherThread) {
            // Once the statement is well under way.
            QTRY_VERIFY_WITH_TIMEOUT(polls > 100, 60000);
            cancel.cancel();
        }
        run.join();
        QVERIFY(!out);
        QVERIFY2(error.cancelled, qPrintable(error.message()));
    }

    // Filling in a body whose sections repeat one another stops when the run is cancelled.
    void aBodyThatRepeatsWithoutEndStops()
    {
        test::ProjectFixture fx;
        const QString path = fx.newProject();
        ReportError error;
        // Twelve nested sections over 50 rows would print the value 50 to the 12th power times;
        // only the cancel can end that.
        const auto t = parsed(withBody("[query n]\nWITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                       "WHERE i < 50) SELECT i FROM n\n",
                                       QByteArray("{{#n}}").repeated(12) + "{{i}}" + QByteArray("{{/n}}").repeated(12)),
                              &error);
        QVERIFY2(t, qPrintable(error.message()));
        int polls = 0;
        ReportRunner::Options options;
        // The rows are read with a few asks; the rest come while the body is filled in.
        options.cancelled = [&polls] { return ++polls > 1000; };
        QVERIFY(!ReportRunner::run(*t, path, store::DatabasePassword::current(), options, &error));
        QVERIFY2(error.cancelled, qPrintable(error.message()));
        // Exactly 1001 calls: the run stops at the first yes, in the middle of filling in the
        // body.
        QCOMPARE(polls, 1001);
    }

    // A spreadsheet needs the sheet query alone: the other queries, which only the body needs, are
    // neither prepared nor run, and the body is not filled in. The sheet keeps its bounds.
    void anExportRunsTheSheetQueryAlone()
    {
        test::ProjectFixture fx;
        const QString path = fx.newProject();
        ReportError error;
        const auto t = parsed("[report]\ntitle = T\nsheet = rows\nsheet-name = Register\nrisk-columns = Risk\n"
                              "[query body_only]\nSELECT json('{}') AS j\n"
                              "[query rows]\nSELECT 'Server' AS \"Asset\", 11 AS \"Risk\", NULL AS \"Note\"\n"
                              "UNION ALL SELECT 'Mail & web', 2.5, 'x'\n"
                              "[body]\n{{#body_only}}{{j}}{{/body_only}}{{#rows}}<p>{{Asset}}</p>{{/rows}}",
                              &error);
        QVERIFY2(t, qPrintable(error.message()));
        // A run with the default options prepares every query, so it fails on body_only.
        QVERIFY(!ReportRunner::run(*t, path, store::DatabasePassword::current(), {}, &error));
        QVERIFY2(error.message().startsWith(QLatin1String("t.cat, line 6: query body_only may only read")),
                 qPrintable(error.message()));

        ReportRunner::Options options;
        // With sheetOnly set, the body's query is neither prepared nor run, and the run succeeds.
        options.sheetOnly = true;
        const auto out = ReportRunner::run(*t, path, store::DatabasePassword::current(), options, &error);
        QVERIFY2(out, qPrintable(error.message()));
        // The body is not filled in, so html stays empty.
        QVERIFY(out->html.isEmpty());
        QCOMPARE(out->sheet.name, QStringLiteral("Register"));
        QCOMPARE(out->sheet.headers, QStringList({ "Asset", "Risk", "Note" }));
        // Risk is the second column of the sheet query, index 1.
        QCOMPARE(out->sheet.riskColumns, std::vector<int>{ 1 });
        QCOMPARE(out->sheet.rows.size(), size_t(2));
        // Values keep the types SQLite gives them: the integer as a qlonglong, NULL as an invalid
        // QVariant, and, in the next row, 2.5 as a double.
        QCOMPARE(out->sheet.rows[0],
                 (std::vector<QVariant>{ QVariant(QStringLiteral("Server")), QVariant(qlonglong(11)), QVariant() }));
        QCOMPARE(out->sheet.rows[1],
                 (std::vector<QVariant>{ QVariant(QStringLiteral("Mail & web")), QVariant(2.5),
                                         QVariant(QStringLiteral("x")) }));

        const auto bounded = parsed(
            "[report]\ntitle = T\nsheet = n\n[query n]\nWITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
            "WHERE i < 10000) SELECT i, 'row number ' || i AS text FROM n\n[body]\nx",
            &error);
        QVERIFY(bounded);
        // 1,000,000 bytes is printed as 977 KiB: 1,000,000 / 1024 is about 976.6, rounded up.
        options.limits.dataBytes = 1000 * 1000;
        QVERIFY(!ReportRunner::run(*bounded, path, store::DatabasePassword::current(), options, &error));
        QCOMPARE(error.message(),
                 QStringLiteral("t.cat, line 4: query n: the report's data would take more than 977 "
                                "KiB of memory"));

        const auto withoutSheet = parsed(withBody("", "x"), &error);
        QVERIFY(withoutSheet);
        // options still has sheetOnly set, and a template without a sheet setting has nothing to
        // export.
        QVERIFY(!ReportRunner::run(*withoutSheet, path, store::DatabasePassword::current(), options, &error));
        QCOMPARE(error.message(), QStringLiteral("t.cat: the report \"T\" has no table to export"));
    }

    // A run limited to one asset or one owner reads, in its own copy of the project, only that
    // asset's or owner's register rows, and for an owner only the documents and traceability records
    // that are the owner's responsibility; the project file stays as it was. Values are bound: a
    // quote is part of a name. One that matches nothing fails the run.
    void aRunLimitedToOneAssetOrOwner_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("risks"); // asset/owner of each register row left
        QTest::addColumn<QString>("html"); // the documents and records left, or the error
        const int asset = int(ReportLimit::Kind::Asset);
        const int owner = int(ReportLimit::Kind::Owner);
        // Kind None with an empty value keeps the whole register; the run is not limited at all.
        QTest::newRow("the whole register") << int(ReportLimit::Kind::None) << ""
                                            << "A-1/O'Brien A-2/Smith A-3/Smith"
                                            << "D=Jones|O&#39;Brien|Smith;R=O&#39;Brien|Smith;";
        // An asset limit narrows only the register rows; all documents and records are kept.
        QTest::newRow("one asset") << asset << "A-3"
                                   << "A-3/Smith"
                                   << "D=Jones|O&#39;Brien|Smith;R=O&#39;Brien|Smith;";
        // An owner limit narrows register rows, documents and traceability records alike. The
        // apostrophe is part of the value, and in the HTML it appears as an entity.
        QTest::newRow("one owner with a quote") << owner << "O'Brien"
                                                << "A-1/O'Brien"
                                                << "D=O&#39;Brien;R=O&#39;Brien;";
        // An owner who has a document but no register row still gets a run, showing that document
        // alone.
        QTest::newRow("an owner of a document only") << owner << "Jones"
                                                     << ""
                                                     << "D=Jones;";
        QTest::newRow("an asset of nothing") << asset << "A-9"
                                             << ""
                                             << "t.cat: no risk of the register is of the asset \"A-9\"";
        // The value is bound, not written into the SQL, so the quote and the OR clause are part of
        // an asset id that matches nothing.
        QTest::newRow("an asset that would be SQL")
            << asset << "A-1' OR '1'='1"
            << ""
            << "t.cat: no risk of the register is of the asset \"A-1' OR '1'='1\"";
        // Matching is case-sensitive: this lower-case value matches none of the rows, whose owner
        // is capitalised.
        QTest::newRow("an owner of nothing")
            << owner << "smith"
            << ""
            << "t.cat: no risk, document or traceability record has the owner \"smith\"";
    }
    void aRunLimitedToOneAssetOrOwner()
    {
        QFETCH(int, kind);
        QFETCH(QString, value);
        QFETCH(QString, risks);
        QFETCH(QString, html);
        test::ProjectFixture fx;
        const QString path = fx.newProject();
        // A new project comes with document rows of its own. They are removed so that the expected
        // lists hold only the rows inserted below.
        QVERIFY(execute(fx, QStringLiteral("DELETE FROM docu_details")));
        QVERIFY(test::addRegisterRow(fx.db(), QStringLiteral("Hardware"), QStringLiteral("A-1"),
                                     QStringLiteral("Server"), QString(), QStringLiteral("O'Brien")));
        QVERIFY(test::addRegisterRow(fx.db(), QStringLiteral("Hardware"), QStringLiteral("A-2"),
                                     QStringLiteral("Router"), QString(), QStringLiteral("Smith")));
        QVERIFY(test::addRegisterRow(fx.db(), QStringLiteral("Hardware"), QStringLiteral("A-3"),
                                     QStringLiteral("Server"), QString(), QStringLiteral("Smith")));
        // In SQL text an apostrophe is doubled, so the value stored has a single apostrophe.
        for (const char* who : { "O''Brien", "Smith", "Jones" })
            QVERIFY(execute(fx,
                            QStringLiteral("INSERT INTO docu_details (docu_details, responsibility) "
                                           "VALUES ('Plan', '%1')")
                                .arg(QLatin1String(who))));
        for (const char* who : { "O''Brien", "Smith" })
            QVERIFY(execute(fx,
                            QStringLiteral("INSERT INTO trace (description, responsibility) VALUES ('Log', '%1')")
                                .arg(QLatin1String(who))));
        ReportError error;
        // documents and records each give one row, with the responsibilities sorted and joined by
        // |. When group_concat finds no rows it gives NULL, and {{#who}} then prints nothing,
        // which is why the document-only owner's row has no R= part.
        const auto t = parsed(
            "[report]\ntitle = T\nsheet = risks\n"
            "[query risks]\nSELECT asset_id AS \"Asset\", owner AS \"Owner\" FROM master ORDER BY ID\n"
            "[query documents]\nSELECT group_concat(responsibility, '|') AS who FROM "
            "(SELECT responsibility FROM docu_details ORDER BY 1)\n"
            "[query records]\nSELECT group_concat(responsibility, '|') AS who FROM "
            "(SELECT responsibility FROM trace ORDER BY 1)\n"
            "[body]\n{{#documents}}{{#who}}D={{who}};{{/who}}{{/documents}}{{#records}}{{#who}}R={{who}};{{/who}}"
            "{{/records}}",
            &error);
        QVERIFY2(t, qPrintable(error.message()));
        // The file's bytes are read before the run and compared after it: the limited run must
        // leave the project file untouched, whether it succeeds or fails.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray saved = file.readAll();
        file.close();

        ReportRunner::Options options;
        options.limit = ReportLimit{ ReportLimit::Kind(kind), value };
        // collectChoices fills out->choices with every asset and owner that a limit could name.
        options.collectChoices = true;
        const auto out = ReportRunner::run(*t, path, store::DatabasePassword::current(), options, &error);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), saved);
        // Expected values beginning with t.cat: are failures.
        if (html.startsWith(QLatin1String("t.cat:"))) {
            QVERIFY(!out);
            QCOMPARE(error.message(), html);
            return;
        }
        QVERIFY2(out, qPrintable(error.message()));
        QStringList left;
        // Each register row that is left is written as asset/owner, and the rows are joined by
        // spaces to compare with the risks column.
        for (const auto& row : out->sheet.rows)
            left << row.at(0).toString() + QLatin1Char('/') + row.at(1).toString();
        QCOMPARE(left.join(QLatin1Char(' ')), risks);
        QCOMPARE(out->html, html);
        // The output carries the limit's caption, which is empty when there is no limit.
        QCOMPARE(out->limit, options.limit.caption());
        QCOMPARE(out->limit.isEmpty(), kind == int(ReportLimit::Kind::None));
        // What the report could be limited to is the whole project's, whatever this run's limit.
        QCOMPARE(out->choices.assets, QStringList({ "A-1", "A-2", "A-3" }));
        // Owners are listed sorted and each only once, gathered from register rows, documents and
        // records together, so the document-only owner is among them.
        QCOMPARE(out->choices.owners, QStringList({ "Jones", "O'Brien", "Smith" }));
    }

    // A run that would hold more than its bounds stops and says which bound it went past.
    void aRunStaysWithinItsMemory_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");
        // The rows of a query run in a row are all held by that row.
        const QByteArray rows = "[query one]\nSELECT 1 AS k\n"
                                "[query n in one]\nWITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                "WHERE i < 10000) SELECT i, 'row number ' || i AS text FROM n\n";
        QTest::newRow("rows read")
            << withBody(rows, "{{#one}}{{n_count}}{{/one}}")
            << "t.cat, line 6: query n: the report's data would take more than 977 KiB of memory";
        QTest::newRow("rows repeated, on many lines")
            << withBody("[query n]\nSELECT 1 AS i UNION ALL SELECT 2 UNION ALL SELECT 3\n",
                        QByteArray("{{#n}}\n").repeated(12) + "<p>{{i}}</p>\n" + QByteArray("{{/n}}\n").repeated(12))
            << "t.cat, line 8: the report is larger than 977 KiB of HTML";
        QTest::newRow("rows repeated, on one line")
            << withBody("[query n]\nSELECT 1 AS i UNION ALL SELECT 2 UNION ALL SELECT 3\n",
                        QByteArray("{{#n}}").repeated(12) + "<p>{{i}}</p>" + QByteArray("{{/n}}").repeated(12))
            << "t.cat, line 8: the report is larger than 977 KiB of HTML";
    }

    void aRunStaysWithinItsMemory()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        test::ProjectFixture fx;
        const QString path = fx.newProject();
        ReportError error;
        const auto t = parsed(text, &error);
        QVERIFY2(t, qPrintable(error.message()));
        ReportRunner::Options options;
        // Both bounds are 1,000,000 bytes, and each is reported as 977 KiB.
        options.limits.dataBytes = 1000000;
        options.limits.htmlBytes = 1000000;
        const auto out = ReportRunner::run(*t, path, store::DatabasePassword::current(), options, &error);
        QVERIFY2(!out, out ? qPrintable(QString::number(out->html.size())) : "");
        QCOMPARE(error.message(), message);
        // Going past a bound is a failure, not a cancel.
        QVERIFY(!error.cancelled);
    }

    // A run that would go on without end, reading rows or repeating them, fails once it has taken
    // more rows, or filled in the body in more steps, than its bounds allow: one message, naming the
    // query or the body, and not a cancel. Each would otherwise run until it is cancelled.
    void aRunThatRepeatsWithoutEndFails_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");
        const QByteArray endless = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i FROM n\n";
        const QByteArray tenRows
            = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10) SELECT i FROM n\n";
        // The 20,000 in the message is the rows bound the test sets below.
        const QString tooManyRows = QStringLiteral("query %1: the report takes more than 20000 rows from its queries; "
                                                   "does a query or a section of rows repeat without end?");
        QTest::newRow("a query without end") << withBody("[query n]\n" + endless, "{{#n}}<p>{{i}}</p>{{/n}}")
                                             << "t.cat, line 4: " + tooManyRows.arg("n");
        // Counting alone still reads the rows, so {{n_count}} over an endless query fails the same
        // way.
        QTest::newRow("a query without end, counted only")
            << withBody("[query n]\n" + endless, "<p>{{n_count}}</p>") << "t.cat, line 4: " + tooManyRows.arg("n");
        QTest::newRow("a query without end in each row") << withBody(
            "[query one]\nSELECT 1 AS k\n[query n in one]\n" + endless, "{{#one}}{{#n}}<p>{{i}}</p>{{/n}}{{/one}}")
                                                         << "t.cat, line 6: " + tooManyRows.arg("n");
        QTest::newRow("3000 parent rows of one key")
            << withBody("[query p]\nWITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                        "SELECT 1 AS k, i FROM n\n"
                        "[query c in p on k]\nWITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                        "i < 3000) SELECT 1 AS k, i AS v FROM n\n",
                        "{{#p}}<p>{{#c}}{{v}} {{/c}}</p>{{/p}}")
            << "t.cat, line 6: " + tooManyRows.arg("c");
        QTest::newRow("a list inside itself 12 deep")
            << withBody("[query n]\n" + tenRows, QByteArray("{{#n}}").repeated(12) + QByteArray("{{/n}}").repeated(12))
            << "t.cat, line 4: " + tooManyRows.arg("n");
        // Two openings followed by ten more make the same twelve levels, and rows taken again are
        // counted again.
        QTest::newRow("a list read again inside itself 12 deep")
            << withBody("[query n]\n" + tenRows,
                        "{{#n}}{{#n}}" + QByteArray("{{#n}}").repeated(10) + QByteArray("{{/n}}").repeated(12))
            << "t.cat, line 4: " + tooManyRows.arg("n");
        QTest::newRow("a row's list inside itself 12 deep")
            << withBody("[query one]\nSELECT 1 AS k\n[query n in one]\n" + tenRows,
                        "{{#one}}" + QByteArray("{{#n}}").repeated(12) + QByteArray("{{/n}}").repeated(12) + "{{/one}}")
            << "t.cat, line 10: filling in the body takes more than 1000000 steps; does a section repeat a list "
               "inside itself?";
    }

    void aRunThatRepeatsWithoutEndFails()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        test::ProjectFixture fx;
        const QString path = fx.newProject();
        ReportError error;
        const auto t = parsed(text, &error);
        QVERIFY2(t, qPrintable(error.message()));
        ReportRunner::Options options;
        // Bounds low enough for each row to end quickly; the expected messages quote them.
        options.limits.rows = 20000;
        options.limits.bodySteps = 1000000;
        // Far more asks than the bounds take: a run they do not end is cancelled here.
        int asked = 0;
        options.cancelled = [&asked] { return ++asked > 100000; };
        const auto out = ReportRunner::run(*t, path, store::DatabasePassword::current(), options, &error);
        QVERIFY2(!out, out ? qPrintable(QString::number(out->html.size())) : "");
        QCOMPARE(error.message(), message);
        QVERIFY(!error.cancelled);
    }

    // Parent rows that share a key take its rows without the whole query being read again for each:
    // read for each of 200 parent rows, a query of 1,000 rows would take 200,000 rows, with as many
    // asks whether to stop as that takes.
    void parentRowsOfOneKeyDoNotEachReadTheQuery()
    {
        test::ProjectFixture fx;
        const QString path = fx.newProject();
        ReportError error;
        // All 200 parent rows have key 1, and of the 1,000 child rows only the one with k = 1
        // matches, so each parent prints v1;.
        const auto t = parsed(
            withBody("[query p]\nWITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                     "SELECT 1 AS k FROM n\n"
                     "[query c in p on k]\nWITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                     "1000) SELECT i AS k, 'v' || i AS v FROM n\n",
                     "{{#p}}{{#c}}{{v}};{{/c}}{{/p}}"),
            &error);
        QVERIFY2(t, qPrintable(error.message()));
        int asked = 0;
        ReportRunner::Options options;
        // More than 1,000 calls would cancel the run, while reading the child query once per
        // parent row would take 200,000 rows and call far more often.
        options.cancelled = [&asked] { return ++asked > 1000; };
        const auto out = ReportRunner::run(*t, path, store::DatabasePassword::current(), options, &error);
        QVERIFY2(out, qPrintable(error.message()));
        // Each of the 200 parent rows prints its single matched value.
        QCOMPARE(out->html, QStringLiteral("v1;").repeated(200));
    }

    // A row made into the body's data takes several times what its values take as read; a long list
    // of narrow rows counts what it takes made, not only what was read.
    void aListOfNarrowRowsCountsWhatItsRowsTake()
    {
        test::ProjectFixture fx;
        const QString path = fx.newProject();
        ReportError error;
        // 5,000 rows of one short value: about 500 kB as read, and well over 1 MB made.
        const auto t = parsed(withBody("[query one]\nSELECT 1 AS k\n[query n in one]\nWITH RECURSIVE n(i) AS "
                                       "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) SELECT i FROM n\n",
                                       "{{#one}}{{n_count}}{{/one}}"),
                              &error);
        QVERIFY2(t, qPrintable(error.message()));
        ReportRunner::Options options;
        options.limits.dataBytes = 1000000;
        QVERIFY(!ReportRunner::run(*t, path, store::DatabasePassword::current(), options, &error));
        QCOMPARE(error.message(),
                 QStringLiteral("t.cat, line 6: query n: the report's data would take more than 977 KiB of memory"));
    }

    // The same reports within the bounds: the bounds count what a run holds, not more.
    void aRunWithinItsBoundsIsMade()
    {
        test::ProjectFixture fx;
        const QString path = fx.newProject();
        ReportError error;
        // 500 rows repeated through two nested sections give 250,000 paragraphs.
        const auto t
            = parsed(withBody("[query n]\nWITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                              "WHERE i < 500) SELECT i, 'row number ' || i AS text FROM n\n",
                              QByteArray("{{#n}}").repeated(2) + "<p>{{text}}</p>" + QByteArray("{{/n}}").repeated(2)),
                     &error);
        QVERIFY2(t, qPrintable(error.message()));
        ReportRunner::Options options;
        // The same data bound as in the failing runs above; 500 rows of a top-level query stay
        // within it.
        options.limits.dataBytes = 1000000;
        // The body is one line of about 5.2 MB, which the bound sees only as it is made.
        options.limits.htmlBytes = 7000000;
        const auto out = ReportRunner::run(*t, path, store::DatabasePassword::current(), options, &error);
        QVERIFY2(out, qPrintable(error.message()));
        // 500 times 500: the inner section goes through every row once for each outer row.
        QCOMPARE(out->html.count(QLatin1String("<p>")), 250000);
    }

    // The rows of a query at the body's top level are read as the body reaches them and let go after:
    // a run holds one at a time, however many there are, and a body that goes through them twice reads
    // them twice, in the same order.
    void aTopLevelQueryIsHeldOneRowAtATime()
    {
        test::ProjectFixture fx;
        const QString path = fx.newProject();
        ReportError error;
        // 20,000 rows. The body counts them, prints each text, then goes through them again
        // printing _index.
        const auto t = parsed(withBody("[query n]\nWITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                       "WHERE i < 20000) SELECT i, 'row number ' || i AS text FROM n\n",
                                       "{{n_count}}{{#n}}<p>{{text}}</p>{{/n}}{{#n}}<i>{{_index}}</i>{{/n}}"),
                              &error);
        QVERIFY2(t, qPrintable(error.message()));
        ReportRunner::Options options;
        // Well under what the 20,000 rows would take if the run held them all.
        options.limits.dataBytes = 100000;
        options.limits.htmlBytes = 7000000;
        const auto out = ReportRunner::run(*t, path, store::DatabasePassword::current(), options, &error);
        QVERIFY2(out, qPrintable(error.message()));
        // n_count still reports 20,000, so the count is known without the run holding the rows.
        QVERIFY(out->html.startsWith(QLatin1String("20000<p>row number 1</p><p>row number 2</p>")));
        QCOMPARE(out->html.count(QLatin1String("<p>")), 20000);
        // The second pass starts _index again at 1, right after the first pass's last row.
        QVERIFY(out->html.contains(QLatin1String("<p>row number 20000</p><i>1</i><i>2</i>")));
        // The second pass ends at index 20,000, in the same order as the first.
        QVERIFY(out->html.endsWith(QLatin1String("<i>19999</i><i>20000</i>")));
    }

    // A run hands on the start of a long body as soon as it has made it, once, as it will end up in
    // the whole output, so that a preview can show the first pages while the run goes on; a short
    // body is handed on whole at the end only.
    void theStartOfALongBodyIsHandedOnAsItIsMade_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("handedOn");
        // 2000 rows of about fifteen characters each make a body many times the 1,000 leading
        // characters, so its start is handed on. 20 rows make a body under 1,000 characters, which
        // is only given whole.
        QTest::newRow("long") << 2000 << true;
        QTest::newRow("short") << 20 << false;
    }
    void theStartOfALongBodyIsHandedOnAsItIsMade()
    {
        QFETCH(int, rows);
        QFETCH(bool, handedOn);
        test::ProjectFixture fx;
        const QString path = fx.newProject();
        ReportError error;
        const auto t = parsed(withBody(QByteArray("[query n]\nWITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                                  "FROM n WHERE i < ")
                                           + QByteArray::number(rows) + ") SELECT i FROM n\n",
                                       "<h1>{{title}}</h1>{{#n}}<p>row {{i}}</p>\n{{/n}}"),
                              &error);
        QVERIFY2(t, qPrintable(error.message()));
        QList<ReportOutput> handed;
        ReportRunner::Options options;
        // leadingChars is the size the start must reach before it is handed on; leading is the
        // callback that receives it.
        options.leadingChars = 1000;
        options.leading = [&handed](const ReportOutput& leading) { handed << leading; };
        const auto out = ReportRunner::run(*t, path, store::DatabasePassword::current(), options, &error);
        QVERIFY2(out, qPrintable(error.message()));
        QCOMPARE(out->leadingHandedOn, handedOn);
        QCOMPARE(handed.size(), handedOn ? 1 : 0);
        if (!handedOn)
            return;
        const ReportOutput& leading = handed.first();
        // What is handed on is exactly ReportDocument::leadingPart of the final HTML at the same
        // size, so a preview's first pages match the whole report's.
        QCOMPARE(leading.html, ReportDocument::leadingPart(out->html, 1000));
        // The leading part is under a tenth of the whole body.
        QVERIFY(leading.html.size() < out->html.size() / 10);
        // It ends after a whole paragraph, never inside one.
        QVERIFY(leading.html.endsWith(QLatin1String("</p>")));
        QCOMPARE(leading.projectName, out->projectName);
        QCOMPARE(leading.title, out->title);
        QCOMPARE(leading.generated, out->generated);
        // The leading output carries the header fields but no sheet rows.
        QVERIFY(leading.sheet.rows.empty());
    }

    // Sections may nest as deep as the bound: the installed templates nest four or five deep.
    void aBodyMayNestSixtyFourDeep()
    {
        test::ProjectFixture fx;
        const QString path = fx.newProject();
        ReportError error;
        // n has a single row, so every nested level prints the same v once, and the output is a
        // single x.
        const auto t = parsed(withBody("[query n]\nSELECT 'x' AS v\n",
                                       QByteArray("{{#n}}").repeated(ReportTemplate::MaxSectionDepth) + "{{v}}"
                                           + QByteArray("{{/n}}").repeated(ReportTemplate::MaxSectionDepth)),
                              &error);
        QVERIFY2(t, qPrintable(error.message()));
        const auto out = ReportRunner::run(*t, path, store::DatabasePassword::current(), {}, &error);
        QVERIFY2(out, qPrintable(error.message()));
        QCOMPARE(out->html, QStringLiteral("x"));
    }

    // Laying out a long report stops when it is cancelled, and leaves a document without pages.
    void aLayoutStopsWhenCancelled()
    {
        ReportOutput output;
        output.title = QStringLiteral("Register");
        // 300 small tables, each with a header row, make a report of many pages.
        for (int i = 0; i < 300; ++i)
            output.html += QStringLiteral("<table><thead><tr><th>Head</th></tr></thead><tr><td>row %1</td></tr>"
                                          "<tr><td>more</td></tr></table>")
                               .arg(i);
        const PageSetup setup = PageSetup::forLocale(QLocale(QLocale::French), QPageLayout::Portrait);
        int asked = 0;
        // The callback answers yes on its second call.
        const ReportDocument cancelled(output, setup, [&asked] { return ++asked > 1; });
        QVERIFY(!cancelled.isLaidOut());
        QCOMPARE(cancelled.pageCount(), 0);
        // A cancelled layout is not an error: layoutError stays empty and pageCount is 0.
        QVERIFY(cancelled.layoutError().isEmpty());
        // Exactly two calls: the layout stops at the first yes.
        QCOMPARE(asked, 2);

        asked = 0;
        // Allowed 1,000 calls, the layout finishes, and it must have asked more than twice along
        // the way.
        const ReportDocument whole(output, setup, [&asked] { return ++asked > 1000; });
        QVERIFY(whole.isLaidOut());
        QVERIFY(whole.pageCount() > 10);
        QVERIFY(asked > 2);
    }

    // HTML that Qt would take minutes or more to read or lay out is not laid out: deeply nested
    // tables (each level doubles the time) and elements left open in a repeated section (the time to
    // read grows with the number of elements times their depth).
    void htmlThatQtWouldTakeForeverOverIsRefused_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("error"); // empty: laid out
        // Six is the deepest nesting of tables allowed; seven is refused.
        const QString tables = QStringLiteral("the report's tables nest more than 6 deep");
        const QString elements = QStringLiteral("the report's HTML nests more than 128 elements deep; is an element "
                                                "of a repeated section left open?");
        // Seven tables are opened and none is closed, so each one opens inside the last cell of
        // the one before.
        QTest::newRow("tables 7 deep") << QStringLiteral("<table><tr><td>").repeated(7) + QStringLiteral("x") << tables;
        // Ten cells after a closed row are expected to count as tables nested past 6.
        QTest::newRow("cells after a closed row") << QStringLiteral("<table><tr><td>a</td>")
                + QStringLiteral("<td>x</td></tr>").repeated(10)
                + QStringLiteral("</table>") << tables;
        const QString cells = QStringLiteral("a table of the report has more than 50000 cells; a long table is best "
                                             "made of tables of fewer rows");
        // 2501 rows of 20 cells make 50,020 cells, just past the bound of 50,000.
        QTest::newRow("a table of 2501 rows of 20 cells") << QStringLiteral("<table>")
                + QStringLiteral("<tr>%1</tr>").arg(QStringLiteral("<td>x</td>").repeated(20)).repeated(2501)
                                                          << cells;
        // The cells are counted by their spans: 50 rows spanning 1001 columns make 50,050 before
        // the last row. The blanks around = still read as a colspan.
        QTest::newRow("a table of wide cells")
            << QStringLiteral("<table>") + QStringLiteral("<tr><td colspan = \"1001\">x</td></tr>").repeated(50)
                + QStringLiteral("<tr><td>y</td></tr>")
            << cells;
        // A colspan whose quote runs into the next attribute leaves the first cell malformed; the
        // 26 rows of 2000 cells after it, 52,000 cells, still go past the bound.
        QTest::newRow("a quote left open") << QStringLiteral("<table><tr><th colspan=\"4-1 width=\"2%\">x</th></tr>")
                + QStringLiteral("<tr>%1</tr>")
                      .arg(QStringLiteral("<td width=\"6%\">x</td>").repeated(2000))
                      .repeated(26)
                + QStringLiteral("</table>")
                                           << cells;
        // 10,001 rows, each with a table of its own in a cell, are expected to be refused on the
        // cell bound as well.
        QTest::newRow("tables in the cells of a long table") << QStringLiteral("<table>")
                + QStringLiteral("<tr><td>a</td><td><table><tr><td>b</td><td>c</td></tr></table></td></tr>")
                      .repeated(10001)
                + QStringLiteral("</table>") << cells;
        // 200 bold elements, each left open by a mismatched closing tag, nest 200 deep, past 128.
        QTest::newRow("an inline element left open") << QStringLiteral("<b>x</i>").repeated(200) << elements;
        // An unknown element left open counts toward the depth too.
        QTest::newRow("an unknown element left open") << QStringLiteral("<x>a").repeated(200) << elements;
        // Tags inside an HTML comment are not elements and open nothing.
        QTest::newRow("in a comment, not open")
            << QStringLiteral("<!-- ") + QStringLiteral("<b>").repeated(200) + QStringLiteral(" -->x") << QString();
        // Rows and cells out of place are not refused when they do not nest.
        QTest::newRow("rows and cells outside a table")
            << QStringLiteral("<tr><td>x</td></tr><p><thead><td>y</td><tbody><tr><th>z") << QString();
        // Elements whose end tag may be left out (paragraphs here, list items, rows and cells
        // below) close at the next element of their kind, so they do not pile up in depth.
        QTest::newRow("paragraphs not closed") << QStringLiteral("<p>x").repeated(2000) << QString();
        QTest::newRow("list items not closed")
            << QStringLiteral("<ul>") + QStringLiteral("<li>x").repeated(2000) + QStringLiteral("</ul>") << QString();
        QTest::newRow("rows and cells not closed")
            << QStringLiteral("<table>") + QStringLiteral("<tr><td>x<td>y").repeated(500) + QStringLiteral("</table>")
            << QString();
        // Tables two deep stay within the bound, however many follow one another.
        QTest::newRow("tables 2 deep, many")
            << QStringLiteral("<table><tr><td><table><tr><td>x</td></tr></table></td></tr></table>").repeated(100)
            << QString();
    }

    void htmlThatQtWouldTakeForeverOverIsRefused()
    {
        QFETCH(QString, html);
        QFETCH(QString, error);
        ReportOutput output;
        output.title = QStringLiteral("T");
        output.html = html;
        const ReportDocument document(output, PageSetup::forLocale(QLocale(QLocale::French), QPageLayout::Portrait));
        // An empty expected error means the document is laid out with pages; otherwise layoutError
        // names the fault and no page is made.
        QCOMPARE(document.layoutError(), error);
        QCOMPARE(document.isLaidOut(), error.isEmpty());
        QCOMPARE(document.pageCount() > 0, error.isEmpty());
    }

    // HTML that cannot be laid out is refused naming the template line that made the HTML at fault:
    // in a repeated section, the section's line that left an element open; in the body's own text,
    // the line that went past the bound. The lines that only a section's tag stands on, a value's
    // line breaks and other delimiters do not put the count off.
    void aLayoutFaultNamesTheTemplateLine_data()
    {
        QTest::addColumn<QByteArray>("body"); // starts on line 8; query n has 200 rows, i and v
        QTest::addColumn<QString>("message");
        const QString elements = QStringLiteral("the report's HTML nests more than 128 elements deep; is an element "
                                                "of a repeated section left open?");
        const QString tables = QStringLiteral("the report's tables nest more than 6 deep");
        const QString cells = QStringLiteral("a table of the report has more than 50000 cells; a long table is best "
                                             "made of tables of fewer rows");
        // Seven tables, each opened on its own line, then x: the seventh opening is the one
        // charged.
        const QByteArray sevenTables = QByteArray("<table><tr><td>\n").repeated(7) + "x\n";
        QTest::newRow("an element left open in a section")
            << QByteArray("<h1>Rows</h1>\n{{#n}}\n<p>{{v}}</p>\n<div>{{i}}\n{{/n}}\n") << "t.cat, line 11: " + elements;
        QTest::newRow("left open on the section's own line")
            << QByteArray("<h1>Rows</h1>\n\n{{#n}}<div>{{i}}{{/n}}\n<p>end</p>\n") << "t.cat, line 10: " + elements;
        QTest::newRow("tables after a section")
            << "{{#n}}\n<p>{{v}}</p>\n{{/n}}\n" + sevenTables << "t.cat, line 17: " + tables;
        QTest::newRow("tables in a section, another delimiter")
            << "{{=<% %>=}}\n<%#n%>\n<%#i%><%/i%>\n<%/n%>\n<%^none%>\n" + sevenTables + "<%/none%>\n"
            << "t.cat, line 19: " + tables;
        QTest::newRow("cells of rows of a section")
            << QByteArray("<table>\n{{#n}}\n<tr>\n<td>{{i}}</td>"
                          "<td colspan=\"300\">{{v}}</td>\n</tr>\n{{/n}}\n</table>\n")
            << "t.cat, line 11: " + cells;
        // A table with a caption is left to Qt, which lays the tables in it out again and again: the
        // text six tables deep costs 64 times its length. The outermost table is named.
        QTest::newRow("much text deep in tables left to Qt")
            << "<p>start</p>\n<table><caption>c</caption><tr><td>\n" + QByteArray("<table><tr><td>\n").repeated(5)
                + "{{#n}}" + QByteArray("word ").repeated(80) + "{{/n}}\n"
                + QByteArray("</td></tr></table>\n").repeated(6)
            << QStringLiteral("t.cat, line 9: the report's tables hold too much text for how deep they nest; a long "
                              "text is best kept out of tables in tables");
    }

    void aLayoutFaultNamesTheTemplateLine()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        test::ProjectFixture fx;
        const QString path = fx.newProject();
        ReportError error;
        const auto t = parsed(withNumberedRows(200, body), &error);
        QVERIFY2(t, qPrintable(error.message()));
        const auto out = ReportRunner::run(*t, path, store::DatabasePassword::current(), {}, &error);
        QVERIFY2(out, qPrintable(error.message()));
        // The output must show v's line break as a<br>b, unless the body does not print v.
        QVERIFY(out->html.contains(QLatin1String("a<br>b")) || !body.contains("{{v}}"));
        const PageSetup setup = PageSetup::forLocale(QLocale(QLocale::French), QPageLayout::Portrait);
        const ReportDocument document(*out, setup);
        QVERIFY(!document.isLaidOut());
        QCOMPARE(document.layoutFault().message(), message);

        // Laid out as the run makes the body, in small pieces: the same fault, on the same line, found
        // while the run goes on or once it has ended.
        ReportDocument::Reader reader(setup);
        ReportRunner::Options options;
        // The body goes to bodyTaker in pieces of about bodyPieceChars characters instead of being
        // held in html.
        options.bodyTaker = &reader;
        options.bodyPieceChars = 50;
        const auto made = ReportRunner::run(*t, path, store::DatabasePassword::current(), options, &error);
        // A fault found while the run goes on may fail the run. Otherwise the run succeeds with
        // empty html, and the fault is found when the document is made from the reader.
        QVERIFY(!made || made->html.isEmpty());
        // Either way, the message must be the same as the one for the whole body.
        QCOMPARE(made ? ReportDocument(*made, std::move(reader)).layoutFault().message() : error.message(), message);
    }

    // A body laid out as the run makes it prints as the whole body does. It is handed on in pieces
    // only when its style sheets come before anything is laid out: a style sheet after the rows
    // styles them too.
    void aBodyLaidOutAsItIsMadePrintsAsTheWhole_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("inPieces");
        // A table for each row: the first are laid out long before the last is made.
        const QByteArray rows = "{{#n}}\n<table border=\"1\"><tr><td><span class=\"x\">{{i}}</span></td><td>{{v}}</td>"
                                "</tr></table>{{/n}}\n";
        // The rule colours each row's number red, which the pixel check at the end looks for.
        const QByteArray style = "<style>.x { color: #ff0000 }</style>\n";
        // Only with the style sheet before every row is the body handed on in more than one piece.
        QTest::newRow("style sheet first") << "<h1>Rows</h1>\n" + style + rows << true;
        QTest::newRow("style sheet after the rows") << rows + style << false;
        // An empty section before the style sheet is enough to keep the body from being handed on
        // early.
        QTest::newRow("style sheet in a section") << "{{#n}}{{/n}}" + style + rows << false;
    }
    void aBodyLaidOutAsItIsMadePrintsAsTheWhole()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, inPieces);
        test::ProjectFixture fx;
        const QString path = fx.newProject();
        ReportError error;
        const auto t = parsed(withNumberedRows(300, body), &error);
        QVERIFY2(t, qPrintable(error.message()));
        const PageSetup setup = PageSetup::forLocale(QLocale(QLocale::French), QPageLayout::Portrait);
        const auto out = ReportRunner::run(*t, path, store::DatabasePassword::current(), {}, &error);
        QVERIFY2(out, qPrintable(error.message()));
        const ReportDocument whole(*out, setup);

        // The pieces the run hands on, counted on their way to the reader.
        struct Counted : BodyTaker {
            // Wraps a Reader and forwards every call to it, counting the pieces added; the Reader
            // is later moved into the document.
            explicit Counted(const PageSetup& setup) : reader(setup) { }
            void begin(const ReportOutput& head) override { reader.begin(head); }
            // Passes the reader's answer back unchanged, so counting does not alter what the run
            // sees.
            bool add(const QString& piece, const BodyLines& lines) override
            {
                ++pieces;
                return reader.add(piece, lines);
            }
            ReportError fault() const override { return reader.fault(); }
            ReportDocument::Reader reader;
            int pieces = 0;
        } counted(setup);
        ReportRunner::Options options;
        options.bodyTaker = &counted;
        // Pieces of 200 characters against 300 rows make many pieces when handing on is allowed.
        options.bodyPieceChars = 200;
        const auto made = ReportRunner::run(*t, path, store::DatabasePassword::current(), options, &error);
        QVERIFY2(made, qPrintable(error.message()));
        // A run with a bodyTaker keeps no html of its own.
        QVERIFY(made->html.isEmpty());
        QCOMPARE(counted.pieces > 1, inPieces);
        ReportOutput head = *made;
        head.generated = out->generated; // the footers' time
        const ReportDocument streamed(head, std::move(counted.reader));
        QVERIFY(whole.isLaidOut() && streamed.isLaidOut());
        // At least three pages, so the comparison covers more than the first page.
        QVERIFY(whole.pageCount() >= 3);
        // comparePages checks the streamed and whole documents page by page; after a failure, the
        // pixel check below is skipped.
        test::comparePages(streamed, whole);
        if (QTest::currentTestFailed())
            return;
        // The style sheet did style the rows: the first page has red text.
        const QImage first = test::paintedPage(whole, 0);
        bool red = false;
        // Scans the first page's pixels for a strong red: a red channel above 200 with green and
        // blue both under 80.
        for (int y = 0; y < first.height() && !red; ++y)
            for (int x = 0; x < first.width() && !red; ++x)
                red = qRed(first.pixel(x, y)) > 200 && qGreen(first.pixel(x, y)) < 80 && qBlue(first.pixel(x, y)) < 80;
        QVERIFY(red);
    }

    // The sheet keeps numbers as numbers and names its risk columns; CSV follows RFC 4180.
    void theSheetAsCsv()
    {
        test::ProjectFixture fx;
        const QString path = fx.newProject();
        store::ProjectDatabase* db = fx.db();
        // A type holding a comma and a name holding quotes and a line break, to exercise quoting.
        QVERIFY(test::addRegisterRow(db, QStringLiteral("Hard, ware"), QStringLiteral("HW-1"),
                                     QStringLiteral("Say \"hi\"\nthere")));
        ReportError error;
        const auto t = parsed("[report]\ntitle = T\nsheet = rows\nrisk-columns = Risk\n"
                              "[query rows]\nSELECT asset_type AS \"Type\", asset_name AS \"Name\", 12 AS \"Risk\", "
                              "2.5 AS \"Half\", NULL AS \"Empty\" FROM master\n[body]\nx",
                              &error);
        QVERIFY2(t, qPrintable(error.message()));
        const auto out = ReportRunner::run(*t, path, store::DatabasePassword::current(), {}, &error);
        QVERIFY2(out, qPrintable(error.message()));
        QCOMPARE(out->sheet.headers, QStringList({ "Type", "Name", "Risk", "Half", "Empty" }));
        // Risk is the third column, index 2.
        QCOMPARE(out->sheet.riskColumns, std::vector<int>{ 2 });
        // 12 stays a whole number in the sheet and is written unquoted below.
        QCOMPARE(out->sheet.rows.at(0).at(2).typeId(), QMetaType::LongLong);

        const QString csv = fx.path(QStringLiteral("out.csv"));
        QString problem;
        QVERIFY2(SheetWriter::writeCsv(out->sheet, csv, &problem), qPrintable(problem));
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file begins with the UTF-8 byte order mark and ends each record with CR LF. Fields
        // holding a comma, a quote or a line break are quoted, with inner quotes doubled and the
        // bare LF kept. 2.5 is written as it is, and NULL as an empty last field.
        QCOMPARE(file.readAll(),
                 QByteArray("\xEF\xBB\xBFType,Name,Risk,Half,Empty\r\n\"Hard, ware\",\"Say \"\"hi\"\"\nthere\",12,2.5,"
                            "\r\n"));
    }

    // A spreadsheet opening the CSV file reads its values as text and numbers, never as formulas, and
    // reads its text as UTF-8.
    void csvTextIsNeverAFormula_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QByteArray>("field");
        // A leading = gets an apostrophe; the quotes inside then force the field into quotes, with
        // each one doubled.
        QTest::newRow("equals") << QVariant(QStringLiteral("=HYPERLINK(\"http://x\")"))
                                << QByteArray("\"'=HYPERLINK(\"\"http://x\"\")\"");
        QTest::newRow("plus") << QVariant(QStringLiteral("+1+2")) << QByteArray("'+1+2");
        QTest::newRow("minus") << QVariant(QStringLiteral("-2+3")) << QByteArray("'-2+3");
        // Text that looks like a negative number is still text and is prefixed; the number -5
        // below is not.
        QTest::newRow("minus, a number as text") << QVariant(QStringLiteral("-5")) << QByteArray("'-5");
        QTest::newRow("at") << QVariant(QStringLiteral("@SUM(A1:A2)")) << QByteArray("'@SUM(A1:A2)");
        // A leading tab also gets the apostrophe; a tab alone does not need quotes.
        QTest::newRow("tab") << QVariant(QStringLiteral("\t=1")) << QByteArray("'\t=1");
        // A carriage return is prefixed and, being a line break, also quoted.
        QTest::newRow("carriage return") << QVariant(QStringLiteral("\r=1")) << QByteArray("\"'\r=1\"");
        QTest::newRow("comma after") << QVariant(QStringLiteral("=1,2")) << QByteArray("\"'=1,2\"");
        // Only the first character matters: = and - inside a text are left alone.
        QTest::newRow("inside") << QVariant(QStringLiteral("a=b-c")) << QByteArray("a=b-c");
        QTest::newRow("accents") << QVariant(QStringLiteral("Zoë Ørsted")) << QByteArray("Zo\xC3\xAB \xC3\x98rsted");
        // Numbers are written as numbers, sign included, with no prefix.
        QTest::newRow("negative whole number") << QVariant(qlonglong(-5)) << QByteArray("-5");
        QTest::newRow("negative number") << QVariant(-2.5) << QByteArray("-2.5");
        // An invalid QVariant writes an empty field.
        QTest::newRow("empty") << QVariant() << QByteArray();
    }
    void csvTextIsNeverAFormula()
    {
        QFETCH(QVariant, value);
        QFETCH(QByteArray, field);
        ReportSheet sheet;
        // The header -Value begins with - and is prefixed as well; headers follow the same rule as
        // cells.
        sheet.headers = QStringList{ QStringLiteral("-Value"), QStringLiteral("Next") };
        sheet.rows = { { value, QVariant(QStringLiteral("end")) } };
        test::ProjectFixture fx;
        const QString csv = fx.path(QStringLiteral("values.csv"));
        QString problem;
        QVERIFY2(SheetWriter::writeCsv(sheet, csv, &problem), qPrintable(problem));
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The byte order mark, the header with its prefix, CR LF, then the field under test and
        // end.
        QCOMPARE(file.readAll(), "\xEF\xBB\xBF'-Value,Next\r\n" + field + ",end\r\n");
    }

    // A risk value is coloured by its value, before treatment and after it alike: red above the
    // threshold 7, green otherwise, 7.5 included, as the printed register shows it. A text where a
    // number belongs is not valued and takes no risk colour.
    void workbookColoursRiskValuesByValue_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("estimated"); // the font of the value as an estimated risk
        QTest::addColumn<QString>("modified"); // and as a modified risk

        // Colours in the form cellFontOf returns: bold, then the six hex digits.
        const QString red = QStringLiteral("bold FF0000");
        const QString green = QStringLiteral("bold 009600");
        QTest::newRow("11") << QVariant(qlonglong(11)) << red << red;
        QTest::newRow("8") << QVariant(8.0) << red << red;
        // 7 is at the threshold, not above it, so it is green.
        QTest::newRow("7") << QVariant(qlonglong(7)) << green << green;
        // 7.5 is above 7: the value itself is compared, not a rounded one.
        QTest::newRow("7.5") << QVariant(7.5) << red << red;
        QTest::newRow("3") << QVariant(3.0) << green << green;
        QTest::newRow("0") << QVariant(qlonglong(0)) << green << green;
        QTest::newRow("text") << QVariant(QStringLiteral("five")) << QString() << QString();
        // Text that reads as a number is still text and gets no colour.
        QTest::newRow("number as text") << QVariant(QStringLiteral("12")) << QString() << QString();
    }
    void workbookColoursRiskValuesByValue()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, estimated);
        QFETCH(QString, modified);
        ReportSheet sheet;
        sheet.headers
            = QStringList{ QStringLiteral("Estimated risk"), QStringLiteral("Modified risk"), QStringLiteral("Other") };
        // Column A is an estimated risk, B a treated one and C neither; A2, B2 and C2 are the
        // first row under the header.
        sheet.riskColumns = { 0 };
        sheet.treatedColumns = { 1 };
        sheet.rows = { { value, value, value } };
        test::ProjectFixture fx;
        const QString xlsx = fx.path(QStringLiteral("colours.xlsx"));
        QString problem;
        QVERIFY2(SheetWriter::writeXlsx(sheet, xlsx, &problem), qPrintable(problem));
        QCOMPARE(cellFontOf(xlsx, QStringLiteral("A2")), estimated);
        QCOMPARE(cellFontOf(xlsx, QStringLiteral("B2")), modified);
        // The third column is not a risk column, so it has no colour of its own whatever its
        // value.
        QCOMPARE(cellFontOf(xlsx, QStringLiteral("C2")), QString());
    }

    // The workbook's sheet is named "Report", whatever the title: a title may hold what a sheet name
    // must not.
    void theWorkbookSheetIsNotNamedAfterTheTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("leading apostrophe") << "'Quoted";
        QTest::newRow("trailing apostrophe") << "Owners'";
        // Brackets, a colon, a slash, a question mark, a star and a backslash, each forbidden in a
        // sheet name.
        QTest::newRow("forbidden characters") << "Risks [Q3]: a/b?*\\";
        QTest::newRow("longer than 31") << "A title far longer than a sheet name may be";
        QTest::newRow("empty") << "";
        QTest::newRow("history") << "History";
    }
    void theWorkbookSheetIsNotNamedAfterTheTitle()
    {
        QFETCH(QString, title);
        ReportSheet sheet;
        // The sheet's name is set to the title. Each of these titles breaks a rule for sheet
        // names, and the writer must fall back to Report.
        sheet.name = title;
        sheet.headers = QStringList{ QStringLiteral("Asset") };
        sheet.rows = { { QVariant(QStringLiteral("Server")) } };
        test::ProjectFixture fx;
        const QString xlsx = fx.path(QStringLiteral("title.xlsx"));
        QString problem;
        QVERIFY2(SheetWriter::writeXlsx(sheet, xlsx, &problem), qPrintable(problem));
        const QString workbook = test::unzipped(xlsx, QStringLiteral("xl/workbook.xml"));
        // The workbook's only sheet has sheetId 1 and the name Report.
        QVERIFY2(workbook.contains(QLatin1String("<sheet name=\"Report\" sheetId=\"1\"")), qPrintable(workbook));
        QVERIFY(test::unzipped(xlsx, QStringLiteral("xl/worksheets/sheet1.xml")).contains(QLatin1String("Server")));
        // Only title.xlsx is in the folder, hidden files included, so writing leaves no temporary
        // file behind.
        QCOMPARE(QDir(fx.dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("title.xlsx")),
                 QStringList{ QStringLiteral("title.xlsx") });
    }

    // The sheet of a run is named by the template's sheet-name, whole, or "Report" when it names
    // none; never after the title.
    void theWorkbookSheetHasTheTemplatesSheetName_data()
    {
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<QString>("name");
        QTest::newRow("given") << QByteArray("sheet-name = Register\n") << "Register";
        // Once the trailing blanks and the # comment are dropped, the name is exactly 31
        // characters, the longest allowed.
        QTest::newRow("31 characters, blanks and accents")
            << QByteArray("sheet-name = Traitement des risques été 2026   # Q3\n") << "Traitement des risques été 2026";
        // With no sheet-name the sheet is called Report, not after the long title.
        QTest::newRow("none") << QByteArray() << "Report";
    }
    void theWorkbookSheetHasTheTemplatesSheetName()
    {
        QFETCH(QByteArray, setting);
        QFETCH(QString, name);
        test::ProjectFixture fx;
        const QString path = fx.newProject();
        ReportError error;
        const auto t = parsed("[report]\ntitle = Risk Assessment and Treatment Plan by Asset Type\nsheet = rows\n"
                                  + setting + "[query rows]\nSELECT 'Server' AS \"Asset\"\n[body]\nx",
                              &error);
        QVERIFY2(t, qPrintable(error.message()));
        const auto output = ReportRunner::run(*t, path, store::DatabasePassword::current(), {}, &error);
        QVERIFY2(output, qPrintable(error.message()));
        QCOMPARE(output->sheet.name, name);
        const QString xlsx = fx.path(QStringLiteral("named.xlsx"));
        QString problem;
        QVERIFY2(SheetWriter::writeXlsx(output->sheet, xlsx, &problem), qPrintable(problem));
        const QString workbook = test::unzipped(xlsx, QStringLiteral("xl/workbook.xml"));
        QVERIFY2(workbook.contains(QStringLiteral("<sheet name=\"%1\" sheetId=\"1\"").arg(name)), qPrintable(workbook));
    }

    // A cell longer than a workbook cell holds keeps its start and says how long it was; the cells
    // cut are named for the user. One character less is not cut.
    void anOverlongCellIsCutAndNamed()
    {
        // A cell of exactly MaxCellChars characters, the most a cell holds, is kept whole.
        const QString longest(SheetWriter::MaxCellChars, QLatin1Char('m'));
        // KeptCellChars - 1 characters, then one character that takes two UTF-16 units, then 2000
        // more: a cut at KeptCellChars would fall between the two units.
        const QString over = QString(SheetWriter::KeptCellChars - 1, QLatin1Char('o')) + QStringLiteral("\U0001F512")
            + QString(2000, QLatin1Char('p'));
        ReportSheet sheet;
        sheet.headers = QStringList{ QStringLiteral("ID"), QStringLiteral("Text"), QStringLiteral("Note") };
        // The header is row 1, so the data rows are 2 to 4: the 40,000-character text is in column
        // B of row 3, and the overlong note is in column C of row 4.
        sheet.rows = { { QVariant(qlonglong(1)), QVariant(QStringLiteral("short")), QVariant() },
                       { QVariant(qlonglong(2)), QVariant(QString(40000, QLatin1Char('x'))), QVariant() },
                       { QVariant(qlonglong(3)), QVariant(longest), QVariant(over) } };
        test::ProjectFixture fx;
        const QString xlsx = fx.path(QStringLiteral("long.xlsx"));
        QString problem;
        QStringList cut;
        QVERIFY2(SheetWriter::writeXlsx(sheet, xlsx, &problem, &cut), qPrintable(problem));
        // cut lists the references of the cut cells in the order they were written.
        QCOMPARE(cut, QStringList({ QStringLiteral("B3"), QStringLiteral("C4") }));
        const QString cells = test::unzipped(xlsx, QStringLiteral("xl/worksheets/sheet1.xml"));
        QVERIFY(cells.contains(QLatin1String(">short<")));
        // A cut cell keeps KeptCellChars characters, followed by the marker with the original
        // length, here 40000.
        QVERIFY(cells.contains(QLatin1Char('>') + QString(SheetWriter::KeptCellChars, QLatin1Char('x'))
                               + QStringLiteral(" [truncated, 40000 characters]<")));
        QVERIFY(cells.contains(QLatin1Char('>') + longest + QLatin1Char('<')));
        // The character that would be split in two goes whole.
        QVERIFY(cells.contains(QLatin1Char('>') + QString(SheetWriter::KeptCellChars - 1, QLatin1Char('o'))
                               + QStringLiteral(" [truncated, %1 characters]<").arg(over.size())));

        // For two cells the wording is plural: cells B3, C4, and they.
        QCOMPARE(SheetWriter::cutCellsWarning(cut),
                 QStringLiteral("The spreadsheet was saved, but cells B3, C4 held more than the 32767 characters a "
                                "spreadsheet cell can hold; they keep only the first 32000 characters, marked as "
                                "truncated."));
        // For one cell the wording is singular: cell, and it.
        QCOMPARE(SheetWriter::cutCellsWarning({ QStringLiteral("AA100") }),
                 QStringLiteral("The spreadsheet was saved, but cell AA100 held more than the 32767 characters a "
                                "spreadsheet cell can hold; it keeps only the first 32000 characters, marked as "
                                "truncated."));
        QStringList many;
        // Rows 1 to 12 at column 27 give AB2 to AB13; the warning names the first ten and counts
        // the other two.
        for (int row = 2; row <= 13; ++row)
            many << SheetWriter::cellReference(row - 1, 27);
        QVERIFY(SheetWriter::cutCellsWarning(many).contains(
            QLatin1String("cells AB2, AB3, AB4, AB5, AB6, AB7, AB8, AB9, AB10, AB11 and 2 more held")));
    }

    // A temporary workbook left beside its destination by an export that was killed is removed by the
    // next export to that folder: only one of ours, whose writer has gone or which is older than a
    // day. A file of another program, of an export on another machine or of one still running stays.
    void aStaleTemporaryWorkbookGoesAtTheNextExport_data()
    {
        QTest::addColumn<QString>("name"); // "" for one of ours, as the export names it
        QTest::addColumn<QString>("writer"); // of ours: "gone" or "running" (this process)
        QTest::addColumn<bool>("link"); // a symbolic link to another file of the folder
        QTest::addColumn<int>("hoursOld");
        QTest::addColumn<bool>("removed");
        QTest::newRow("ours, its writer gone") << QString() << "gone" << false << 0 << true;
        QTest::newRow("ours, its writer running") << QString() << "running" << false << 0 << false;
        QTest::newRow("ours, its writer running, a day old") << QString() << "running" << false << 25 << true;
        QTest::newRow("ours, a link") << QString() << "gone" << true << 25 << false;
        // A temporary name from another machine is removed only when it is more than a day old,
        // since its writer cannot be checked from here.
        QTest::newRow("ours from another machine") << ".out.xlsx.korvane-elsewhere.example-@gone-AbC123"
                                                   << "" << false << 2 << false;
        QTest::newRow("ours from another machine, a day old") << ".out.xlsx.korvane-elsewhere.example-@gone-AbC123"
                                                              << "" << false << 25 << true;
        // Names that do not fit the exporter's pattern are kept whatever their age.
        QTest::newRow("another program's") << ".out.xlsx.AbC123"
                                           << "" << false << 48 << false;
        QTest::newRow("another program's, with our word") << ".out.xlsx.korvane-AbC123"
                                                          << "" << false << 48 << false;
    }

    void aStaleTemporaryWorkbookGoesAtTheNextExport()
    {
        QFETCH(QString, name);
        QFETCH(QString, writer);
        QFETCH(bool, link);
        QFETCH(int, hoursOld);
        QFETCH(bool, removed);
        // A process that has ended: no process has its number now.
        QProcess ended;
        ended.start(QStringLiteral("true"), {});
        QVERIFY(ended.waitForStarted());
        // The id is read after waitForStarted and before waitForFinished, while the process still
        // has it.
        const qint64 gone = ended.processId();
        QVERIFY(ended.waitForFinished());
        // An empty name means one of ours: temporaryTemplate makes the pattern for out.xlsx and
        // the given writer's id, and the six X's are replaced the way temporary-file creation
        // would replace them.
        if (name.isEmpty())
            name = SheetWriter::temporaryTemplate(QStringLiteral("out.xlsx"),
                                                  writer == QLatin1String("gone") ? gone
                                                                                  : QCoreApplication::applicationPid())
                       .replace(QLatin1String("XXXXXX"), QLatin1String("AbC123"));
        // In the names from another machine, the marker becomes the ended process's id.
        name.replace(QLatin1String("@gone"), QString::number(gone));
        test::ProjectFixture fx;
        const QString left = fx.path(name);
        const QString other = fx.path(QStringLiteral("notes.txt"));
        QFile notes(other);
        QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("notes") == 5);
        notes.close();
        // A symbolic link pointing at notes.txt must not be removed, even when old, nor may the
        // file it points to.
        if (link) {
            QVERIFY(QFile::link(other, left));
        } else {
            QFile file(left);
            QVERIFY(file.open(QIODevice::ReadWrite) && file.write("PK") == 2 && file.flush());
            // The modification time is set back by hoursOld hours; 25 is just past a day.
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600 * qint64(hoursOld)),
                                     QFileDevice::FileModificationTime));
        }
        ReportSheet sheet;
        sheet.headers = QStringList{ QStringLiteral("ID") };
        sheet.rows = { { QVariant(qlonglong(1)) } };
        // Both the workbook and the CSV export must clean up the same way; the state of the stale
        // file is checked after each of the two exports.
        for (const char* kind : { "xlsx", "csv" }) {
            const QString out = fx.path(QStringLiteral("new.") + QLatin1String(kind));
            QString problem;
            QVERIFY2(kind == QByteArrayView("xlsx") ? SheetWriter::writeXlsx(sheet, out, &problem)
                                                    : SheetWriter::writeCsv(sheet, out, &problem),
                     qPrintable(problem));
            // isSymLink covers a link whose target is gone, since exists follows the link; either
            // one means the file is still there.
            QCOMPARE(QFileInfo(left).isSymLink() || QFileInfo::exists(left), !removed);
        }
        QVERIFY(QFile::exists(other));
        QStringList expected{ QStringLiteral("new.csv"), QStringLiteral("new.xlsx"), QStringLiteral("notes.txt") };
        if (!removed)
            expected << name;
        expected.sort();
        // System is included so that a broken link would still appear in the listing.
        QCOMPARE(QDir(fx.dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name), expected);
    }

    void cellReferences_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("reference");
        QTest::newRow("A1") << 0 << 0 << "A1";
        // Columns count from 0: 25 is Z and 26 is AA.
        QTest::newRow("Z2") << 1 << 25 << "Z2";
        QTest::newRow("AA3") << 2 << 26 << "AA3";
        QTest::newRow("AZ12") << 11 << 51 << "AZ12";
        QTest::newRow("BA1") << 0 << 52 << "BA1";
        // Two letters end at ZZ, column 701: 26 single letters plus 26 × 26 pairs make 702
        // columns, so column 702 starts three letters at AAA.
        QTest::newRow("ZZ1") << 0 << 701 << "ZZ1";
        QTest::newRow("AAA1") << 0 << 702 << "AAA1";
        // The last cell of a workbook: column 16383 is XFD, and row 1048575 is row 1,048,576.
        QTest::newRow("XFD1048576") << 1048575 << 16383 << "XFD1048576";
    }
    void cellReferences()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, reference);
        QCOMPARE(SheetWriter::cellReference(row, column), reference);
    }

    // A sheet the workbook cannot hold is a failure, not a workbook with rows missing.
    void aSheetTooWideForAWorkbookFails()
    {
        ReportSheet sheet;
        // 16385 headers, one more than the 16384 columns up to XFD.
        for (int c = 0; c < 16385; ++c)
            sheet.headers << QStringLiteral("c%1").arg(c);
        test::ProjectFixture fx;
        const QString xlsx = fx.path(QStringLiteral("wide.xlsx"));
        QString problem;
        QVERIFY(!SheetWriter::writeXlsx(sheet, xlsx, &problem));
        QVERIFY2(!problem.isEmpty(), "a failure says why");
        QVERIFY(!QFile::exists(xlsx));
        // The failed write leaves nothing in the folder, not even a temporary file.
        QCOMPARE(QDir(fx.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // A sheet of more rows than a workbook's sheet holds is refused, saying so, and nothing is
    // written: never a workbook that stops at its last row and passes for the whole table.
    void aSheetLongerThanAWorkbookHoldsIsRefused_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("as many rows as it holds") << 5;
        QTest::newRow("one more") << 6;
    }
    void aSheetLongerThanAWorkbookHoldsIsRefused()
    {
        QFETCH(int, rows);
        // Holds is passed as the row limit, so the check can be tested without a million rows.
        constexpr qsizetype Holds = 5;
        ReportSheet sheet;
        sheet.headers = QStringList{ QStringLiteral("ID"), QStringLiteral("Asset") };
        for (int r = 1; r <= rows; ++r)
            sheet.rows.push_back({ QVariant(qlonglong(r)), QVariant(QStringLiteral("Asset %1").arg(r)) });
        test::ProjectFixture fx;
        const QString xlsx = fx.path(QStringLiteral("rows.xlsx"));
        QString problem;
        const bool written = SheetWriter::writeXlsx(sheet, xlsx, &problem, nullptr, Holds);
        if (rows > Holds) {
            QVERIFY(!written);
            // The message names the number of rows and the limit, and points to CSV instead.
            QCOMPARE(problem,
                     QStringLiteral("the table has 6 rows, more than the 5 a spreadsheet's sheet holds below "
                                    "its header; save it as CSV instead"));
            QCOMPARE(QDir(fx.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
            return;
        }
        QVERIFY2(written, qPrintable(problem));
        const QString cells = test::unzipped(xlsx, QStringLiteral("xl/worksheets/sheet1.xml"));
        // The filter covers the header and the five rows, A1 to B6.
        QVERIFY(cells.contains(QLatin1String("<autoFilter ref=\"A1:B6\"/>")));
        QVERIFY(cells.contains(QLatin1String("Asset 5")));
    }

    // The rows a workbook holds unless told otherwise are Excel's: 1,048,576 with the header.
    void aWorkbookHoldsExcelsRows()
    {
        // The default limit is 1,048,576 rows less one for the header.
        QCOMPARE(SheetWriter::MaxDataRows, qsizetype(1048576 - 1));
        ReportSheet sheet;
        sheet.headers = QStringList{ QStringLiteral("ID") };
        // 1,048,576 empty rows, one past the default limit, so the write is refused and no file is
        // kept.
        sheet.rows.resize(1048576);
        test::ProjectFixture fx;
        const QString xlsx = fx.path(QStringLiteral("million.xlsx"));
        QString problem;
        QVERIFY(!SheetWriter::writeXlsx(sheet, xlsx, &problem));
        // tooManyRowsReason builds the same message as the small test above, with the numbers
        // grouped in thousands.
        QCOMPARE(problem, SheetWriter::tooManyRowsReason(1048576, 1048575));
        QVERIFY(problem.contains(QLatin1String("more than the 1,048,575 a spreadsheet's sheet holds")));
        QVERIFY(!QFile::exists(xlsx));
    }

    void aRiskColumnThatIsNotInTheSheet()
    {
        test::ProjectFixture fx;
        const QString path = fx.newProject();
        ReportError error;
        const auto t = parsed("[report]\ntitle = T\nsheet = rows\ntreated-columns = Modified\n"
                              "[query rows]\nSELECT 1 AS \"Risk\"\n[body]\nx",
                              &error);
        QVERIFY(t);
        QVERIFY(!ReportRunner::run(*t, path, store::DatabasePassword::current(), {}, &error));
        QCOMPARE(error.message(), QStringLiteral("t.cat, line 5: \"Modified\" is not a column of the sheet rows"));
    }

    // Every page's footer names the project file (its name, not its folder) and when the run began,
    // beside the page number; the time is taken once, so the body's date agrees with it.
    void theFooterNamesTheProjectAndWhenTheReportWasMade()
    {
        test::ProjectFixture fx;
        // The project's file name contains a blank.
        const QString path = fx.newProject(QStringLiteral("Acme register.qrm"));
        ReportError error;
        // The body prints today and forces a second page.
        const auto t = parsed("[report]\ntitle = Register\n[body]\n<p>made {{today}}</p>"
                              "<p style=\"page-break-before: always\">second</p>",
                              &error);
        QVERIFY(t);
        // before and after widen the window by a second each way, so generated can be checked
        // without depending on exact timing.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        const auto output = ReportRunner::run(*t, path, store::DatabasePassword::current(), {}, &error);
        QVERIFY2(output, qPrintable(error.message()));
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);
        QCOMPARE(output->projectName, QStringLiteral("Acme register.qrm"));
        QVERIFY(output->generated >= before && output->generated <= after);
        // {{today}} is printed in the default locale's long date format, from the same time as
        // generated.
        QVERIFY(output->html.contains(QLocale().toString(output->generated.date(), QLocale::LongFormat)));

        const ReportDocument document(*output, PageSetup::forLocale(QLocale(QLocale::French), QPageLayout::Portrait));
        QCOMPARE(document.pageCount(), 2);
        const QString pdf = fx.path(QStringLiteral("out.pdf"));
        QString problem;
        QVERIFY2(document.writePdf(pdf, &problem), qPrintable(problem));
        // The footer shows the time in the default locale's short format.
        const QString made = QLocale().toString(output->generated, QLocale::ShortFormat);
        for (int page : { 1, 2 }) {
            // The page-range arguments extract the text of one page at a time.
            const QString text = test::pdfText(
                pdf, { QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page) });
            QVERIFY2(text.contains(QLatin1String("Acme register.qrm")), qPrintable(text));
            // The project's folder must not appear, only its file name.
            QVERIFY2(!text.contains(fx.dir.path()), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("page %1 of 2").arg(page)), qPrintable(text));
            QVERIFY2(text.contains(made), qPrintable(text));
        }
    }

    // The frame's texts keep their places (file name and organisation left, page number and limit in
    // the middle, time and title right) and never run into one another or past the body's edges,
    // however long they are: a long text is cut short.
    void theFrameTextsNeverOverlap_data()
    {
        QTest::addColumn<QString>("organisation");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("limit");
        QTest::addColumn<QString>("project");
        QTest::addColumn<bool>("landscape");
        QTest::newRow("short") << "Acme Ltd"
                               << "Register"
                               << ""
                               << "acme.qrm" << false;
        QTest::newRow("short, limited") << "Acme Ltd"
                                        << "Register"
                                        << "Owner: O'Brien"
                                        << "acme.qrm" << true;
        const QString longText = QStringLiteral("A very long name that goes on and on ").repeated(4);
        QTest::newRow("long, portrait") << longText << longText << "" << longText + QStringLiteral(".qrm") << false;
        QTest::newRow("long, limited") << longText << longText << QStringLiteral("Asset: ") + longText
                                       << longText + QStringLiteral(".qrm") << false;
        QTest::newRow("long, landscape, limited") << longText << longText << QStringLiteral("Asset: ") + longText
                                                  << longText + QStringLiteral(".qrm") << true;
    }
    void theFrameTextsNeverOverlap()
    {
        QFETCH(QString, organisation);
        QFETCH(QString, title);
        QFETCH(QString, limit);
        QFETCH(QString, project);
        QFETCH(bool, landscape);
        // The frame is built with a fixed time, and its last field is left empty.
        const PageFrame frame{ organisation, title, limit, project, QDateTime(QDate(2026, 12, 13), QTime(14, 5)), {} };
        const PageSetup setup = PageSetup::forLocale(QLocale(QLocale::French),
                                                     landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        const QRectF body = setup.bodyRect();
        // texts takes a zero-based page index and the page count, so index 11 of 120 prints page
        // 12 of 120.
        const QList<PageFrame::Text> texts = frame.texts(setup, 11, 120);
        // Header texts in order: organisation, the limit when there is one, then title. Footer
        // texts: project, page number, time.
        const QStringList header
            = limit.isEmpty() ? QStringList{ organisation, title } : QStringList{ organisation, limit, title };
        const QStringList footer{ project, QStringLiteral("page 12 of 120"),
                                  QLocale().toString(frame.generated, QLocale::ShortFormat) };
        QCOMPARE(texts.size(), header.size() + footer.size());
        for (int i = 0; i < texts.size(); ++i) {
            const PageFrame::Text& text = texts.at(i);
            const bool inHeader = i < header.size();
            const QString full = inHeader ? header.at(i) : footer.at(i - header.size());
            // Header texts sit on HeaderBaseline, and footer texts FooterBaseline above the bottom
            // edge of the paper.
            QCOMPARE(text.at.y(),
                     inHeader ? PageFrame::HeaderBaseline : setup.paperSize().height() - PageFrame::FooterBaseline);
            QVERIFY(!text.text.isEmpty());
            // A short text is printed whole, a long one cut short.
            if (full.size() < 40)
                QCOMPARE(text.text, full);
            else
                QVERIFY2(text.text.contains(QChar(0x2026)), qPrintable(text.text));
            // Each text stays within the body's width, allowing 0.01 for rounding.
            QVERIFY2(text.at.x() >= body.left() && text.at.x() + text.width <= body.right() + 0.01,
                     qPrintable(text.text));
            // Each text ends before the next one on its line begins, with room between them.
            const bool lastOnLine = i + 1 == header.size() || i + 1 == texts.size();
            if (!lastOnLine)
                QVERIFY2(text.at.x() + text.width + 6 <= texts.at(i + 1).at.x(),
                         qPrintable(text.text + QLatin1String(" | ") + texts.at(i + 1).text));
        }
        // The middle texts sit in the middle.
        const PageFrame::Text& page = texts.at(header.size() + 1);
        // The page number, the second footer text, is centred on the body to the nearest point.
        QCOMPARE(qRound(page.at.x() + page.width / 2), qRound(body.center().x()));
    }

    // Pages: the paper by locale and orientation, the frame on every page, and a long report's
    // leading part that ends on a whole row.
    void pagesAndTheirFrame()
    {
        // US English gets letter paper, 612 by 792 points; French landscape gets A4 turned
        // sideways, 842 by 595.
        QCOMPARE(
            PageSetup::forLocale(QLocale(QLocale::English, QLocale::UnitedStates), QPageLayout::Portrait).paperSize(),
            QSizeF(612, 792));
        QCOMPARE(PageSetup::forLocale(QLocale(QLocale::French), QPageLayout::Landscape).paperSize(), QSizeF(842, 595));

        ReportOutput output;
        output.title = QStringLiteral("Register");
        output.organisation = QStringLiteral("Acme Ltd");
        QString rows;
        // 400 rows in one table with a header row, enough for more than three pages.
        for (int i = 0; i < 400; ++i)
            rows += QStringLiteral("<tr><td>row %1</td></tr>").arg(i);
        output.html = QStringLiteral("<p>Before</p><table><thead><tr><th>Column head</th></tr></thead>") + rows
            + QStringLiteral("</table>");
        const ReportDocument document(output, PageSetup::forLocale(QLocale(QLocale::French), QPageLayout::Portrait));
        QVERIFY(document.pageCount() > 3);

        test::ProjectFixture fx;
        const QString pdf = fx.path(QStringLiteral("out.pdf"));
        QString problem;
        int calls = 0;
        // The progress callback returns false on its second call, which cancels the write.
        QVERIFY(!document.writePdf(pdf, &problem, [&calls](int, int) { return ++calls < 2; }));
        QVERIFY2(!QFile::exists(pdf), "a cancelled PDF leaves nothing behind");
        QVERIFY2(document.writePdf(pdf, &problem), qPrintable(problem));
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.read(5) == "%PDF-");

        // Every page has the running header and its number; a page the table goes on to has the
        // table's header above its first row.
        for (int page : { 1, 2, document.pageCount() }) {
            // Pages 1 and 2 and the last page are checked.
            const QStringList lines
                = test::pdfText(
                      pdf, { QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page) })
                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            QVERIFY2(lines.size() > 3, qPrintable(lines.join(QLatin1Char('|'))));
            QVERIFY2(lines.at(0).contains(QLatin1String("Acme Ltd")), qPrintable(lines.at(0)));
            QVERIFY(lines.at(1).contains(QLatin1String("Register")));
            QCOMPARE(lines.at(page == 1 ? 3 : 2), QStringLiteral("Column head"));
            QVERIFY(lines.contains(QStringLiteral("page %1 of %2").arg(page).arg(document.pageCount())));
        }

        const QString lead = ReportDocument::leadingPart(output.html, 1000);
        // Each row is about 24 characters, so a cut at a row's end after 1,000 characters lands
        // under 1,100.
        QVERIFY(lead.size() >= 1000 && lead.size() < 1100);
        QVERIFY(lead.endsWith(QLatin1String("</tr>")));
        // Asked for the whole length, leadingPart returns the HTML unchanged.
        QCOMPARE(ReportDocument::leadingPart(output.html, output.html.size()), output.html);
    }
};

// QTEST_MAIN provides the main function that creates the application and runs every slot of
// TestReportCore.
QTEST_MAIN(TestReportCore)
#include "TestReportCore.moc"
