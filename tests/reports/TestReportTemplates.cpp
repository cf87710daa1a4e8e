/*
 * A Qt Test suite that builds four project databases and checks what the installed report
 * templates make of them. The four are a small organisation's project, a new empty project,
 * register rows whose recommended controls do or do not match the catalogue, and values a report
 * could misread. Each check reads either the text poppler extracts from a PDF, or the HTML, CSV or
 * workbook the command-line tool writes, along with the tool's exit codes and one-line messages.
 * initTestCase must run first: it creates each project and fills it through m_fx.db() straight
 * after newProject. pdfOf renders each template and project pair once and keeps its path in
 * m_pdfs, so tests reading the same report share one PDF. The helpers at the top turn layout text
 * into lines, rows and pages for the tests below.
 */
#include "DatabasePassword.h"
#include "ReportDocument.h"
#include "ReportRunner.h"
#include "SqliteHandles.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace korvane;
using namespace korvane::reports;

namespace
{

// A text of a report and the text that must stand on its line or on one of the next few: a value in
// the row or cell it belongs to, however the cells of that row wrap.
struct Placement {
    // The text that picks a starting line. Every line containing it is tried in turn, not only the
    // first, so a repeated anchor passes if any of its lines has the text nearby.
    QString anchor;
    // Must appear, as a substring, on the anchor's line or on one of the lines below it, up to
    // placed's within (4 by default).
    QString text;
};
using Placements = QList<Placement>;

// The organisation's name that fillProject stores. The empty-project rows check that it is absent,
// so a report of the empty project shows none of the fixture's data.
const QString Organisation = QStringLiteral("Quillfeather Maritime Logistics Ltd");
// The reason for excluding A.8.23, written to look like HTML. The PDF must print it as typed, and
// the HTML must hold it escaped with no live tags.
const QString Markup = QStringLiteral("<b>not bold</b> & <script>");

QString templateFile(const QString& name)
{
    return QDir(test::programDir()).filePath(QStringLiteral("bin/%1.cat").arg(name));
}

// Binds values to the statement's parameters in order, numbering them from 1 as SQLite does. A
// null QVariant binds NULL and only a QVariant of type Int binds an integer. Anything else binds
// its toString() as UTF-8 text, so "7.5", "high" and "five" reach the database as text.
void bindAll(sqlite3_stmt* stmt, const QVariantList& values)
{
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values.at(i);
        if (v.isNull()) {
            sqlite3_bind_null(stmt, i + 1);
        } else if (v.typeId() == QMetaType::Int) {
            sqlite3_bind_int(stmt, i + 1, v.toInt());
        } else {
            const QByteArray text = v.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because text is
            // destroyed at the end of each iteration, before sqlite3_step runs.
            sqlite3_bind_text(stmt, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
    }
}

// Prepares, binds and steps one statement that must finish in a single step with no result rows. A
// failed QVERIFY2 returns from exec, not from the caller, so the fill goes on, but the failure is
// still recorded against the running test.
void exec(store::ProjectDatabase* db, const char* sql, const QVariantList& values = {})
{
    sqlite3_stmt* raw = nullptr;
    QVERIFY2(sqlite3_prepare_v2(db->handle(), sql, -1, &raw, nullptr) == SQLITE_OK, sqlite3_errmsg(db->handle()));
    // The handle takes raw straight after a successful prepare and before binding, so it holds the
    // statement through the remaining checks of exec.
    store::StatementHandle stmt(raw);
    bindAll(raw, values);
    // An INSERT ... SELECT or UPDATE that matches no row still ends in SQLITE_DONE. A control
    // reference or document name missing from a new project therefore passes here and shows up
    // only when a report check fails.
    QVERIFY2(sqlite3_step(raw) == SQLITE_DONE, sqlite3_errmsg(db->handle()));
}

// The text of a PDF as poppler lays it out.
QString pdfText(const QString& pdf)
{
    // -layout keeps columns side by side on their lines, which placed, controlRow and the
    // blank-sensitive regular expressions of the tests rely on.
    return test::pdfText(pdf, { QStringLiteral("-layout") });
}

// The lines of the table row that starts with the control reference ref, up to the next line that
// starts with a control reference: the row's cells however they wrap. Empty when no row starts with ref.
QString controlRow(const QString& text, const QString& ref)
{
    // A row starts with a line whose first word is a control reference, A.<digits>.<digits>
    // followed by a blank. A clause number such as 5.2, or a wrapped continuation of a cell, does
    // not start one.
    static const QRegularExpression rowStart(QStringLiteral("^\\s*A\\.\\d+\\.\\d+\\s"));
    QStringList row;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const bool start = rowStart.match(line).hasMatch();
        // A start line after the row has begun belongs to the next control, so it ends this one.
        if (start && !row.isEmpty())
            break;
        // A start line joins only when its first word equals ref exactly, so A.5.1 does not pick
        // up A.5.10. Any other line joins only once the row has begun, which skips everything
        // before it. Every line between the row's start and the next reference joins, blank or
        // not.
        if (start ? line.trimmed().section(QLatin1Char(' '), 0, 0) == ref : !row.isEmpty())
            row << line;
    }
    return row.join(QLatin1Char('\n'));
}

// The rows of a workbook's sheet (xl/worksheets/sheet1.xml), each a map from the header of a column to
// the text of its cell, an empty cell missing; the first is the header row, by the columns' letters.
QList<QMap<QString, QString>> sheetRows(const QString& xml)
{
    // Without DotMatchesEverythingOption the dot stops at line ends, so a row is matched only when
    // it stands on one line of the XML.
    static const QRegularExpression rowRe(QStringLiteral("<row [^>]*>(.*?)</row>"));
    static const QRegularExpression cellRe(
        QStringLiteral("<c r=\"([A-Z]+)\\d+\"[^>]*>(?:<is><t[^>]*>(.*?)</t></is>|<v>(.*?)</v>)</c>"));
    QList<QMap<QString, QString>> rows;
    QMap<QString, QString> header; // column letter to header
    for (const QRegularExpressionMatch& r : rowRe.globalMatch(xml)) {
        QMap<QString, QString> cells;
        for (const QRegularExpressionMatch& c : cellRe.globalMatch(r.captured(1))) {
            // Only one of the two captures holds text, so joining them picks whichever form the
            // cell used.
            QString text = c.captured(2) + c.captured(3);
            // &amp; is undone last so that a typed "&lt;", stored as "&amp;lt;", comes back as
            // "&lt;" and not as "<".
            text.replace(QLatin1String("&lt;"), QLatin1String("<"))
                .replace(QLatin1String("&gt;"), QLatin1String(">"))
                .replace(QLatin1String("&quot;"), QLatin1String("\""))
                .replace(QLatin1String("&amp;"), QLatin1String("&"));
            // Cells of the first row are keyed by column letter. Later rows are keyed by that
            // column's header, falling back to the letter when the header row had no cell there. A
            // cell the pattern does not match is simply missing from its map.
            cells.insert(header.isEmpty() ? c.captured(1) : header.value(c.captured(1), c.captured(1)), text);
        }
        // The first row seen becomes the header and is kept out of rows until the end. If that row
        // had no matching cell, header stays empty and the next row is taken as the header
        // instead.
        if (header.isEmpty())
            header = cells;
        else
            rows << cells;
    }
    // The header goes back in front so that rows.at(0) is it. Its values() come in column-letter
    // order A, B, C..., which is the order the statement workbook test compares.
    if (!header.isEmpty())
        rows.prepend(header);
    return rows;
}

bool placed(const QStringList& lines, const Placement& where, int within = 4)
{
    for (int i = 0; i < lines.size(); ++i) {
        if (!lines.at(i).contains(where.anchor))
            continue;
        // j starts at i, so the anchor's own line counts, and the search stops at the end of the
        // text however large within is.
        for (int j = i; j < lines.size() && j <= i + within; ++j)
            if (lines.at(j).contains(where.text))
                return true;
    }
    return false;
}

// A report's text with a risk mark joined to the number before it ("7.5 ▲" and "7.5▲" both read
// "7.5▲"), as poppler spaces them either way.
QString joinedMarks(const QString& text)
{
    // A digit, then one or more spaces or no-break spaces, then ▲ or ✓. The back-references keep
    // the digit and the mark and drop the blanks between them, so "7.5 ▲" becomes "7.5▲" while
    // "7.5▲" is left as it is.
    static const QRegularExpression spaceBeforeMark(QStringLiteral("(\\d)[ \u00A0]+([\u25B2\u2713])"));
    return QString(text).replace(spaceBeforeMark, QStringLiteral("\\1\\2"));
}

// The part of a report's text from the first line holding heading on; empty when none does.
QString from(const QString& text, const QString& heading)
{
    // The first occurrence anywhere counts, even in the middle of a line, and the result starts at
    // the heading itself, not at the start of its line.
    const qsizetype at = text.indexOf(heading);
    return at < 0 ? QString() : text.mid(at);
}

// The number of the page (1 for the first) that holds text first, 0 when none does.
int pageOf(const QString& text, const QString& what)
{
    // Pages are told apart by form feeds. With two form feeds before the first match, the text is
    // on page 3; with none, on page 1.
    const qsizetype at = text.indexOf(what);
    return at < 0 ? 0 : int(text.left(at).count(QLatin1Char('\f'))) + 1;
}

} // namespace

// Lets Placements serve as a column type of the QTest data tables and be read back with QFETCH.
Q_DECLARE_METATYPE(Placements)

class TestReportTemplates : public QObject
{
    Q_OBJECT

    test::ProjectFixture m_fx;
    QString m_project; // the organisation with a few risks, documents and a procedure
    QString m_empty; // a new project with nothing entered and no procedure texts
    QString m_rules; // register rows that recommend a control, nothing, "None" or no control of the catalogue
    QString m_values; // risk values that are not whole, texts where numbers belong, empty fields, clauses 4.1 to 10.1
    QSet<QString> m_pdfs; // the PDFs made so far, one of each template and project
    // Given to every cli() run as the tool's configuration directory. It lives as long as the test
    // object, so all CLI runs of the suite share it.
    QTemporaryDir m_config;

    // Fills the main project in one transaction with the organisation's address, three register
    // rows, control selection marks, the statement's data and document, traceability records, one
    // document's details and one procedure. The asset values follow the C×I×A bands the register
    // prints: INF-001's 5×4×3 = 60 lies in 28 to 64, giving asset value 4.
    void fillProject()
    {
        store::ProjectDatabase* db = m_fx.db();
        // Every statement below runs in this transaction, and the data counts only once the commit
        // at the end succeeds.
        store::Transaction tx(db);
        exec(db,
             "INSERT INTO org_add (org_name, address1, address2, address3, address4, pincode) "
             "VALUES (?, 'Harbour House', '17 Wharf Road', 'Port Ellery', 'Cornwall', 'PE47QX')",
             { Organisation });
        // Twenty-two columns and twenty-two placeholders. bindAll binds by position, so each row's
        // list below must keep exactly this column order.
        const char* risk = "INSERT INTO master (asset_type, asset_id, asset_name, confidentiality, integrity, "
                           "availability, asset_value, threat, threat_value, vulnerability, vulnerability_value, "
                           "existing_control, recommended_practice, recommended_control, existing_risk_value, "
                           "modified_threat_value, modified_vulnerability_value, modified_risk_value, "
                           "schedule_status, responsibility, remarks, owner) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
        // Above the threshold: 4 + 4 + 3 = 11, treated down to 4 + 2 + 1 = 7.
        exec(db, risk,
             { "Information",
               "INF-001",
               "Payroll data",
               5,
               4,
               3,
               4,
               "Ransomware attack",
               4,
               "Unpatched file server",
               3,
               "None",
               "Patch monthly and keep offline backups",
               "A.8.7:Protection against malware",
               11,
               2,
               1,
               7,
               "Q3 2026, in progress",
               "IT manager",
               "Backups tested in May",
               "Finance director" });
        // PHY-001 is exactly at the threshold and so not above it: 3 + 2 + 2 = 7, with 2×3×4 = 24
        // giving asset value 3, treated to 3 + 1 + 1 = 5. Its remarks hold a quoted word and a
        // line break, which the CSV test expects doubled and kept inside quotes.
        exec(db, risk,
             { "Physical",
               "PHY-001",
               "Server room",
               2,
               3,
               4,
               3,
               "Fire",
               2,
               "No automatic fire suppression",
               2,
               "A.7.8:Equipment siting and protection",
               "Install gas suppression",
               "A.7.5:Protecting against physical and environmental threats",
               7,
               1,
               1,
               5,
               "Done",
               "Facilities manager",
               "Quote from \"Facilities\", see inspection log\nReviewed yearly",
               "Facilities manager" });
        // INF-002 has no recommended control (NULL) and no practice, schedule, responsibility or
        // remarks, and scores 2 + 2 + 2 = 6 before and after, with 4×2×1 = 8 giving asset value 2.
        // It is the second Payroll data row, so that asset reports 2 risks, the highest 11 and 1
        // above 7.
        exec(db, risk,
             { "Information",
               "INF-002",
               "Payroll data",
               4,
               2,
               1,
               2,
               "Disclosure by email",
               2,
               "No data leakage filter",
               2,
               "None",
               "",
               QVariant(),
               6,
               2,
               2,
               6,
               "",
               "",
               "",
               "Finance director" });
        // The marks and remarks the control selection check leaves: owner names, never reasons. A.5.15
        // keeps the owner of a recommendation since withdrawn.
        exec(db, "UPDATE control SET status = 1, remarks = 'Finance director' WHERE control_ref = 'A.8.7'");
        // A.7.5 is recommended by PHY-001 and A.8.7 by INF-001. Their statement rows must show the
        // owner from soa_control, and neither of these remarks.
        exec(db, "UPDATE control SET status = 1, remarks = 'Facilities manager' WHERE control_ref = 'A.7.5'");
        // Only the remarks are set, not the status. With no soa_control reason either, the
        // statement lists A.5.15 as not applicable, and its row must not print this name.
        exec(db, "UPDATE control SET remarks = 'Finance director' WHERE control_ref = 'A.5.15'");
        // The statement's own data: reasons for including, statuses, owners, target dates, evidence and
        // reasons for excluding. A.5.31 keeps a reason for excluding it from before it was required;
        // A.8.28 has a status but no reason to include it; A.8.11's reason is blanks only.
        const char* soa = "INSERT INTO soa_control (control_id, legal, contractual, business, good_practice, "
                          "implementation, owner, target_date, evidence, exclusion_reason) "
                          "SELECT ID, ?, ?, ?, ?, ?, ?, ?, ?, ? FROM control WHERE control_ref = ?";
        // A null QVariant, which bindAll binds as NULL.
        const QVariant none;
        // No reason flag is set for A.8.7, yet its row reads Yes because a register row recommends
        // it. Its target date and status come through to the row and to the workbook.
        exec(db, soa,
             { 0, 0, 0, 0, "Partially implemented", "IT manager", "2026-09-30", "Patch compliance report", none,
               "A.8.7" });
        // The contractual flag alone is set: the row reads Contractual obligation and Implemented,
        // and the owner here replaces the remark on the control.
        exec(db, soa, { 0, 1, 0, 0, "Implemented", "Site manager", none, "Suppression certificate", none, "A.7.5" });
        // A legal flag together with an old reason for excluding. The reason to include wins, so
        // the row reads Yes and shows neither the reason for excluding nor Excluded.
        exec(db, soa, { 1, 0, 0, 0, "Planned", "Compliance officer", "2026-12-31", none, "Not needed", "A.5.31" });
        // Business and good practice flags with a NULL status: the row reads "Business
        // requirement; Good practice" and Not recorded.
        exec(db, soa, { 0, 0, 1, 1, none, "ISMS manager", none, none, none, "A.5.1" });
        // An empty status reads Not recorded, just as a NULL one does.
        exec(db, soa, { 1, 0, 0, 0, "", none, none, none, none, "A.5.10" });
        exec(db, soa, { 0, 1, 0, 0, "Not implemented", none, none, none, none, "A.5.24" });
        // With A.7.5, the second of the two Implemented controls behind the first page's status
        // totals of 2, 1, 1, 1 and 2.
        exec(db, soa, { 0, 0, 0, 1, "Implemented", "HR manager", none, "Training records", none, "A.6.3" });
        // A status and an owner with no flag and no recommending register row: the control is not
        // applicable, so neither the status nor the owner is printed.
        exec(db, soa, { 0, 0, 0, 0, "Implemented", "Development lead", none, none, none, "A.8.28" });
        // One of the two controls excluded with a reason; A.8.23 below is the other, which gives
        // the 2 on the first page.
        exec(db, soa, { 0, 0, 0, 0, none, none, none, none, "No software development is outsourced", "A.8.30" });
        exec(db, soa, { 0, 0, 0, 0, none, none, none, none, Markup, "A.8.23" });
        // Blanks, a tab and line ends only: this counts as no reason, and the row prints No reason
        // recorded.
        exec(db, soa, { 0, 0, 0, 0, none, none, none, none, " \t\r\n ", "A.8.11" });
        // The statement document's only row, with id 1. The first page prints its preparer,
        // approver, version and approval date; the empty project prints not recorded for each of
        // the four.
        exec(db,
             "INSERT INTO soa_document (id, prepared_by, approved_by, version, approval_date) "
             "VALUES (1, 'Morwenna Tregear', 'Jory Penhallow', '2.1', '2026-11-02')");
        // Twelve columns, with status and compliance bound as integers and the auditor's remark
        // last.
        const char* trace = "INSERT INTO trace (iso_clause, control_reference, description, document_id, "
                            "responsibility, records_generated, mode_of_store, stored_where, status, reason, "
                            "compliance, auditor_remark) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
        // The 5.2 record: in place, compliant and with a remark. The check list places the remark
        // and the document ID on the 5.2 line, and the documents report shows the same values for
        // the policy.
        exec(db, trace,
             { "5.2:Policy", "A.5.1:Policies for information security", "Information security policy", "QML-POL-001",
               "Compliance officer", "Management review results", "Paper", "Quality office, cabinet 3", 1, "", 1,
               "Signed copy v2 seen" });
        // Compliance 0 with an auditor remark: the check list's 8.2 line is expected to read
        // non-compliant, of which only "Non-" is sought.
        exec(db, trace,
             { "8.2:Information security risk assessment", "A.5.9:Inventory of information and other associated assets",
               "Information security risk assessment process", "QML-PRO-007", "Risk manager",
               "Results of information security risk assessments", "Electronic", "ISMS site", 1, "", 0,
               "Register not reviewed since 2024" });
        // Not in place, compliance 0 and a NULL remark: the 7.5.3 line is expected to read Not
        // yet, and the fixture's 7 Support totals count it as not audited.
        exec(db, trace,
             { "7.5.3:Control of documented information", "A.8.13:Information backup", "Backup procedure",
               "QML-PRO-012", "IT operations lead", "Backup logs", "Electronic", "Wiki", 0, "Draft awaiting approval",
               0, QVariant() });
        // Updates a document details row that the new project already holds, found by its name. If
        // no row had that name, nothing would change and exec would still pass, leaving only the
        // docu placements to fail.
        exec(db,
             "UPDATE docu_details SET document_id = 'QML-POL-001', iso_clause = '5.2:Policy', "
             "control_reference = 'A.5.1:Policies for information security', "
             "records_generated = 'Management review results', responsibility = 'Compliance officer', "
             "mode_of_store = 'Paper', stored_where = 'Quality office, cabinet 3', status = 1, reason = '', "
             "compliance = 1, auditor_remark = 'Signed copy v2 seen' "
             "WHERE docu_details = 'Information security policy'");
        // A second document with no traceability record. The procedure report is expected to show
        // its document ID near the procedure of the same name.
        exec(db,
             "INSERT INTO docu_details (docu_ID, docu_details, document_id, status, compliance) "
             "VALUES ('3', 'Visitor management procedure', 'QML-PRO-031', 0, 0)");
        // The only procedure. Its details hold \n line breaks, and the report must show the second
        // step within a few lines of the 5. Details heading.
        exec(db,
             "INSERT INTO procedures1 (description, purpose, scope, reference_documents, responsibilities, "
             "details) VALUES ('Visitor management procedure', "
             "'To make sure every visitor to the harbour office is identified, escorted and signed out.', "
             "'All visitors to Harbour House, including contractors and couriers.', "
             "'A.7.2 Physical entry; Visitor log', "
             "'Reception keeps the visitor log; each host escorts their visitors.', "
             "'1. Sign the visitor in.\n2. Hand out a numbered badge.\n3. Sign the visitor out.')");
        // A failed commit fails initTestCase, and Qt Test then skips every test of the suite.
        QVERIFY(tx.commit());
    }

    // One register row of each kind the statement tells apart, by asset ID and recommended control:
    // nothing, "None", a control of the catalogue, and texts that name none (letter case and blanks count).
    void fillRules()
    {
        store::ProjectDatabase* db = m_fx.db();
        store::Transaction tx(db);
        // Eight rows, R-01 to R-08. R-01 to R-03 recommend nothing (NULL, empty or "None") and
        // only R-05 equals a catalogue entry. That leaves 4 of 8 unmatched: R-04 is "none" in
        // lower case, R-06 has a lower-case title, R-07 has a blank for the colon and R-08 a
        // leading blank.
        const QList<QPair<QString, QVariant>> rows{ { "R-01", QVariant() },
                                                    { "R-02", "" },
                                                    { "R-03", "None" },
                                                    { "R-04", "none" },
                                                    { "R-05", "A.8.12:Data leakage prevention" },
                                                    { "R-06", "A.8.7:protection against malware" },
                                                    { "R-07", "A.5.12 Classification of information" },
                                                    { "R-08", " A.5.1:Policies for information security" } };
        // Every row shares the other values, risk 9 among them, so only the asset ID and the
        // recommended control tell the rows apart.
        for (const auto& [asset, recommended] : rows)
            exec(db,
                 "INSERT INTO master (asset_type, asset_id, asset_name, threat, vulnerability, recommended_control, "
                 "existing_risk_value) VALUES ('Information', ?, 'Customer records', 'Disclosure', 'No filter', ?, 9)",
                 { asset, recommended });
        QVERIFY(tx.commit());
    }

    // Register rows whose values a report can misread: a risk of 7.5, texts where a level and a risk
    // belong, missing owners, responsibilities and schedules; traceability records out of clause
    // order (4.10 before 4.2) and documents whose details disagree with their records.
    void fillValues()
    {
        store::ProjectDatabase* db = m_fx.db();
        store::Transaction tx(db);
        // Nineteen columns. Texts bound where numbers belong stay text ("7.5", "high", "x",
        // "five"), since bindAll binds only an Int as a number.
        const char* risk = "INSERT INTO master (asset_type, asset_id, asset_name, confidentiality, integrity, "
                           "availability, asset_value, threat, threat_value, vulnerability, vulnerability_value, "
                           "existing_risk_value, recommended_control, modified_threat_value, "
                           "modified_vulnerability_value, modified_risk_value, schedule_status, responsibility, owner) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
        const QVariant none;
        // V-01, V-03 and V-05 recommend this control and V-04 recommends A.5.15, so the treatment
        // plan groups V-03 and V-05 under one control and one schedule.
        const QString malware = QStringLiteral("A.8.7:Protection against malware");
        // V-01 is 7.5 before and after treatment, above 7 both times. Its owner and responsibility
        // are recorded, so it appears with both in the risk acceptance list.
        exec(db, risk,
             { "Information", "V-01", "Mail server", 3, 3, 3, 3, "Malware", 2, "Open relay", 2, "7.5", malware, 2, 2,
               "7.5", "2027 Q1", "IT", "Ops lead" });
        // V-02's values are all unusable: confidentiality "high", vulnerability value "x", risk
        // "five", and nothing after treatment. It has no owner, schedule or responsibility, and
        // its threat "malware " differs from V-01's only in letter case and a trailing blank.
        exec(db, risk,
             { "Information", "V-02", "Mail server", "high", 2, 2, none, "malware ", 4, "Weak filter", "x", "five",
               none, none, none, none, none, "", none });
        // V-03 is 12 before and 10 after with no owner: the highest risk both times, listed for
        // acceptance with not recorded as its owner.
        exec(db, risk,
             { "Software", "V-03", "Payroll app", 5, 5, 5, 5, "Malware", 5, "No review", 2, 12, malware, 3, 2, 10,
               "2026 Q4", "Dev lead", none });
        // V-04 is 6 and then 4, both 7 or less. Its empty schedule reads not recorded and places
        // it last in the treatment plan.
        exec(db, risk,
             { "Information", "V-04", "Mail server", 2, 2, 2, 2, "Phishing", 2, "No training", 2, 6,
               "A.5.15:Access control", 1, 1, 4, "", "IT", "Ops lead" });
        // V-05 is 9 before and after, with an owner recorded, so it awaits that owner's decision.
        exec(db, risk,
             { "Software", "V-05", "Payroll app", 4, 4, 4, 4, "Data theft", 3, "Shared accounts", 2, 9, malware, 3, 2,
               9, "2026 Q4", "Dev lead", "Finance director" });
        // The records are deliberately out of clause order: 10.1, then 4.10, 4.2 and two records
        // of 4.1. The check list must sort them by number, 4.1, 4.2, 4.10 and so on to 10.1, not
        // as text, where 4.10 would come before 4.2.
        const char* trace = "INSERT INTO trace (iso_clause, control_reference, description, document_id, status, "
                            "compliance, auditor_remark) VALUES (?, ?, ?, ?, ?, ?, ?)";
        exec(db, trace,
             { "10.1:Continual improvement", "A.5.2:Information security roles and responsibilities", "Register", "D-1",
               1, 1, "Seen" });
        // Compliance 0 with a NULL remark. Clause 4 of the values totals counts only 4.2 as
        // non-compliant, so this record counts as not audited.
        exec(db, trace,
             { "4.10:Made-up clause", "A.5.10:Acceptable use of information and other associated assets", "Ledger",
               "D-2", 1, 0, none });
        // Charter's only record, D-3: not in place and non-compliant, which the documents report
        // must show over the details' own 1 and 1.
        exec(db, trace,
             { "4.2:Understanding the needs and expectations of interested parties",
               "A.5.10:Acceptable use of information and other associated assets", "Charter", "D-3", 0, 0,
               "Out of date" });
        // With the 10.1 record above and the 4.1 record below, Register has three records, all in
        // place and compliant.
        exec(db, trace,
             { "4.1:Understanding the organization and its context",
               "A.5.10:Acceptable use of information and other associated assets", "Register", "D-1", 1, 1, "Seen" });
        exec(db, trace,
             { "4.1:Understanding the organization and its context",
               "A.5.2:Information security roles and responsibilities", "Register", "D-1", 1, 1, "Seen" });
        // The details' own copies of the flags say the opposite of the records; Notebook has no record.
        const char* details = "INSERT INTO docu_details (docu_ID, docu_details, document_id, status, compliance) "
                              "VALUES ('3', ?, ?, ?, ?)";
        // Charter's own flags claim in place and compliant, the opposite of its one record.
        exec(db, details, { "Charter", "D-3", 1, 1 });
        exec(db, details, { "Register", "D-1", 0, 0 });
        // Notebook, D-4, has no traceability record, so its status and audit read not recorded and
        // the check list holds no line naming it.
        exec(db, details, { "Notebook", "D-4", 1, 1 });
        QVERIFY(tx.commit());
    }

    // Runs the installed template through the library into a PDF, once for each project, and returns
    // the PDF's path; empty when it failed.
    QString pdfOf(const QString& name, const QString& project)
    {
        // Named by template and by the project file's base name, for example soa-fixture.pdf, so
        // each pair has one file in the fixture's directory.
        const QString pdf = m_fx.path(QStringLiteral("%1-%2.pdf").arg(name, QFileInfo(project).completeBaseName()));
        // A file already made in this run is returned without running the report again. Only
        // successes are remembered, so a failed pair is tried afresh on the next call.
        if (m_pdfs.contains(pdf))
            return pdf;
        ReportRunner::Options options;
        // The logo installed beside the templates.
        options.logoPath = QDir(test::programDir()).filePath(QStringLiteral("bin/logo.gif"));
        ReportError error;
        // Runs the template against the project with the current database password. On failure,
        // the error's message is logged and an empty path is returned.
        const std::optional<ReportOutput> out
            = ReportRunner::runFile(templateFile(name), project, store::DatabasePassword::current(), options, &error);
        if (!out) {
            qWarning("%s", qPrintable(error.message()));
            return {};
        }
        // The page size comes from the default locale and the orientation from the report's own
        // output.
        const ReportDocument document(*out, PageSetup::forLocale(QLocale(), out->orientation));
        QString problem;
        if (!document.writePdf(pdf, &problem)) {
            qWarning("%s", qPrintable(problem));
            return {};
        }
        m_pdfs.insert(pdf);
        return pdf;
    }

    // The text of the installed template's PDF for the project.
    QString renderPdf(const QString& name, const QString& project)
    {
        // An empty string when the PDF could not be made, which callers reject with
        // QVERIFY(!text.isEmpty()) or see as failing content checks.
        const QString pdf = pdfOf(name, project);
        return pdf.isEmpty() ? QString() : pdfText(pdf);
    }

    // Runs the command-line tool with args and m_config as its configuration directory. Callers
    // read the exit code and standard error from the result.
    test::CliRun cli(const QStringList& args) { return test::runCli(args, m_config.path()); }

    // An empty array when the file cannot be opened, so a file the tool did not write fails the
    // content checks that follow.
    QByteArray readAll(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private Q_SLOTS:
    // Creates the four projects before any test runs: empty, then fixture, rules and values, each
    // filled straight after its newProject call through m_fx.db(). Their file names give the PDF
    // names and the project names the data tables use.
    void initTestCase()
    {
        test::initTestEnvironment();
        m_empty = m_fx.newProject(QStringLiteral("empty.qrm"));
        store::Transaction tx(m_fx.db());
        // Deletes whatever procedure texts the new empty project holds, so the procedure report
        // has to say that none have been written.
        exec(m_fx.db(), "DELETE FROM procedures1");
        QVERIFY(tx.commit());
        m_project = m_fx.newProject(QStringLiteral("fixture.qrm"));
        fillProject();
        m_rules = m_fx.newProject(QStringLiteral("rules.qrm"));
        fillRules();
        m_values = m_fx.newProject(QStringLiteral("values.qrm"));
        fillValues();
    }

    // Rows for every template against the fixture and the empty project: texts must appear
    // anywhere, placements near their anchors. The expected values follow from fillProject. A.5
    // has four applicable controls, A.5.1, A.5.10, A.5.24 and A.5.31, hence "4 of 37". INF-001 is
    // the only row above 7 before treatment, at 11.
    void templatePrintsWhatTheProjectHolds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<Placements>("placements");

        const QString noReason = QStringLiteral("No reason recorded");
        // The statement's row for A.8.7 must carry Yes and the INF-001 risk that recommends it.
        // A.8.30 carries its typed reason and A.8.11, whose reason is blanks only, reads No reason
        // recorded.
        QTest::newRow("soa") << "soa" << false << QStringList{ Organisation, "ISO/IEC 27001:2022", "17 Wharf Road" }
                             << Placements{ { "A.8.7", "Yes" },
                                            { "A.8.7", "INF-001 Payroll data" },
                                            { "A.8.7", "Ransomware attack" },
                                            { "A.8.30", "No software development is outsourced" },
                                            { "A.8.11", noReason } };
        // The by-asset register: Payroll data sums up INF-001 (11) and INF-002 (6), and INF-001's
        // threat, vulnerability and estimate stand near its ID, cut to their first words in case
        // the cells wrap.
        QTest::newRow("nea") << "nea" << false << QStringList{ Organisation }
                             << Placements{ { "Payroll data", "2 risks, highest estimated risk 11, 1 above 7" },
                                            { "INF-001", "Ransomware" },
                                            { "INF-001", "Unpatched file" },
                                            { "INF-001", "11" },
                                            { "Server room", "PHY-001" } };
        QTest::newRow("neatype") << "neatype" << false << QStringList{ Organisation }
                                 << Placements{ { "Information", "2 risks, highest estimated risk 11, 1 above 7" },
                                                { "INF-001", "Ransomware" },
                                                { "Physical", "PHY-001" } };
        // Clause lines of the check list: 5.2 holds its remark and document ID, 7.5.3 reads Not
        // yet and 8.2 non-compliant, sought only as "Non-" in case the cell wraps.
        QTest::newRow("check") << "check" << false
                               << QStringList{ Organisation, "Finding", "Evidence", "Lead auditor's signature" }
                               << Placements{ { "5.2 Policy", "Signed copy" },
                                              { "5.2 Policy", "QML-POL-001" },
                                              { "7.5.3 Control of", "Not yet" },
                                              { "8.2 Information", "Non-" } };
        QTest::newRow("docu") << "docu" << false << QStringList{ Organisation, "ISMS mandatory documents" }
                              << Placements{ { "Information security policy", "QML-POL-001" },
                                             { "Information security policy", "5.2:Policy" },
                                             { "Information security policy", "Compliant" },
                                             { "Information security policy", "Signed copy v2 seen" } };
        // The policy states the threshold and the asset types. A.8.7 is the only applicable
        // technological control, hence "1 of 34"; the empty project has "0 of 34".
        QTest::newRow("policy") << "policy" << false << QStringList{ Organisation, "ISO/IEC 27001:2022" }
                                << Placements{ { "Risk acceptance", "7 or less is accepted" },
                                               { "types of asset", "Information" },
                                               { "A.8 Technological controls", "1 of 34" },
                                               { "A.5 Organizational controls", "4 of 37" } };
        QTest::newRow("scope") << "scope" << false << QStringList{ Organisation, "17 Wharf Road" }
                               << Placements{ { "Information", "Payroll data" },
                                              { "Physical", "Server room" },
                                              { "A.8.30", "No software development is outsourced" },
                                              { "A.8.11", noReason } };
        QTest::newRow("procedur") << "procedur" << false << QStringList{ Organisation }
                                  << Placements{ { "Visitor management procedure", "QML-PRO-031" },
                                                 { "1. Purpose", "every visitor to the harbour office" },
                                                 { "5. Details", "2. Hand out a numbered badge." } };

        // The empty project's rows. The test also checks that the organisation's name is absent
        // from each of these reports.
        QTest::newRow("soa, empty") << "soa" << true << QStringList{ "have not been recorded yet" }
                                    << Placements{ { "A.5.1", noReason } };
        QTest::newRow("nea, empty") << "nea" << true << QStringList{ "No risks have been recorded yet." }
                                    << Placements{};
        QTest::newRow("neatype, empty") << "neatype" << true << QStringList{ "No risks have been recorded yet." }
                                        << Placements{};
        QTest::newRow("check, empty") << "check" << true
                                      << QStringList{ "No traceability records have been entered yet." }
                                      << Placements{};
        QTest::newRow("docu, empty") << "docu" << true << QStringList{ "ISMS mandatory documents" }
                                     << Placements{ { "Scope of the ISMS", "not recorded" } };
        QTest::newRow("policy, empty") << "policy" << true
                                       << QStringList{ "The risk assessment has not yet recorded any asset" }
                                       << Placements{ { "A.8 Technological controls", "0 of 34" } };
        QTest::newRow("scope, empty") << "scope" << true << QStringList{ "No asset has been assessed yet." }
                                      << Placements{ { "A.5.1", noReason } };
        QTest::newRow("procedur, empty") << "procedur" << true << QStringList{ "No procedures have been written yet." }
                                         << Placements{};
    }

    void templatePrintsWhatTheProjectHolds()
    {
        QFETCH(QString, name);
        QFETCH(bool, empty);
        QFETCH(QStringList, texts);
        QFETCH(Placements, placements);

        // pdfOf's cache means each template and project pair is rendered only once across all
        // tests.
        const QString text = renderPdf(name, empty ? m_empty : m_project);
        QVERIFY(!text.isEmpty());
        for (const QString& t : texts)
            QVERIFY2(text.contains(t), qPrintable(t));
        if (empty)
            QVERIFY(!text.contains(Organisation));
        // placed works on whole layout lines, so each placement's text must fall on its anchor's
        // line or on one of the four below.
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (const Placement& p : placements)
            QVERIFY2(placed(lines, p), qPrintable(QStringLiteral("\"%1\" near \"%2\"").arg(p.text, p.anchor)));
    }

    // Each control's row in the statement and in the scope: what it must show and what it must not.
    // Remarks hold owner names the control selection check wrote, never a reason.
    void controlRowShowsWhatIsRecorded_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ref");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("absent");

        const QString noReason = QStringLiteral("No reason recorded");
        // A.8.7 is applicable because INF-001 recommends it. Its owner, status and target date
        // come from soa_control, so the name left in the control table's remarks must not appear.
        QTest::newRow("soa, recommended")
            << "soa"
            << "A.8.7" << QStringList{ "Yes", "INF-001", "Partially", "IT manager", "2026-09-30" }
            << QStringList{ "Finance director" };
        QTest::newRow("soa, recommended and contractual")
            << "soa"
            << "A.7.5" << QStringList{ "Yes", "PHY-001", "Contractual obligation", "Implemented", "Site manager" }
            << QStringList{ "Facilities manager" };
        QTest::newRow("soa, legal, old reason for excluding")
            << "soa"
            << "A.5.31"
            << QStringList{ "Yes", "Legal or regulatory requirement", "Planned", "Compliance officer", "2026-12-31" }
            << QStringList{ "Not needed", "Excluded" };
        QTest::newRow("soa, no status") << "soa"
                                        << "A.5.1"
                                        << QStringList{ "Yes", "Business requirement; Good practice", "Not recorded",
                                                        "ISMS manager" }
                                        << QStringList{ "Implemented" };
        QTest::newRow("soa, empty status")
            << "soa"
            << "A.5.10" << QStringList{ "Yes", "Legal or regulatory requirement", "Not recorded" }
            << QStringList{ "Implemented" };
        QTest::newRow("soa, not implemented")
            << "soa"
            << "A.5.24" << QStringList{ "Yes", "Contractual obligation", "Not implemented" } << QStringList{};
        QTest::newRow("soa, good practice")
            << "soa"
            << "A.6.3" << QStringList{ "Yes", "Good practice", "Implemented", "HR manager" }
            << QStringList{ "Not recorded" };
        // A status and an owner are recorded, but there is no reason to include and no
        // recommending register row, so the row reads No with no reason and shows neither.
        QTest::newRow("soa, status without a reason to include")
            << "soa"
            << "A.8.28" << QStringList{ "No", noReason } << QStringList{ "Yes", "Implemented", "Development lead" };
        QTest::newRow("soa, excluded") << "soa"
                                       << "A.8.30" << QStringList{ "No", "No software development is outsourced" }
                                       << QStringList{ "Yes", noReason };
        QTest::newRow("soa, blank reason") << "soa"
                                           << "A.8.11" << QStringList{ "No", noReason } << QStringList{ "Yes" };
        QTest::newRow("soa, owner in remarks")
            << "soa"
            << "A.5.15" << QStringList{ "No", noReason } << QStringList{ "Yes", "Finance director" };
        // The scope lists only excluded controls, each with its typed reason or No reason
        // recorded, and never an owner left in remarks.
        QTest::newRow("scope, excluded") << "scope"
                                         << "A.8.30" << QStringList{ "No software development is outsourced" }
                                         << QStringList{ noReason };
        QTest::newRow("scope, blank reason") << "scope"
                                             << "A.8.11" << QStringList{ noReason } << QStringList{};
        QTest::newRow("scope, owner in remarks")
            << "scope"
            << "A.5.15" << QStringList{ noReason } << QStringList{ "Finance director" };
        QTest::newRow("scope, status without a reason to include")
            << "scope"
            << "A.8.28" << QStringList{ noReason } << QStringList{};
        // Applicable controls, whether by a legal flag or by a recommendation, must have no row in
        // the scope at all; an empty shown list demands that.
        QTest::newRow("scope, legal") << "scope"
                                      << "A.5.31" << QStringList{} << QStringList{};
        QTest::newRow("scope, recommended") << "scope"
                                            << "A.8.7" << QStringList{} << QStringList{};
    }

    // A control of the scope with nothing shown is one that must not be listed there at all.
    void controlRowShowsWhatIsRecorded()
    {
        QFETCH(QString, name);
        QFETCH(QString, ref);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, absent);

        const QString text = renderPdf(name, m_project);
        QVERIFY(!text.isEmpty());
        // Cut from the whole text, across every page, up to the next line that starts with a
        // control reference.
        const QString row = controlRow(text, ref);
        // An empty shown list demands no row at all. Otherwise the row must exist, so that an
        // empty row cannot pass the absent checks without testing anything.
        if (shown.isEmpty())
            QVERIFY2(row.isEmpty(), qPrintable(row));
        else
            QVERIFY2(!row.isEmpty(), qPrintable(ref));
        for (const QString& t : shown)
            QVERIFY2(row.contains(t), qPrintable(QStringLiteral("\"%1\" in:\n%2").arg(t, row)));
        for (const QString& t : absent)
            QVERIFY2(!row.contains(t), qPrintable(QStringLiteral("no \"%1\" in:\n%2").arg(t, row)));
    }

    // The first page of the statement: who prepared and approved it, the totals, which add up, and
    // the register rows that recommend no control of the catalogue.
    void soaFirstPageSumsUp_data()
    {
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("totals"); // the row of totals: applicable, excluded with a reason and
                                             // without, all controls; the five statuses, all applicable
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("absent");

        // Fixture totals: 7 applicable (A.8.7, A.7.5, A.5.31, A.5.1, A.5.10, A.5.24, A.6.3), 2
        // excluded with a reason (A.8.30, A.8.23) and 84 without, 7 + 2 + 84 = 93. The statuses
        // are 2 implemented, 1 partially, 1 planned, 1 not implemented and 2 not recorded, 2 + 1 +
        // 1 + 1 + 2 = 7.
        QTest::newRow("recorded") << "fixture"
                                  << "7 2 84 93 2 1 1 1 2 7"
                                  << QStringList{ "Prepared by Morwenna Tregear",
                                                  "Approved by Jory Penhallow",
                                                  "Version 2.1",
                                                  "Approval date 2026-11-02",
                                                  "7 applicable + 86 excluded = 93 controls",
                                                  "Each of the 3 row(s) of the risk register recommends a control of "
                                                  "the catalogue" }
                                  << QStringList{ "not recorded", "Finance director" };
        // Empty project: all 93 controls are excluded without a reason, and every status count is
        // 0.
        QTest::newRow("nothing recorded")
            << "empty"
            << "0 0 93 93 0 0 0 0 0 0"
            << QStringList{ "Prepared by not recorded", "Approved by not recorded", "Version not recorded",
                            "Approval date not recorded", "0 applicable + 93 excluded = 93 controls" }
            << QStringList{};
        // Rules project: only R-05 names a catalogue control, so 1 is applicable, with its status
        // not recorded, and 92 are excluded without a reason. R-01 to R-03 recommend nothing, so
        // they are neither counted among the unmatched nor listed.
        QTest::newRow("unmatched register rows")
            << "rules"
            << "1 0 92 93 0 0 0 0 1 1"
            << QStringList{ "4 of the 8 register row(s) recommend a control that is not in the catalogue",
                            "R-04 Customer records \u201cnone\u201d",
                            "R-06 Customer records \u201cA.8.7:protection against malware\u201d",
                            "R-07 Customer records \u201cA.5.12 Classification of information\u201d",
                            "R-08 Customer records \u201c A.5.1:Policies for information security\u201d" }
            << QStringList{ "R-01", "R-02", "R-03", "R-05" };
    }

    void soaFirstPageSumsUp()
    {
        QFETCH(QString, project);
        QFETCH(QString, totals);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, absent);

        // The project is found by name in the fixture's directory, the same path initTestCase gave
        // newProject, so pdfOf's cache is shared with the other tests.
        const QString pdf = pdfOf(QStringLiteral("soa"), m_fx.path(project + QStringLiteral(".qrm")));
        QVERIFY(!pdf.isEmpty());
        // Only the first page is extracted (-f 1 -l 1), so totals printed on a later page would
        // not count.
        const QString page = test::pdfText(pdf, { "-layout", "-f", "1", "-l", "1" });
        // Each space in totals becomes " +", one or more blanks, and the pattern needs a whole
        // line. "7 2 84 ..." matches a line of those numbers with any spacing, but not the same
        // numbers inside a longer line.
        QVERIFY2(page.contains(QRegularExpression(
                     QStringLiteral("\\n *%1 *\\n").arg(QString(totals).replace(QLatin1Char(' '), " +")))),
                 qPrintable(page));
        // Words as they read, whatever the columns: runs of blanks and line ends as one space.
        const QString words = page.simplified();
        for (const QString& t : shown)
            QVERIFY2(words.contains(t), qPrintable(QStringLiteral("\"%1\" in:\n%2").arg(t, page)));
        for (const QString& t : absent)
            QVERIFY2(!words.contains(t), qPrintable(QStringLiteral("no \"%1\" in:\n%2").arg(t, page)));
    }

    // What the policy and the scope say of the statement, in words as they read across lines.
    void documentsSayWhatTheStatementHolds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("project");
        QTest::addColumn<QStringList>("sentences");

        // 2 implemented (A.7.5, A.6.3), A.8.7 partially, A.5.31 planned and A.5.24 not
        // implemented, with A.5.1 and A.5.10 lacking a status: 2 + 1 + 1 + 1 + 2 = 7.
        QTest::newRow("policy") << "policy"
                                << "fixture"
                                << QStringList{ "7 of its 93 controls are currently applicable.",
                                                "2 of the 7 applicable controls are implemented; 1 partially, 1 "
                                                "planned and 1 not implemented, and 2 have no implementation status "
                                                "recorded yet." };
        QTest::newRow("policy, empty") << "policy"
                                       << "empty"
                                       << QStringList{ "0 of its 93 controls are currently applicable. The controls" };
        // 86 = 93 controls less the 7 applicable, and 84 = 86 less the 2 with a reason.
        QTest::newRow("scope") << "scope"
                               << "fixture"
                               << QStringList{ "86 of the 93 controls are excluded",
                                               "84 of them have no reason recorded yet." };
        QTest::newRow("scope, empty") << "scope"
                                      << "empty"
                                      << QStringList{ "93 of the 93 controls are excluded",
                                                      "93 of them have no reason recorded yet." };
    }

    void documentsSayWhatTheStatementHolds()
    {
        QFETCH(QString, name);
        QFETCH(QString, project);
        QFETCH(QStringList, sentences);

        // simplified joins all lines with single spaces, so a sentence may wrap anywhere in the
        // PDF and still match.
        const QString words = renderPdf(name, m_fx.path(project + QStringLiteral(".qrm"))).simplified();
        QVERIFY(!words.isEmpty());
        for (const QString& t : sentences)
            QVERIFY2(words.contains(t), qPrintable(QStringLiteral("\"%1\" in:\n%2").arg(t, words)));
    }

    void summaryCountsRowsOnEachRiskValue_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("by asset") << "nea";
        QTest::newRow("by asset type") << "neatype";
    }

    // Estimated risks 11, 7 and 6 before treatment; modified risks 7, 5 and 6 after it.
    void summaryCountsRowsOnEachRiskValue()
    {
        QFETCH(QString, name);
        const QString text = renderPdf(name, m_project);
        // A missing heading makes indexOf return -1, and mid(-1) then gives the whole text.
        const QString summary = text.mid(text.indexOf(QLatin1String("Summary: risk before and after treatment")));
        for (const char* row : { "15 *▲ +0 +0", "11 *▲ +1 +0", "8 *▲ +0 +0", "7 *✓ +1 +1", "6 *✓ +1 +1", "5 *✓ +0 +1",
                                 "3 *✓ +0 +0", "Above 7 +1 +0", "All rows +3 +3" })
            QVERIFY2(summary.contains(QRegularExpression(QStringLiteral("\\n *%1 *\\n").arg(QString::fromUtf8(row)))),
                     row);
    }

    // Only numbers are risk values: 7.5 is above the threshold, a text ("five") is not valued and is
    // counted neither above nor below it, in the register, its totals and its summary. Every value
    // carries its mark beside its colour, and a missing level, owner, responsibility or schedule
    // says so.
    void registerReadsOnlyNumbersAsRisks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("totals"); // rows, assets or types, above 7 before and after, untreated
        QTest::addColumn<Placements>("placements");
        QTest::addColumn<QStringList>("summary"); // lines of the summary table

        // Spaces are stripped from both sides before placed runs, since narrow columns lose them.
        // V-02's unusable values read not valued, for example "VV x (not valued)", and its missing
        // schedule and responsibility read "not recorded not recorded".
        const Placements rows{ { "V-01", "7.5\u25B2" },  { "V-01", "C 3" },
                               { "V-02", "not valued" }, { "V-02", "C high (not" },
                               { "V-02", "AV not" },     { "V-02", "VV x (not valued)" },
                               { "V-02", "MTV not" },    { "V-02", "not recorded not recorded" },
                               { "V-03", "12\u25B2" },   { "V-03", "10\u25B2" },
                               { "V-04", "6\u2713" },    { "V-04", "4\u2713" } };
        // Before treatment the risks are 12 (V-03), 9 (V-05), 7.5 (V-01), 6 (V-04) and not valued
        // (V-02); after, 10, 9, 7.5, 4 and not valued. So 12 counts 1 and 0, 10 counts 0 and 1,
        // and Above 7 is 3 both times, without V-02's "five".
        const QStringList summary{ "12\u25B2 +1 +0", "10\u25B2 +0 +1",   "9\u25B2 +1 +1", "7.5\u25B2 +1 +1",
                                   "7\u2713 +0 +0",  "not valued +1 +1", "Above 7 +3 +3", "All rows +5 +5" };
        // Both register templates must give the same totals. The line starts with 5 rows and 2
        // assets, or 2 types, then 3 above 7 before and 3 after.
        QTest::newRow("by asset") << "nea"
                                  << "5 2 3 3 0" << rows << summary;
        QTest::newRow("by asset type") << "neatype"
                                       << "5 2 3 3 0" << rows << summary;
    }

    void registerReadsOnlyNumbersAsRisks()
    {
        QFETCH(QString, name);
        QFETCH(QString, totals);
        QFETCH(Placements, placements);
        QFETCH(QStringList, summary);

        // Marks are joined first, so "7.5▲" and the summary rows read alike however poppler spaced
        // them.
        const QString text = joinedMarks(renderPdf(name, m_values));
        QVERIFY(!text.isEmpty());
        const QStringList lines = text.split(QLatin1Char('\n'));
        // The totals are the first non-blank line under the line that starts with "Risks
        // recorded".
        qsizetype below = lines.indexOf(QRegularExpression(QStringLiteral("^ *Risks recorded.*")));
        QVERIFY(below >= 0);
        // Skips blank lines. If the text ends first, value() gives an empty string, which then
        // fails the comparison.
        while (++below < lines.size() && lines.at(below).trimmed().isEmpty()) { }
        const QString totalsLine = lines.value(below);
        QCOMPARE(totalsLine.simplified(), totals);
        // Blanks apart: poppler joins a label and its value in a narrow column ("C 3" reads "C3").
        QStringList packed;
        for (const QString& line : lines)
            packed << QString(line).remove(QLatin1Char(' '));
        // The failure message shows the text from the anchor's first occurrence on, cut to 1200
        // characters.
        for (const Placement& p : placements)
            QVERIFY2(placed(packed, { QString(p.anchor).remove(' '), QString(p.text).remove(' ') }),
                     qPrintable(QStringLiteral("\"%1\" near \"%2\" in:\n%3")
                                    .arg(p.text, p.anchor, from(text, p.anchor).left(1200))));
        const QString table = from(text, QStringLiteral("Summary: risk before and after treatment"));
        for (const QString& row : summary)
            QVERIFY2(table.contains(QRegularExpression(QStringLiteral("\\n *%1 *\\n").arg(row))),
                     qPrintable(row + QLatin1Char('\n') + table));
        // "five" must not appear anywhere in the summary, neither as a value nor counted on the 7✓
        // row.
        QVERIFY2(!table.contains(QLatin1String("five")), qPrintable(table));
        // The highest values take no account of V-02's "five": 12 before treatment and 10 after.
        QVERIFY(table.contains(QStringLiteral("Highest estimated risk: 12\u25B2; highest modified risk: 10\u25B2.")));
    }

    // A risk value is coloured by its value after treatment as before it: red above the threshold,
    // green otherwise, as the workbook colours it. 10 and 4 are modified risks only.
    void riskAfterTreatmentIsColouredByValue_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("cells");
        // The HTML writes the value, a no-break space and the mark as a numeric entity, bold
        // inside a coloured span: red with ▲ for 10 and 7.5, green with ✓ for 4. 10 (V-03) and 4
        // (V-04) occur only as modified risks, so the colour must also follow the value after
        // treatment.
        const QStringList cells{ "<span style=\"color:#FF0000\"><b>10&nbsp;&#9650;</b></span>",
                                 "<span style=\"color:#009600\"><b>4&nbsp;&#10003;</b></span>",
                                 "<span style=\"color:#FF0000\"><b>7.5&nbsp;&#9650;</b></span>" };
        QTest::newRow("by asset") << "nea" << cells;
        QTest::newRow("by asset type") << "neatype" << cells;
    }

    void riskAfterTreatmentIsColouredByValue()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, cells);
        const QString html = m_fx.path(name + QStringLiteral("-values.html"));
        // The CLI writes HTML to the file, and exit code 0 means it succeeded.
        QCOMPARE(cli({ QStringLiteral("report"), name, m_values, QStringLiteral("--html"), html }).code, 0);
        const QString written = QString::fromUtf8(readAll(html));
        for (const QString& cell : cells)
            QVERIFY2(written.contains(cell), qPrintable(cell));
        // No cell may use this other shade of green.
        QVERIFY(!written.contains(QLatin1String("#00C000")));
    }

    // The register opens with how a risk is valued: the bands of the asset value, the words of the
    // levels, the scale, the threshold and what the marks mean.
    void registerOpensWithTheMethod_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("by asset") << "nea";
        QTest::newRow("by asset type") << "neatype";
    }

    void registerOpensWithTheMethod()
    {
        QFETCH(QString, name);
        const QString pdf = pdfOf(name, m_project);
        QVERIFY(!pdf.isEmpty());
        QStringList lines; // line by line: the page sets the method in two columns side by side
        for (const QString& line : joinedMarks(test::pdfText(pdf, { "-layout", "-f", "1", "-l", "1" })).split('\n'))
            lines << line.simplified();
        const QString page = lines.join(QLatin1Char('\n'));
        // The first page's method, read line by line. The bands turn C×I×A into an asset value
        // (5×4×3 = 60 lies in 28 to 64, value 4), and the estimate adds AV, TV and VV, 3 to 15.
        // The fixture's 11 is above the threshold 7, while 6 is not.
        for (const char* t : { "C×I×A 0 1 2 to 8 9 to 27 28 to 64 65 to 125", "Asset value 0 1 2 3 4 5",
                               "= AV + TV + VV", "= AV + MTV + MVV", "runs from 3 to 15", "Threshold 7.",
                               "3 Medium Threat (MTV: Medium) Medium level of Security", "5 Very High Threat",
                               "11▲ above the threshold 7: red, marked ▲", "6✓ 7 or less: green, marked ✓" })
            QVERIFY2(page.contains(QString::fromUtf8(t)), qPrintable(QString::fromUtf8(t) + QLatin1Char('\n') + page));
    }

    // Every risk still above the threshold after treatment awaits its owner's decision, by owner; a
    // risk at or below it, or not valued, does not.
    void registerClosesWithRiskAcceptance_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("by asset") << "nea";
        QTest::newRow("by asset type") << "neatype";
    }

    void registerClosesWithRiskAcceptance()
    {
        QFETCH(QString, name);
        // The section runs from "Risk acceptance" to the end of the text. In values, V-01 (7.5),
        // V-03 (10) and V-05 (9) stand above 7 after treatment.
        const QString section = joinedMarks(from(renderPdf(name, m_values), QStringLiteral("Risk acceptance")));
        QVERIFY(!section.isEmpty());
        for (const char* t :
             { "3 risks stand above 7 after treatment", "Risk owner", "Decision", "Name", "Date", "Signature" })
            QVERIFY2(section.contains(QLatin1String(t)), t);
        const QStringList lines = section.split(QLatin1Char('\n'));
        // With within 1, each value and owner must be on the V line or the one below. V-03 has no
        // owner, which reads not recorded.
        for (const Placement& p : Placements{ { "V-05", "9▲" },
                                              { "V-05", "Finance director" },
                                              { "V-01", "7.5▲" },
                                              { "V-01", "Ops lead" },
                                              { "V-03", "10▲" },
                                              { "V-03", "not recorded" },
                                              { "V-05", "accepted / treat further" } })
            QVERIFY2(placed(lines, p, 1),
                     qPrintable(QStringLiteral("\"%1\" near \"%2\" in:\n%3").arg(p.text, p.anchor, section)));
        // Sorted by owner, with the missing owner last: V-05, V-01, then V-03. Sorting by value
        // would have put V-03 (10) first.
        QVERIFY(section.indexOf(QLatin1String("V-05")) < section.indexOf(QLatin1String("V-01")));
        QVERIFY(section.indexOf(QLatin1String("V-01")) < section.indexOf(QLatin1String("V-03")));
        // V-02 is not valued and V-04 is 4 after treatment, so neither awaits a decision.
        QVERIFY(!section.contains(QLatin1String("V-02")));
        QVERIFY(!section.contains(QLatin1String("V-04")));

        // The fixture's highest modified risk is 7, so the section must say that there is nothing
        // for an owner to accept.
        const QString none = renderPdf(name, m_project).simplified();
        QVERIFY(none.contains(QLatin1String(
            "Risk acceptance No risk stands above 7 after treatment: there is nothing for a risk owner to accept.")));
    }

    // The treatment plan: each recommended control by its schedule (none recorded last), who is
    // responsible and the control's implementation in the Statement of Applicability.
    void registerPlansTreatmentBySchedule_data()
    {
        QTest::addColumn<QString>("project");
        QTest::addColumn<QStringList>("lines"); // in this order
        // Fixture: "Done" sorts before the in-progress schedule, and INF-002, which recommends no
        // control, is absent. Each line ends with the control's implementation from soa_control.
        QTest::newRow("fixture")
            << "fixture"
            << QStringList{
                   "Done A.7.5:Protecting against physical and 1: PHY-001 Facilities manager Implemented",
                   "Q3 2026, in progress A.8.7:Protection against malware 1: INF-001 IT manager Partially implemented"
               };
        // Values: the earliest schedule groups V-03 and V-05 under A.8.7 ("2: V-03, V-05"), then
        // comes V-01's, then V-04's empty schedule, last as not recorded. The implementation reads
        // not recorded because the values project has no soa_control rows.
        QTest::newRow("values") << "values"
                                << QStringList{
                                       "2026 Q4 A.8.7:Protection against malware 2: V-03, V-05 Dev lead not recorded",
                                       "2027 Q1 A.8.7:Protection against malware 1: V-01 IT not recorded",
                                       "not recorded A.5.15:Access control 1: V-04 IT not recorded"
                                   };
    }

    void registerPlansTreatmentBySchedule()
    {
        QFETCH(QString, project);
        QFETCH(QStringList, lines);
        // Both register templates must print the same plan, in the same order.
        for (const char* name : { "nea", "neatype" }) {
            const QString plan = from(renderPdf(QLatin1String(name), m_fx.path(project + QStringLiteral(".qrm"))),
                                      QStringLiteral("Treatment plan"));
            QStringList found;
            for (const QString& line : plan.split(QLatin1Char('\n')))
                found << line.simplified();
            // Each line must be found after the previous one. A missing line gives -1, which is
            // never above last, so it fails too.
            qsizetype last = -1;
            for (const QString& line : lines) {
                const qsizetype at = found.indexOf(line);
                QVERIFY2(at > last, qPrintable(QStringLiteral("%1: \"%2\" in order in:\n%3").arg(name, line, plan)));
                last = at;
            }
        }
    }

    // Heat maps of asset value against threat + vulnerability, before and after treatment, side by
    // side: the rows per cell, the cells that make a risk above 7 marked.
    void heatMapsCountRowsByLevels_data()
    {
        QTest::addColumn<QString>("line"); // an asset value's row of the map before, then after treatment
        // An asset value, nine cells before treatment, the value again, then nine cells after. In
        // the fixture the cells run from TV + VV = 2 to 10, and AV plus that sum above 7 is
        // marked. AV 4's 1▲ is the sixth cell (4 + 7 = 11, INF-001), and its first ▲ is the third
        // (4 + 4 = 8). After treatment, INF-001 drops to the second cell (4 + 3 = 7).
        QTest::newRow("AV 5") << "5 0 0▲ 0▲ 0▲ 0▲ 0▲ 0▲ 0▲ 0▲ 5 0 0▲ 0▲ 0▲ 0▲ 0▲ 0▲ 0▲ 0▲";
        QTest::newRow("AV 4") << "4 0 0 0▲ 0▲ 0▲ 1▲ 0▲ 0▲ 0▲ 4 0 1 0▲ 0▲ 0▲ 0▲ 0▲ 0▲ 0▲";
        QTest::newRow("AV 3") << "3 0 0 1 0▲ 0▲ 0▲ 0▲ 0▲ 0▲ 3 1 0 0 0▲ 0▲ 0▲ 0▲ 0▲ 0▲";
        QTest::newRow("AV 2") << "2 0 0 1 0 0▲ 0▲ 0▲ 0▲ 0▲ 2 0 0 1 0 0▲ 0▲ 0▲ 0▲ 0▲";
        QTest::newRow("AV 1") << "1 0 0 0 0 0 0▲ 0▲ 0▲ 0▲ 1 0 0 0 0 0 0▲ 0▲ 0▲ 0▲";
    }

    void heatMapsCountRowsByLevels()
    {
        QFETCH(QString, line);
        // Both register templates must draw the same maps; the cache renders each only once.
        for (const char* name : { "nea", "neatype" }) {
            const QString maps
                = joinedMarks(from(renderPdf(QLatin1String(name), m_project), QStringLiteral("Heat maps")));
            QVERIFY2(maps.contains(QLatin1String("Heat map before treatment: rows by AV and TV + VV")), name);
            QVERIFY2(maps.contains(QLatin1String("Heat map after treatment: rows by AV and MTV + MVV")), name);
            QStringList rows;
            for (const QString& l : maps.split(QLatin1Char('\n')))
                rows << l.simplified();
            QVERIFY2(rows.contains(line), qPrintable(maps));
        }
    }

    // By asset type: each type starts a page and names itself in the running header; its rows run by
    // estimated risk, the highest first and the rows not valued last; it names the threats and
    // vulnerabilities it meets most often, whatever their letter case and blanks.
    void byTypeEachTypeOnItsOwnPages()
    {
        const QString text = renderPdf(QStringLiteral("neatype"), m_values);
        // "Information 3 risks" covers V-01, V-02 and V-04, and "Software 2 risks" covers V-03 and
        // V-05. The first must start after page 1 and the second on a later page still.
        const int information = pageOf(text, QStringLiteral("Information 3 risks"));
        const int software = pageOf(text, QStringLiteral("Software 2 risks"));
        QVERIFY2(information > 1 && software > information, qPrintable(text));
        // The method comes before the first type, on an earlier page.
        QVERIFY(pageOf(text, QStringLiteral("How the risks are valued")) < information);
        const QString type = text.mid(text.indexOf(QLatin1String("Information 3 risks")));
        // Within Information the rows run by estimated risk: V-01 at 7.5, V-04 at 6, then V-02,
        // which is not valued.
        const qsizetype v1 = type.indexOf(QLatin1String("V-01")), v4 = type.indexOf(QLatin1String("V-04")),
                        v2 = type.indexOf(QLatin1String("V-02"));
        QVERIFY2(v1 >= 0 && v1 < v4 && v4 < v2, qPrintable(type));
        const QString words = type.simplified();
        // The section's two lists stand side by side, so their words interleave once simplified.
        // Malware counts 2 rows because V-02's "malware " is taken as the same threat as V-01's.
        QVERIFY2(words.contains(QLatin1String("Threats met most often: Information Vulnerabilities met most often "
                                              "Malware: 2 rows No training: 1 row Phishing: 1 row")),
                 qPrintable(words));

        const QString html = m_fx.path(QStringLiteral("neatype.html"));
        QCOMPARE(
            cli({ QStringLiteral("report"), QStringLiteral("neatype"), m_values, QStringLiteral("--html"), html }).code,
            0);
        const QString written = QString::fromUtf8(readAll(html));
        // Each type's pages name it through a running-header meta element of the HTML, one for
        // each type.
        QVERIFY(written.contains(QLatin1String("<meta name=\"running-header\" content=\"Asset type: Information\">")));
        QVERIFY(written.contains(QLatin1String("<meta name=\"running-header\" content=\"Asset type: Software\">")));
    }

    // No text of a template is smaller than 8 pt: only an empty spacer or the bar of a chart may be.
    void noTextSmallerThanEightPoints_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : { "soa", "nea", "neatype", "check", "docu", "policy", "scope", "procedur" })
            QTest::newRow(name) << name;
    }

    void noTextSmallerThanEightPoints()
    {
        QFETCH(QString, name);
        QFile file(templateFile(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        // Each element that sets a size, and what it holds up to its closing tag; an element holding
        // another that sets its own size is checked apart from it.
        static const QRegularExpression sized(QStringLiteral("<(\\w+)[^>]*font-size:\\s*([0-9.]+)pt[^>]*>"));
        for (const QRegularExpressionMatch& m : sized.globalMatch(text)) {
            // Sizes of 8 pt and above pass, so only smaller elements are looked at.
            if (m.captured(2).toDouble() >= 8)
                continue;
            // The first closing tag with the same element name after the opening tag ends what the
            // element holds.
            const qsizetype end = text.indexOf(QStringLiteral("</%1>").arg(m.captured(1)), m.capturedEnd());
            const QString held = text.mid(m.capturedEnd(), end - m.capturedEnd());
            // What the element holds must be exactly one &nbsp;, apart from surrounding blanks, as
            // in a 4 pt td holding only &nbsp;. The failure message shows the tag and up to 300
            // characters of its content.
            QVERIFY2(held.trimmed() == QLatin1String("&nbsp;"), qPrintable(m.captured(0) + held.left(300)));
        }
    }

    // The wide tables fit the page's width: on every page no word stands beyond the right-hand end of
    // the running header's title, the body's right edge (give or take the overhang of a glyph).
    void wideTablesFitThePageWidth_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("project");
        QTest::newRow("by asset") << "nea"
                                  << "fixture";
        QTest::newRow("by asset type") << "neatype"
                                       << "fixture";
        QTest::newRow("by asset, values") << "nea"
                                          << "values";
        QTest::newRow("by asset type, values") << "neatype"
                                               << "values";
        QTest::newRow("check list") << "check"
                                    << "values";
        QTest::newRow("documents") << "docu"
                                   << "values";
    }

    void wideTablesFitThePageWidth()
    {
        QFETCH(QString, name);
        QFETCH(QString, project);
        const QString pdf = pdfOf(name, m_fx.path(project + QStringLiteral(".qrm")));
        QVERIFY(!pdf.isEmpty());
        // -bbox gives every word's box per page. The page's topmost words are taken as its running
        // header.
        const QString boxes = test::pdfText(pdf, { QStringLiteral("-bbox") });
        static const QRegularExpression pageRe(QStringLiteral("<page [^>]*>(.*?)</page>"),
                                               QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression wordRe(
            QStringLiteral("<word xMin=\"[0-9.]+\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
        int pages = 0;
        for (const QRegularExpressionMatch& page : pageRe.globalMatch(boxes)) {
            ++pages;
            QList<QPair<double, double>> words; // top, right-hand end
            QStringList texts;
            // The smallest yMin on the page marks the header line, since y grows down the page.
            double top = 1e9;
            for (const QRegularExpressionMatch& w : wordRe.globalMatch(page.captured(1))) {
                words.append({ w.captured(1).toDouble(), w.captured(2).toDouble() });
                texts << w.captured(3);
                top = std::min(top, words.last().first);
            }
            double edge = 0; // the header's line is the topmost
            // Words whose top lies within 3 units of the topmost belong to the header line, and
            // the right end of the rightmost of them sets the edge.
            for (const auto& [y, x] : words)
                if (y < top + 3)
                    edge = std::max(edge, x);
            // Two units of slack allow for a glyph's overhang: a word ending 1.5 past the edge
            // passes, one ending 2.5 past it fails.
            for (int i = 0; i < words.size(); ++i)
                QVERIFY2(words.at(i).second <= edge + 2,
                         qPrintable(QStringLiteral("page %1: \"%2\" ends at %3, beyond %4")
                                        .arg(pages)
                                        .arg(texts.at(i))
                                        .arg(words.at(i).second)
                                        .arg(edge)));
        }
        // At least one page must have been read, so an empty or unreadable box output cannot pass.
        QVERIFY(pages > 0);
    }

    // The check list runs in clause order by the numbers of the references (4.1, 4.2, 4.10, then 5
    // and 10.1), the controls under one clause likewise (A.5.2 before A.5.10), and the applicable
    // controls without a record last; every clause and applicable control without a record has a
    // line to be audited. A reference is never broken across lines.
    void checkListRunsInClauseOrder()
    {
        const QString text = from(renderPdf(QStringLiteral("check"), m_values),
                                  QStringLiteral("As recorded in the traceability register"));
        QVERIFY(!text.isEmpty());
        // "10.2 " ends in a blank so that it matches only that clause's line, not a longer number
        // with the same start. A.5.15 and A.8.7 are applicable through V-04 and V-01 but have no
        // record, so they come after every clause.
        const QStringList order{ "4 Context of",    "4.1 Understanding", "A.5.2 Information",
                                 "A.5.10",          "4.2 Understanding", "4.3 Determining",
                                 "4.4 Information", "4.10 Made-up",      "5 Leadership",
                                 "9.3.3",           "10 Improvement",    "10.1 Continual",
                                 "10.2 ",           "A.5.15 Access",     "A.8.7 Protection" };
        qsizetype last = -1;
        for (const QString& t : order) {
            const qsizetype at = text.indexOf(t);
            QVERIFY2(at > last, qPrintable(QStringLiteral("\"%1\" in order in:\n%2").arg(t, text)));
            last = at;
        }
        const QStringList lines = text.split(QLatin1Char('\n'));
        // within 0: the to-be-audited note must stand on the same line as the clause or control it
        // belongs to.
        for (const char* gap : { "4 Context of", "4.3 Determining", "10.2 ", "A.5.15 Access", "A.8.7 Protection" })
            QVERIFY2(placed(lines, { QLatin1String(gap), QStringLiteral("No traceability record: to be audited") }, 0),
                     gap);
        // Clauses that have a record must never carry the note on their line.
        for (const char* record : { "4.2 Understanding", "4.10 Made-up", "10.1 Continual" })
            QVERIFY2(!placed(lines, { QLatin1String(record), QStringLiteral("to be audited") }, 0), record);
        // Controls that are not applicable and have no record are not listed.
        QVERIFY(!text.contains(QLatin1String("A.8.30")));

        const QString html = m_fx.path(QStringLiteral("check.html"));
        QCOMPARE(
            cli({ QStringLiteral("report"), QStringLiteral("check"), m_values, QStringLiteral("--html"), html }).code,
            0);
        const QString written = QString::fromUtf8(readAll(html));
        // In the HTML each reference is bold inside nobr, which keeps it from breaking across
        // lines.
        for (const char* ref : { "4.10", "10.1", "A.5.10", "A.8.7" })
            QVERIFY2(written.contains(QStringLiteral("<nobr><b>%1</b></nobr>").arg(QLatin1String(ref))), ref);
    }

    // The totals per clause of the standard: the lines under it, and how many of them the last audit
    // found compliant, non-compliant, or has not audited (a line to be audited among them).
    void checkListTotalsEachClause_data()
    {
        QTest::addColumn<QString>("project");
        QTest::addColumn<QStringList>("rows");
        // Columns: lines, compliant, non-compliant, not audited. In the values project, clause 4
        // has 2 compliant lines (the two 4.1 records) and 1 non-compliant (4.2, compliance 0 with
        // a remark). The remaining 4 of its 7 lines are not audited, 4.10 among them. A.5.15 and
        // A.8.7 are the 2 controls under no clause.
        QTest::newRow("values") << "values"
                                << QStringList{ "4 Context of the organization 7 2 1 4", "5 Leadership 4 0 0 4",
                                                "10 Improvement 3 1 0 2",
                                                "Controls of Annex A under no clause 2 0 0 2" };
        // Fixture: 5.2 is the compliant line under 5, 8.2 the non-compliant one under 8, and 7.5.3
        // is not audited under 7.
        QTest::newRow("fixture") << "fixture"
                                 << QStringList{ "4 Context of the organization 5 0 0 5", "5 Leadership 4 1 0 3",
                                                 "7 Support 9 0 0 9", "8 Operation 4 0 1 3" };
        QTest::newRow("empty") << "empty"
                               << QStringList{ "4 Context of the organization 5 0 0 5", "10 Improvement 3 0 0 3" };
    }

    void checkListTotalsEachClause()
    {
        QFETCH(QString, project);
        QFETCH(QStringList, rows);
        const QString totals = from(renderPdf(QStringLiteral("check"), m_fx.path(project + QStringLiteral(".qrm"))),
                                    QStringLiteral("Totals per clause"));
        QStringList lines;
        for (const QString& line : totals.split(QLatin1Char('\n')))
            lines << line.simplified();
        // The header must be a line of its own too, so the rows are known to come from the totals
        // table.
        QVERIFY(lines.contains(QStringLiteral("Clause Lines Compliant Non-compliant Not audited")));
        for (const QString& row : rows)
            QVERIFY2(lines.contains(row), qPrintable(row + QLatin1Char('\n') + totals.left(2000)));
    }

    // A document's status and last audit come from its records in the traceability register, in the
    // documents report as on the check list, whatever the document details' own copy says; a
    // document without a record says "not recorded".
    void documentsAndCheckListAgree_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("audit");
        QTest::addColumn<bool>("traced");
        QTest::newRow("not in place, non-compliant") << "Charter"
                                                     << "Not in place"
                                                     << "Non-compliant" << true;
        QTest::newRow("in place, compliant, three records") << "Register"
                                                            << "In place"
                                                            << "Compliant" << true;
        QTest::newRow("no record") << "Notebook"
                                   << "not recorded"
                                   << "not recorded" << false;
    }

    void documentsAndCheckListAgree()
    {
        QFETCH(QString, document);
        QFETCH(QString, status);
        QFETCH(QString, audit);
        QFETCH(bool, traced);
        const QString docu = renderPdf(QStringLiteral("docu"), m_values);
        QVERIFY(docu.contains(QLatin1String("From the document details")));
        QVERIFY(docu.contains(QLatin1String("From the traceability register")));
        const QStringList docuLines = docu.split(QLatin1Char('\n'));
        // The document's name at the start of a line, later its status, then one or more blanks
        // and its audit result.
        const QRegularExpression row(QStringLiteral("^ *%1 .*%2 +%3.*").arg(document, status, audit));
        QVERIFY2(docuLines.indexOf(row) >= 0, qPrintable(docu));
        const QString check = renderPdf(QStringLiteral("check"), m_values);
        int lines = 0;
        for (const QString& line : check.split(QLatin1Char('\n'))) {
            // A check list line names the document with a blank on either side. Every such line
            // must carry the same status and audit, and such lines must exist exactly when traced
            // is true.
            if (!line.contains(QRegularExpression(QStringLiteral(" %1 ").arg(document))))
                continue;
            ++lines;
            QVERIFY2(line.contains(QRegularExpression(QStringLiteral("%1 +%2").arg(status, audit))), qPrintable(line));
        }
        QCOMPARE(lines > 0, traced);
    }

    void markupInAValuePrintsAsTyped()
    {
        const QString text = renderPdf(QStringLiteral("soa"), m_project);
        // On the same line as A.8.23, the PDF must show the reason character for character, tags
        // and all.
        QVERIFY(placed(text.split(QLatin1Char('\n')), { QStringLiteral("A.8.23"), Markup }, 0));

        const QString html = m_fx.path(QStringLiteral("soa.html"));
        QCOMPARE(
            cli({ QStringLiteral("report"), QStringLiteral("soa"), m_project, QStringLiteral("--html"), html }).code,
            0);
        const QString written = QString::fromUtf8(readAll(html));
        // The HTML must hold the reason escaped, with no live b or script element anywhere in the
        // file.
        QVERIFY(written.contains(QLatin1String("&lt;b&gt;not bold&lt;/b&gt; &amp; &lt;script&gt;")));
        QVERIFY(!written.contains(QLatin1String("<b>not bold")));
        QVERIFY(!written.contains(QLatin1String("<script")));
    }

    void cliWritesPdfAndHtml()
    {
        const QString pdf = m_fx.path(QStringLiteral("cli.pdf"));
        const QString html = m_fx.path(QStringLiteral("cli.html"));
        QCOMPARE(cli({ QStringLiteral("report"), QStringLiteral("nea"), m_project, QStringLiteral("--pdf"), pdf }).code,
                 0);
        // The PDF is checked only by its opening bytes, %PDF.
        QVERIFY(readAll(pdf).startsWith("%PDF"));
        QCOMPARE(
            cli({ QStringLiteral("report"), QStringLiteral("check"), m_project, QStringLiteral("--html"), html }).code,
            0);
        const QString written = QString::fromUtf8(readAll(html));
        // The HTML must hold the organisation's name and the remark of the 5.2 record.
        QVERIFY(written.contains(Organisation));
        QVERIFY(written.contains(QLatin1String("Signed copy v2 seen")));
    }

    void cliWritesTheRegisterAsAWorkbook()
    {
        const QString xlsx = m_fx.path(QStringLiteral("register.xlsx"));
        QCOMPARE(
            cli({ QStringLiteral("report"), QStringLiteral("nea"), m_project, QStringLiteral("--xlsx"), xlsx }).code,
            0);
        QProcess unzip;
        // unzip -p prints the sheet's XML to standard output without writing any file.
        unzip.start(QStringLiteral("unzip"),
                    { QStringLiteral("-p"), xlsx, QStringLiteral("xl/worksheets/sheet1.xml") });
        QVERIFY(unzip.waitForFinished(30000));
        QCOMPARE(unzip.exitCode(), 0);
        const QString sheet = QString::fromUtf8(unzip.readAllStandardOutput());
        for (const char* value : { "Estimated risk", "Modified risk", "INF-001", "INF-002", "PHY-001",
                                   "Ransomware attack", "No automatic fire suppression" })
            QVERIFY2(sheet.contains(QLatin1String(value)), value);
        // Row 4 exists and row 5 does not: a header and the three fixture risks.
        QVERIFY(sheet.contains(QLatin1String("<row r=\"4\"")));
        QVERIFY(!sheet.contains(QLatin1String("<row r=\"5\"")));
    }

    // The statement as a workbook: one line per control, with the columns of the first page's facts.
    void cliWritesTheStatementAsAWorkbook()
    {
        const QString xlsx = m_fx.path(QStringLiteral("soa.xlsx"));
        QCOMPARE(
            cli({ QStringLiteral("report"), QStringLiteral("soa"), m_project, QStringLiteral("--xlsx"), xlsx }).code,
            0);
        QList<QMap<QString, QString>> rows
            = sheetRows(test::unzipped(xlsx, QStringLiteral("xl/worksheets/sheet1.xml")));
        // 94 = one header row and the 93 controls.
        QCOMPARE(rows.size(), 94);
        // takeFirst leaves only data rows, and the header's values come in column-letter order.
        QCOMPARE(rows.takeFirst().values(),
                 (QStringList{ "Theme", "Ref", "Control", "Applicable", "Risks treated", "Reasons for inclusion",
                               "Implementation", "Owner", "Target date", "Evidence", "Reason for exclusion" }));
        // Each expected map lists every non-empty cell but Theme, Ref and Control. Empty cells are
        // missing from sheetRows' maps, so QCOMPARE also proves that no other column holds text.
        const QList<QPair<QString, QMap<QString, QString>>> cases{
            { "A.8.7",
              { { "Applicable", "Yes" },
                { "Risks treated",
                  "INF-001 Payroll data: Ransomware attack / Unpatched file server (estimated risk 11)" },
                { "Implementation", "Partially implemented" },
                { "Owner", "IT manager" },
                { "Target date", "2026-09-30" },
                { "Evidence", "Patch compliance report" } } },
            { "A.7.5",
              { { "Applicable", "Yes" },
                { "Risks treated", "PHY-001 Server room: Fire / No automatic fire suppression (estimated risk 7)" },
                { "Reasons for inclusion", "Contractual obligation" },
                { "Implementation", "Implemented" },
                { "Owner", "Site manager" },
                { "Evidence", "Suppression certificate" } } },
            { "A.5.1",
              { { "Applicable", "Yes" },
                { "Reasons for inclusion", "Business requirement; Good practice" },
                { "Implementation", "Not recorded" },
                { "Owner", "ISMS manager" } } },
            { "A.8.30",
              { { "Applicable", "No" }, { "Reason for exclusion", "No software development is outsourced" } } },
            { "A.5.15", { { "Applicable", "No" }, { "Reason for exclusion", "No reason recorded" } } },
            { "A.8.28", { { "Applicable", "No" }, { "Reason for exclusion", "No reason recorded" } } },
        };
        for (const auto& [ref, cells] : cases) {
            const auto row
                = std::find_if(rows.cbegin(), rows.cend(), [&](const auto& r) { return r.value("Ref") == ref; });
            QVERIFY2(row != rows.cend(), qPrintable(ref));
            QMap<QString, QString> shown = *row;
            for (const char* fixed : { "Theme", "Ref", "Control" })
                shown.remove(QLatin1String(fixed));
            QCOMPARE(shown, cells);
        }
    }

    void cliWritesTheRegisterAsCsv()
    {
        const QString csv = m_fx.path(QStringLiteral("register.csv"));
        QCOMPARE(cli({ QStringLiteral("report"), QStringLiteral("nea"), m_project, QStringLiteral("--csv"), csv }).code,
                 0);
        const QByteArray written = readAll(csv);
        // The file must open with three fixed bytes, then the header, ended by CR LF.
        QVERIFY(written.startsWith(
            "\xEF\xBB\xBF"
            "Asset type,Asset ID,Asset name,C,I,A,Asset value,Threat,Threat value,Vulnerability,Vulnerability value,"
            "Existing control,Estimated risk,Recommended control,Recommended practice,Modified threat value,"
            "Modified vulnerability value,Modified risk,Schedule status,Responsibility,Owner,Remarks\r\n"));
        // A field holding a comma is quoted, and each record ends in CR LF.
        QVERIFY(written.contains("\r\nInformation,INF-001,Payroll data,5,4,3,4,Ransomware attack,4,"
                                 "Unpatched file server,3,None,11,A.8.7:Protection against malware,"
                                 "Patch monthly and keep offline backups,2,1,7,\"Q3 2026, in progress\",IT manager,"
                                 "Finance director,Backups tested in May\r\n"));
        // PHY-001's remarks: inner quotes are doubled, and the bare line feed is kept inside the
        // quotes.
        QVERIFY(written.contains(",\"Quote from \"\"Facilities\"\", see inspection log\nReviewed yearly\"\r\n"));
        QVERIFY(written.endsWith("\r\n"));
        // Four CR LFs: the header and three rows. The line feed inside PHY-001's remarks is not a
        // CR LF, so it does not count.
        QCOMPARE(written.count("\r\n"), 4);
    }

    // The workbook is written with the over-long cell cut short; the tool says which cell, in one
    // line, and succeeds.
    void cliNamesACellItCutShort()
    {
        const QString report = m_fx.path(QStringLiteral("long.cat"));
        QFile file(report);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // hex(zeroblob(20000)) gives 40000 "0" characters, two per byte, in the Text column. That
        // is column B of row 2, the first data row.
        file.write("[report]\ntitle = 'Long'\nsheet = rows\n\n[query rows]\n"
                   "SELECT 'A1' AS \"Asset ID\", hex(zeroblob(20000)) AS \"Text\"\n\n[body]\n<p>x</p>\n");
        file.close();
        const QString xlsx = m_fx.path(QStringLiteral("long.xlsx"));
        const test::CliRun r = cli({ QStringLiteral("report"), report, m_project, QStringLiteral("--xlsx"), xlsx });
        QCOMPARE(r.code, 0);
        // Qt may have a word of its own on stderr (about the session); the tool's is one line.
        const QStringList said
            = r.err.split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^korvane-cli")));
        QCOMPARE(said,
                 QStringList{ QStringLiteral("korvane-cli: warning: %1: The spreadsheet was saved, but cell B2 held "
                                             "more than the 32767 characters a spreadsheet cell can hold; it keeps "
                                             "only the first 32000 characters, marked as truncated.")
                                  .arg(xlsx) });
        QVERIFY(r.err.endsWith(QLatin1Char('\n')));
        const QString sheet = test::unzipped(xlsx, QStringLiteral("xl/worksheets/sheet1.xml"));
        // The cell keeps the first 32000 characters, then a note giving the full 40000. The "<"
        // that follows proves the note ends the cell's text.
        QVERIFY(sheet.contains(QString(32000, QLatin1Char('0')) + QStringLiteral(" [truncated, 40000 characters]<")));
        // No longer run of zeros exists, so nothing beyond the first 32000 characters was kept.
        QVERIFY(!sheet.contains(QString(32001, QLatin1Char('0'))));
    }

    // A report that is not made within --timeout seconds (300 unless given) fails, in one line.
    void cliStopsAReportAtItsTimeout()
    {
        const QString endless = m_fx.path(QStringLiteral("endless.cat"));
        QFile file(endless);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The recursive query has no end condition, so count(*) never returns and only the timeout
        // can stop the report.
        QVERIFY(
            file.write("[report]\ntitle = Endless\n\n[query n]\n"
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) AS c FROM n\n"
                       "\n[body]\n{{#n}}{{c}}{{/n}}\n")
            > 0);
        file.close();
        const QString html = m_fx.path(QStringLiteral("endless.html"));
        const test::CliRun r = cli({ QStringLiteral("report"), endless, m_project, QStringLiteral("--html"), html,
                                     QStringLiteral("--timeout"), QStringLiteral("1") });
        // 1 is for a report that fails; the wrong limits below give 2, for a malformed command
        // line.
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err.trimmed().split(QLatin1Char('\n')).filter(QStringLiteral("korvane-cli")),
                 QStringList{ "korvane-cli: endless.cat: the report was not made within 1 s (--timeout)" });
        // No HTML file is left behind after a timeout.
        QVERIFY(!QFile::exists(html));

        // A time limit is a whole number of seconds, at least one.
        for (const char* limit : { "0", "-3", "soon" }) {
            const test::CliRun wrong
                = cli({ QStringLiteral("report"), QStringLiteral("nea"), m_project, QStringLiteral("--html"), html,
                        QStringLiteral("--timeout"), QLatin1String(limit) });
            QCOMPARE(wrong.code, 2);
            QVERIFY2(wrong.err.contains(QLatin1String("[--timeout SECONDS]")), qPrintable(wrong.err));
        }
        // --timeout is accepted before the template's name as well as after it.
        QCOMPARE(cli({ QStringLiteral("report"), QStringLiteral("--timeout"), QStringLiteral("60"),
                       QStringLiteral("nea"), m_project, QStringLiteral("--html"), html })
                     .code,
                 0);
        QVERIFY(readAll(html).contains("Risk Assessment"));
    }

    // A report whose HTML Qt would take for ever over is not laid out: no PDF, and one line that says
    // why. Its HTML is written as it is.
    void cliSaysWhyAReportCannotBeLaidOut()
    {
        const QString deep = m_fx.path(QStringLiteral("deep.cat"));
        QFile file(deep);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("[report]\ntitle = Deep\n\n[body]\n" + QByteArray("<table><tr><td>").repeated(7) + "x\n")
                > 0);
        file.close();
        const QString pdf = m_fx.path(QStringLiteral("deep.pdf"));
        const test::CliRun r = cli({ QStringLiteral("report"), deep, m_project, QStringLiteral("--pdf"), pdf });
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err.trimmed().split(QLatin1Char('\n')).filter(QStringLiteral("korvane-cli")),
                 QStringList{ "korvane-cli: deep.cat, line 5: the report's tables nest more than 6 deep" });
        QVERIFY(!QFile::exists(pdf));
        const QString html = m_fx.path(QStringLiteral("deep.html"));
        // HTML output does not lay the report out, so it succeeds and holds the seven tables as
        // written.
        QCOMPARE(cli({ QStringLiteral("report"), deep, m_project, QStringLiteral("--html"), html }).code, 0);
        QVERIFY(readAll(html).contains(QByteArray("<table><tr><td>").repeated(7)));
    }

    // A spreadsheet is the sheet query's rows alone: a query that only the body needs, even one that
    // could not run, does not stop it; the pages of the same template do.
    void cliExportsRunTheSheetQueryAlone()
    {
        const QString cat = m_fx.path(QStringLiteral("lean.cat"));
        QFile file(cat);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // sheet = rows names the query that the CSV and workbook export, and body_only is used
        // only by the body.
        QVERIFY(file.write("[report]\ntitle = Lean\nsheet = rows\n\n[query body_only]\nSELECT json('{}') AS j\n\n"
                           "[query rows]\nSELECT asset_id AS \"Asset ID\" FROM master ORDER BY ID\n\n"
                           "[body]\n{{#body_only}}{{j}}{{/body_only}}\n")
                > 0);
        file.close();
        const QString csv = m_fx.path(QStringLiteral("lean.csv"));
        const test::CliRun r = cli({ QStringLiteral("report"), cat, m_project, QStringLiteral("--csv"), csv });
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // Exactly the header and the three asset IDs in ID order, INF-001, PHY-001 and INF-002, as
        // fillProject inserted them.
        QCOMPARE(readAll(csv),
                 QByteArray("\xEF\xBB\xBF"
                            "Asset ID\r\nINF-001\r\nPHY-001\r\nINF-002\r\n"));
        const QString xlsx = m_fx.path(QStringLiteral("lean.xlsx"));
        QCOMPARE(cli({ QStringLiteral("report"), cat, m_project, QStringLiteral("--xlsx"), xlsx }).code, 0);
        QVERIFY(test::unzipped(xlsx, QStringLiteral("xl/worksheets/sheet1.xml")).contains(QLatin1String("PHY-001")));
        const QString pdf = m_fx.path(QStringLiteral("lean.pdf"));
        const test::CliRun pages = cli({ QStringLiteral("report"), cat, m_project, QStringLiteral("--pdf"), pdf });
        // The PDF needs the body, so body_only must run, and its refusal fails the report, naming
        // its line.
        QCOMPARE(pages.code, 1);
        QVERIFY2(pages.err.contains(QLatin1String("lean.cat, line 5: query body_only may only read the project")),
                 qPrintable(pages.err));
    }

    // A report limited to one asset or one owner holds only its rows, and every page says what it is
    // limited to; one that matches nothing is refused, and so is asking for both.
    void cliLimitsAReportToOneAssetOrOwner()
    {
        const QString csv = m_fx.path(QStringLiteral("limited.csv"));
        QCOMPARE(cli({ QStringLiteral("report"), QStringLiteral("nea"), m_project, QStringLiteral("--csv"), csv,
                       QStringLiteral("--asset"), QStringLiteral("INF-002") })
                     .code,
                 0);
        QByteArray written = readAll(csv);
        // Two CR LFs: the header and INF-002's row.
        QCOMPARE(written.count("\r\n"), 2);
        QVERIFY(written.contains("\r\nInformation,INF-002,Payroll data,"));

        QCOMPARE(cli({ QStringLiteral("report"), QStringLiteral("nea"), m_project, QStringLiteral("--owner"),
                       QStringLiteral("Finance director"), QStringLiteral("--csv"), csv })
                     .code,
                 0);
        written = readAll(csv);
        // Three CR LFs: the header, INF-001 and INF-002, the two rows with this owner; PHY-001
        // must be absent.
        QCOMPARE(written.count("\r\n"), 3);
        QVERIFY(written.contains(",INF-001,") && written.contains(",INF-002,") && !written.contains(",PHY-001,"));

        const QString pdf = m_fx.path(QStringLiteral("limited.pdf"));
        const test::CliRun made
            = cli({ QStringLiteral("report"), QStringLiteral("nea"), m_project, QStringLiteral("--pdf"), pdf,
                    QStringLiteral("--asset"), QStringLiteral("PHY-001") });
        QVERIFY2(made.code == 0, qPrintable(made.err));
        const QString text = test::pdfText(pdf);
        // As many labels as form feeds: the limit is named once for each page break in the
        // extracted text.
        QCOMPARE(text.count(QLatin1String("Asset: PHY-001")), text.count(QLatin1Char('\f')));
        QVERIFY(text.contains(QLatin1String("Server room")));
        QVERIFY(!text.contains(QLatin1String("Ransomware attack")));

        const QString none = m_fx.path(QStringLiteral("none.pdf"));
        const test::CliRun nothing
            = cli({ QStringLiteral("report"), QStringLiteral("nea"), m_project, QStringLiteral("--pdf"), none,
                    QStringLiteral("--asset"), QStringLiteral("PHY-009") });
        // A limit that matches no row fails with code 1, says so in one line and writes no PDF.
        QCOMPARE(nothing.code, 1);
        QCOMPARE(nothing.err.trimmed().split(QLatin1Char('\n')).filter(QStringLiteral("korvane-cli")),
                 QStringList{ "korvane-cli: nea.cat: no risk of the register is of the asset \"PHY-009\"" });
        QVERIFY(!QFile::exists(none));

        const test::CliRun both
            = cli({ QStringLiteral("report"), QStringLiteral("nea"), m_project, QStringLiteral("--pdf"), none,
                    QStringLiteral("--asset"), QStringLiteral("PHY-001"), QStringLiteral("--owner"),
                    QStringLiteral("Finance director") });
        // Asking for both limits is a usage error, code 2, and the output shows the usage part for
        // the two options.
        QCOMPARE(both.code, 2);
        QVERIFY2(both.err.contains(QLatin1String("[--asset ID | --owner NAME]")), qPrintable(both.err));
    }

    // policy has no table to export, so --xlsx must fail, point to --pdf or --html, and write no
    // file.
    void cliRefusesASpreadsheetOfAReportWithoutOne()
    {
        const QString xlsx = m_fx.path(QStringLiteral("policy.xlsx"));
        const test::CliRun r
            = cli({ QStringLiteral("report"), QStringLiteral("policy"), m_project, QStringLiteral("--xlsx"), xlsx });
        QVERIFY(r.code != 0);
        QVERIFY2(
            r.err.contains(QLatin1String(
                "policy.cat: the report \"Information Security Policy\" has no table to export; use --pdf or --html")),
            qPrintable(r.err));
        QVERIFY(!QFile::exists(xlsx));
    }
};

// Qt Test runs initTestCase, then the private slots in the order they are declared, so pdfOf's
// cache carries PDFs from one test to the next.
QTEST_MAIN(TestReportTemplates)
#include "TestReportTemplates.moc"
