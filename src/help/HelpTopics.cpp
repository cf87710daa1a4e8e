/*
 * Maps each window's objectName to the help page F1 opens in it, using a fixed table searched
 * front to back; a name missing from the table gets the start page. The same table gives the list
 * of window names, in table order.
 */
#include "HelpTopics.h"

#include <array>

namespace korvane::help
{

namespace
{

struct Topic {
    const char* window;
    const char* page;
};

// Several windows can share a page, as Form2 and Form8 do, but each window name appears only once,
// so the first match is also the only one.
constexpr std::array<Topic, 19> Topics = { {
    { "Splash", "getting-started.html" },
    { "MDIForm1", "main-window.html" },
    { "risk1", "project-tree.html" },
    { "Form1", "risk-editor.html" },
    { "Form2", "organisation.html" },
    { "Form8", "organisation.html" },
    { "Form3", "soa.html#omission" },
    { "Form4", "traceability.html" },
    { "Form5", "traceability.html#details" },
    { "Form6", "traceability.html#audit" },
    { "Form7", "master-data.html" },
    { "Form10", "reports.html#grouping" },
    { "Form11", "procedures.html" },
    { "frmBrowser", "index.html#viewer" },
    { "reportPreview", "reports.html#preview" },
    { "limitDialog", "reports.html#limit" },
    { "soaDetails", "soa.html#details" },
    { "importRegister", "risk-editor.html#import" },
    { "passphraseDialog", "files.html#passphrase" },
} };

} // namespace

QString HelpTopics::pageFor(const QString& objectName)
{
    for (const Topic& topic : Topics) {
        // Names compare case-sensitively, so "form1" matches nothing and falls back to the start
        // page.
        if (objectName == QLatin1String(topic.window))
            return QString::fromLatin1(topic.page);
    }
    return startPage();
}

QStringList HelpTopics::windows()
{
    QStringList names;
    for (const Topic& topic : Topics)
        names << QString::fromLatin1(topic.window);
    return names;
}

} // namespace korvane::help
