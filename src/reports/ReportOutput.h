#pragma once

#include <QDateTime>
#include <QImage>
#include <QPageLayout>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <algorithm>
#include <vector>

namespace korvane::reports
{

// The table of a tabular report, as a spreadsheet or CSV file holds it: the columns of the
// template's sheet query, named as the query names them, and its rows. Numbers stay numbers.
struct ReportSheet {
    QString name; // the workbook's sheet: the template's sheet-name
    QStringList headers;
    std::vector<std::vector<QVariant>> rows;
    std::vector<int> riskColumns; // indexes into headers: estimated risk
    std::vector<int> treatedColumns; // indexes into headers: modified risk
    bool isEmpty() const { return headers.isEmpty(); }
};

// One asset or one owner that a run limits the project's register to; the owner limits the ISMS
// documents and the traceability records by their responsibility too.
struct ReportLimit {
    enum class Kind { None, Asset, Owner };
    Kind kind = Kind::None;
    QString value; // an asset_id, or an owner as the project holds it

    bool isSet() const { return kind != Kind::None; }
    // What every page of a limited report says: "Asset: A-12", "Owner: J. Smith"; empty when not set.
    QString caption() const
    {
        switch (kind) {
        case Kind::Asset:
            return QStringLiteral("Asset: ") + value;
        case Kind::Owner:
            return QStringLiteral("Owner: ") + value;
        case Kind::None:
            break;
        }
        return {};
    }
    bool operator==(const ReportLimit&) const = default;
};

// The assets and owners of a project that a report may be limited to, sorted, none empty.
struct LimitChoices {
    QStringList assets; // asset_id of the register rows
    QStringList owners; // owner of the register rows, responsibility of documents and records
    bool isEmpty() const { return assets.isEmpty() && owners.isEmpty(); }
};

// Which line of the template made which part of a filled-in body, to name the template's line when
// the body's HTML is at fault. The body writes its HTML a line at a time, and a template line that
// is written makes one line of HTML (a value's line breaks are <br>). So a mark is kept only where
// the line written is not the one after the last: at a line of a section repeated, and after a
// line that was left out (one that holds only a section's tag).
struct BodyLines {
    struct Mark {
        qsizetype offset; // into the HTML
        int line; // of the template
        qsizetype newlines; // the line breaks of the HTML before offset
    };
    std::vector<Mark> marks; // by offset

    // The template line that made the HTML at offset, which has newlines line breaks before it; 0
    // when none is known.
    int lineAt(qsizetype offset, qsizetype newlines) const
    {
        auto after = std::upper_bound(marks.begin(), marks.end(), offset,
                                      [](qsizetype at, const Mark& mark) { return at < mark.offset; });
        if (after == marks.begin() || newlines < std::prev(after)->newlines)
            return 0;
        const Mark& mark = *std::prev(after);
        return mark.line + int(newlines - mark.newlines);
    }
};

// What running a template gives: the laid-out body as HTML, with what the page frame needs.
struct ReportOutput {
    QString templateName; // "soa.cat"
    QString title;
    QString organisation; // first org_add row, for the running header; may be empty
    // What the register was limited to, for the running header ("Asset: A-12"); empty: the whole of it.
    QString limit;
    QString projectName; // the project file's name, without its folder, for the footer
    // The run handed on the leading part of its body as it went (ReportRunner::Options::leading).
    bool leadingHandedOn = false;
    QDateTime generated; // when the run began, for the footer
    LimitChoices choices; // what the project offers to limit the report to, when the run was asked
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QString html;
    BodyLines bodyLines; // which template line made which part of html
    QString logoUrl; // the src under which html refers to the organisation's logo
    QImage logo; // null when the program has no logo file
    ReportSheet sheet;
};

} // namespace korvane::reports
