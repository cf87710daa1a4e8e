#pragma once

#include <QDateTime>
#include <QImage>
#include <QPageLayout>
#include <QString>
#include <QStringList>
#include <QVariant>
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

// What running a template gives: the laid-out body as HTML, with what the page frame needs.
struct ReportOutput {
    QString templateName; // "soa.cat"
    QString title;
    QString organisation; // first org_add row, for the running header; may be empty
    // What the register was limited to, for the running header ("Asset: A-12"); empty: the whole of it.
    QString limit;
    QString projectName; // the project file's name, without its folder, for the footer
    QDateTime generated; // when the run began, for the footer
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QString html;
    QString logoUrl; // the src under which html refers to the organisation's logo
    QImage logo; // null when the program has no logo file
    ReportSheet sheet;
};

} // namespace korvane::reports
