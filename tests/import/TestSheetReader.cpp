/*
 * Checks that SheetReader turns spreadsheets into a table of headers and numbered rows, and
 * refuses any file it cannot read whole with a fixed reason. CSV bytes go straight to readCsv in
 * five forms of one sheet. Workbooks and broken files are first written into the temporary folder
 * m_dir and then opened by path with read. Each result is flattened by linesOf into strings, so a
 * whole table is compared in one QCOMPARE and a failure prints every differing line. Each _data
 * function feeds its rows to the test of the same name.
 */
#include "ImportFixtures.h"
#include "SheetReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace korvane;
using import::SheetReader;
using import::SheetTable;

namespace
{

// Succeeds only if the file opens and every byte is written; an empty array gives an empty file,
// which is how the empty kinds are made.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The table as lines of cells joined by '|', each row led by its line number.
QStringList linesOf(const SheetTable& table)
{
    // The header line carries no number, so a table without headers or rows still yields one,
    // empty, line.
    QStringList lines{ table.headers.join(QLatin1Char('|')) };
    // row.line is the number the reader gave the row, not its index in rows, so skipped rows show
    // as gaps.
    for (const import::SheetRow& row : table.rows)
        lines << QString::number(row.line) + QLatin1Char(':') + row.cells.join(QLatin1Char('|'));
    return lines;
}

} // namespace

// One temporary folder serves every test of the class; by default QTemporaryDir removes it and its
// files when the test object is destroyed.
class TestSheetReader : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    // RFC 4180 with either separator, with or without a byte order mark, CRLF or LF: the same cells.
    void csvReadsTheSameWhateverItsForm_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The same sheet each time: a doubled quote inside quotes, a blank line, a quoted cell
        // holding a line break and a semicolon, an empty last cell, and cells led by an apostrophe
        // or '=', with no line end after the last.
        const QByteArray comma = "Asset ID,Remarks,Owner\r\nA-1,\"says \"\"hi\"\", twice\",Ann\r\n"
                                 "\r\nA-2,\"two\r\nlines; one cell\",\r\nA-3,'=1+2,=SUM(A1)";
        // Each variant holds the other separator only inside quoted cells, so both separators
        // occur in each sheet and only the unquoted ones split cells.
        const QByteArray semicolon
            = "Asset ID;Remarks;Owner\r\nA-1;\"says \"\"hi\"\", twice\";Ann\r\n\r\nA-2;\"two\r\nlines; "
              "one cell\";\r\nA-3;'=1+2;=SUM(A1)";
        QTest::newRow("comma, BOM") << QByteArray("\xEF\xBB\xBF") + comma;
        QTest::newRow("comma, no BOM") << comma;
        QTest::newRow("semicolon, BOM") << QByteArray("\xEF\xBB\xBF") + semicolon;
        QTest::newRow("semicolon, no BOM") << semicolon;
        // Line ends become LF everywhere except inside the quoted cell, whose CRLF is restored
        // because the expected cell holds it as written; a final LF then ends the last line.
        QTest::newRow("comma, LF, last line ended")
            << QByteArray(comma).replace("\r\n", "\n").replace("two\nlines", "two\r\nlines") + "\n";
    }
    void csvReadsTheSameWhateverItsForm()
    {
        QFETCH(QByteArray, bytes);
        QString error;
        // readCsv takes the bytes themselves, so these rows need no file.
        const auto table = SheetReader::readCsv(bytes, &error);
        QVERIFY2(table, qPrintable(error));
        // Rows are numbered by record, counting the blank record but not a quoted line break: A-2
        // is record 4 and A-3 record 5, though A-3 starts on the sixth physical line. The blank
        // record gives no row, the leading apostrophe is dropped from '=1+2, and A-2's empty last
        // field stays an empty cell.
        QCOMPARE(linesOf(*table),
                 (QStringList{ "Asset ID|Remarks|Owner", "2:A-1|says \"hi\", twice|Ann",
                               "4:A-2|two\r\nlines; one cell|", "5:A-3|=1+2|=SUM(A1)" }));
    }

    // A workbook's cells: shared and inline strings (runs and phonetic hints), numbers as written,
    // truth values, a formula's cached value, escaped characters, and cells given by reference with
    // gaps between them and between the rows.
    void xlsxCellsOfEveryKind()
    {
        const QString path = m_dir.filePath(QStringLiteral("kinds.xlsx"));
        const QByteArray rows
            = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
              "<c r=\"D1\" t=\"inlineStr\"><is><t>Owner</t></is></c></row>"
              "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c><c r=\"B2\"><v>3</v></c>"
              "<c r=\"C2\" t=\"b\"><v>1</v></c><c r=\"D2\" t=\"inlineStr\"><is><r><t>Ann </t></r>"
              "<r><t>Lee</t></r><rPh><t>AN</t></rPh></is></c></row>"
              "<row r=\"3\"><c r=\"A3\"/><c r=\"B3\" t=\"s\"><v>3</v></c></row>"
              "<row r=\"7\"><c r=\"A7\" t=\"inlineStr\"><is><t>=not a formula</t></is></c>"
              "<c r=\"B7\"><f>1+1</f><v>2.5</v></c><c r=\"C7\" t=\"str\"><f>A7</f><v>x_x000D_y</v></c>"
              "<c r=\"D7\" t=\"b\"><v>0</v></c></row>"
              "<row r=\"8\"><c r=\"A8\" t=\"s\"><v>3</v></c></row>";
        // Shared strings are indexed from 0: 0 is Asset ID, 1 is C, 2 is A-1 ü and 3 is two
        // spaces.
        QVERIFY(test::writeWorkbook(
            path, rows,
            { QStringLiteral("Asset ID"), QStringLiteral("C"), QStringLiteral("A-1 ü"), QStringLiteral("  ") }));
        QString error;
        const auto table = SheetReader::read(path, &error);
        QVERIFY2(table, qPrintable(error));
        // C1 is absent, so the header gets an empty third cell. B2 gives 3 as written, C2 and D7
        // give TRUE and FALSE, and D2 joins its runs and drops the phonetic AN. Rows 3 and 8 hold
        // only the two-space string and are left out, row 7 keeps its sheet number, _x000D_ in C7
        // becomes a carriage return, and text starting with = stays text.
        QCOMPARE(linesOf(*table),
                 (QStringList{ "Asset ID|C||Owner", "2:A-1 ü|3|TRUE|Ann Lee", "7:=not a formula|2.5|x\ry|FALSE" }));
    }

    // A file that cannot be read whole is refused with its reason, never read in part.
    void unreadableFilesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        const QString encrypted = QStringLiteral("it is an encrypted workbook (or one of Excel 97-2003); save it as "
                                                 "an .xlsx workbook without a password and import that");
        QTest::newRow("empty csv") << "empty.csv"
                                   << "empty"
                                   << "the file is empty";
        QTest::newRow("empty xlsx") << "empty.xlsx"
                                    << "empty"
                                    << "the file is empty";
        QTest::newRow("encrypted workbook") << "locked.xlsx"
                                            << "compound" << encrypted;
        // The same reason as for the .xlsx name: the content, not the extension, decides that the
        // file is refused this way.
        QTest::newRow("encrypted, named csv") << "locked.csv"
                                              << "compound" << encrypted;
        QTest::newRow("a picture") << "picture.csv"
                                   << "png"
                                   << "it is not a spreadsheet: neither an .xlsx workbook nor CSV text in UTF-8";
        QTest::newRow("Latin-1 text") << "latin.csv"
                                      << "latin1"
                                      << "it is not a spreadsheet: neither an .xlsx workbook nor CSV text in UTF-8";
        // Text that reads as UTF-8 CSV gets the workbook-only reason under an .xlsx name, while
        // the picture and the Latin-1 text under .csv names get the reason naming both formats.
        QTest::newRow("text named xlsx") << "text.xlsx"
                                         << "text"
                                         << "it is not a spreadsheet: it is no .xlsx workbook";
        QTest::newRow("zip without a workbook") << "other.xlsx"
                                                << "zip"
                                                << "it is not a workbook: it has no xl/workbook.xml";
        QTest::newRow("formula without a value")
            << "formula.xlsx"
            << "formula"
            << "cell B2 holds a formula without a stored value; open the file in a spreadsheet program, save it and "
               "import it again";
        QTest::newRow("too many rows") << "long.xlsx"
                                       << "rows"
                                       << "the sheet has more than 100,000 rows";
        QTest::newRow("too many CSV rows") << "long.csv"
                                           << "csvrows"
                                           << "the sheet has more than 100,000 rows";
        QTest::newRow("zip bomb") << "bomb.xlsx"
                                  << "bomb"
                                  << "its contents would expand past 200 MiB";
        // The open quote starts in the third record, and that is the row the reason names.
        QTest::newRow("unterminated quote") << "quote.csv"
                                            << "quote"
                                            << "a quoted field that begins in row 3 never ends";
    }
    void unreadableFilesAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString path = m_dir.filePath(name);
        // A one-cell header row, shared by the workbook kinds that need a valid first row before
        // the part under test.
        const QByteArray header = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Asset ID</t></is></c></row>";
        if (kind == QLatin1String("empty")) {
            QVERIFY(writeFile(path, {}));
        } else if (kind == QLatin1String("compound")) {
            // A header followed by zero bytes, 512 bytes in all.
            QVERIFY(writeFile(path, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") + QByteArray(504, '\0')));
        } else if (kind == QLatin1String("png")) {
            QVERIFY(writeFile(path, QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16)));
        } else if (kind == QLatin1String("latin1")) {
            QVERIFY(writeFile(path, "Asset ID,Owner\r\nA-1,J\xFCrgen\r\n"));
        } else if (kind == QLatin1String("text")) {
            QVERIFY(writeFile(path, "Asset ID\r\nA-1\r\n"));
        } else if (kind == QLatin1String("zip")) {
            QVERIFY(test::writeZip(path, { { QStringLiteral("readme.txt"), "hello" } }));
        } else if (kind == QLatin1String("formula")) {
            QVERIFY(test::writeWorkbook(path,
                                        header
                                            + "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>A-1</t></is>"
                                              "</c><c r=\"B2\"><f>SUM(C1:C9)</f></c></row>"));
        } else if (kind == QLatin1String("rows")) {
            // The workbook stores only two rows, but the second is numbered 100001, so it is
            // refused although few rows are present.
            QVERIFY(test::writeWorkbook(path, header + "<row r=\"100001\"><c r=\"A100001\"><v>1</v></c></row>"));
        } else if (kind == QLatin1String("csvrows")) {
            QByteArray csv = "Asset ID\n";
            // MaxRows data lines follow the header, MaxRows + 1 lines in all.
            for (int i = 0; i < SheetReader::MaxRows; ++i)
                csv += "x\n";
            QVERIFY(writeFile(path, csv));
        } else if (kind == QLatin1String("bomb")) {
            // A part of a few hundred kilobytes that inflates past the limit; its header's sizes are
            // the zip's own, but no size is trusted.
            const QList<QPair<QString, QByteArray>> parts{
                { QStringLiteral("xl/workbook.xml"), "<workbook/>" },
                { QStringLiteral("xl/sharedStrings.xml"),
                  "<sst>" + QByteArray(SheetReader::MaxBytes + 1, ' ') + "</sst>" },
            };
            QVERIFY(test::writeZip(path, parts, 9));
            // The file on disk must stay under 2 MiB, so the refusal comes from what the part
            // inflates to and not from the size of the file.
            QVERIFY(QFileInfo(path).size() < 2 * 1024 * 1024);
        } else if (kind == QLatin1String("quote")) {
            QVERIFY(writeFile(path, "Asset ID,Remarks\r\nA-1,fine\r\nA-2,\"never closed\r\nA-3,x\r\n"));
        }
        QString error;
        // read serves every kind, so the reader itself chooses between CSV and workbook; it must
        // return no table and set error to exactly the expected reason.
        const auto table = SheetReader::read(path, &error);
        QVERIFY(!table);
        QCOMPARE(error, reason);
    }
};

// Defines main, so this file builds into its own test program.
QTEST_MAIN(TestSheetReader)
#include "TestSheetReader.moc"
