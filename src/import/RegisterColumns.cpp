/*
 * Matches spreadsheet headers to register fields and names those fields for the import window. A
 * fixed table gives each importable field its title, its words for use in sentences and its
 * synonyms. byKey folds all of these, together with RegisterRow's header and column names, into
 * one hash from a normalised key to the field. fieldFor, fieldNamed and match look headers up in
 * that hash, while title, inWords and acceptedHeaders read a field's table entry directly.
 */
#include "RegisterColumns.h"

#include "RegisterRow.h"

#include <QHash>
#include <array>

namespace korvane::import
{

using risk::RegisterRow;

namespace
{

struct FieldNames {
    RegisterRow::Field field;
    const char* title; // the register spreadsheet's header
    const char* words; // inside a sentence
    std::initializer_list<const char*> synonyms; // besides the title, the grid's header and the column
};

// The register spreadsheet's headers are those of resources/reports/nea.cat (its [query register]).
const std::array<FieldNames, RegisterRow::FieldCount - 1>& names()
{
    using F = RegisterRow::Field;
    // A function-local static, so the table is made on first use and shared by every later call.
    static const std::array<FieldNames, RegisterRow::FieldCount - 1> table = { {
        { F::AssetType, "Asset type", "the asset type", { "Asset category", "Category", "Type" } },
        { F::AssetId,
          "Asset ID",
          "the asset ID",
          { "Asset no", "Asset number", "Asset ref", "Asset reference", "Asset code", "Asset identifier",
            "Asset tag" } },
        { F::AssetName, "Asset name", "the asset name", { "Asset", "Asset description", "Name" } },
        { F::Confidentiality, "C", "the confidentiality", { "Confidentiality", "Confidentiality level" } },
        { F::Integrity, "I", "the integrity", { "Integrity", "Integrity level" } },
        { F::Availability, "A", "the availability", { "Availability", "Availability level" } },
        { F::AssetValue, "Asset value", "the asset value", { "Value of asset" } },
        { F::Threat, "Threat", "the threat", { "Threats", "Threat description" } },
        { F::ThreatValue,
          "Threat value",
          "the threat value",
          { "Threat level", "Threat likelihood", "Likelihood", "Probability" } },
        { F::Vulnerability, "Vulnerability", "the vulnerability", { "Vulnerabilities", "Weakness" } },
        { F::VulnerabilityValue,
          "Vulnerability value",
          "the vulnerability value",
          { "Vulnerability level", "Vulnerability rating", "Ease of exploitation" } },
        { F::ExistingControl,
          "Existing control",
          "the existing control",
          { "Existing controls", "Current control", "Current controls" } },
        { F::RecommendedPractice,
          "Recommended practice",
          "the recommended practice",
          { "Recommended action", "Recommended actions", "Existing control / Recommended action", "Treatment",
            "Treatment action", "Action" } },
        { F::RecommendedControl,
          "Recommended control",
          "the recommended control",
          { "Control", "Control reference", "Annex A control", "Proposed control", "Treatment control" } },
        { F::ExistingRiskValue,
          "Estimated risk",
          "the estimated risk",
          { "Existing risk value", "Existing risk", "Risk", "Risk value", "Risk score", "Risk level",
            "Inherent risk" } },
        { F::ModifiedThreatValue,
          "Modified threat value",
          "the modified threat value",
          { "Modified threat level", "Residual threat value", "Residual likelihood" } },
        { F::ModifiedVulnerabilityValue,
          "Modified vulnerability value",
          "the modified vulnerability value",
          { "Modified vulnerability level", "Residual vulnerability value" } },
        { F::ModifiedRiskValue,
          "Modified risk",
          "the modified risk",
          { "Modified risk value", "Residual risk", "Residual risk value", "Residual risk score", "Target risk" } },
        { F::ScheduleStatus,
          "Schedule status",
          "the schedule status",
          { "Schedule", "Status", "Schedule / Status", "Target date", "Due date" } },
        { F::Responsibility,
          "Responsibility",
          "the responsibility",
          { "Responsible", "Responsible person", "Action owner" } },
        { F::Owner, "Owner", "the owner", { "Asset owner", "Owner ID", "Risk owner" } },
        { F::Remarks, "Remarks", "the remarks", { "Remark", "Comments", "Comment", "Notes", "Note" } },
    } };
    return table;
}

const FieldNames* namesOf(int field)
{
    // Linear search over the table; a field with no entry gives nullptr, which title, inWords and
    // acceptedHeaders turn into an empty result.
    for (const FieldNames& n : names()) {
        if (n.field == field)
            return &n;
    }
    return nullptr;
}

// A header as it is compared: lower case, letters and digits only ("Schedule/Status" and
// "schedule_status" are one).
QString key(const QString& header)
{
    QString k;
    k.reserve(header.size());
    // Spaces and punctuation are dropped, so "Asset ID", "asset_id" and "ASSET-ID" all become
    // "assetid".
    for (const QChar c : header) {
        if (c.isLetterOrNumber())
            k += c.toLower();
    }
    return k;
}

const QHash<QString, int>& byKey()
{
    // Built once, on first call. For each field the title, RegisterRow's header and column, and
    // then the synonyms are inserted in that order. insert replaces an existing key, so a key
    // shared by two names maps to the one inserted last, and later table entries win over earlier
    // ones.
    static const QHash<QString, int> table = [] {
        QHash<QString, int> t;
        for (const FieldNames& n : names()) {
            const RegisterRow::FieldInfo& info = RegisterRow::info(n.field);
            for (const char* name : { n.title, info.header, info.column })
                t.insert(key(QString::fromUtf8(name)), n.field);
            for (const char* name : n.synonyms)
                t.insert(key(QString::fromUtf8(name)), n.field);
        }
        return t;
    }();
    return table;
}

} // namespace

int RegisterColumns::fieldFor(const QString& header)
{
    // An unrecognised header maps to None, so its column starts out left out rather than failing.
    return byKey().value(key(header), None);
}

int RegisterColumns::fieldNamed(const QString& name)
{
    const QString k = key(name);
    // key("-") is empty, so the dash is tested on the trimmed raw name instead; "none" and
    // "Ignore" match through the key, whatever their case or punctuation.
    if (k == QLatin1String("none") || k == QLatin1String("ignore") || name.trimmed() == QLatin1String("-"))
        return None;
    // Unlike fieldFor, a name that matches nothing gives Unknown, which keeps an unknown name
    // apart from a deliberate None.
    return byKey().value(k, Unknown);
}

QString RegisterColumns::title(int field)
{
    const FieldNames* n = namesOf(field);
    return n ? QString::fromUtf8(n->title) : QString();
}

QString RegisterColumns::inWords(int field)
{
    const FieldNames* n = namesOf(field);
    return n ? QString::fromUtf8(n->words) : QString();
}

QStringList RegisterColumns::acceptedHeaders(int field)
{
    const FieldNames* n = namesOf(field);
    if (!n)
        return {};
    const RegisterRow::FieldInfo& info = RegisterRow::info(field);
    QStringList headers;
    // The title, header and column are each added only if their exact text is not already listed,
    // so a header equal to the title appears once. The synonyms that follow are added without that
    // check.
    for (const char* name : { n->title, info.header, info.column }) {
        if (!headers.contains(QString::fromUtf8(name)))
            headers << QString::fromUtf8(name);
    }
    for (const char* name : n->synonyms)
        headers << QString::fromUtf8(name);
    return headers;
}

QList<int> RegisterColumns::importableFields()
{
    QList<int> fields;
    // Every field from AssetType up to FieldCount - 1, in enum order; the drop-downs list them in
    // this order after "(left out)".
    for (int field = RegisterRow::AssetType; field < RegisterRow::FieldCount; ++field)
        fields << field;
    return fields;
}

QList<int> RegisterColumns::match(const QStringList& headers)
{
    QList<int> fields;
    fields.reserve(headers.size());
    // One entry per header, in the same order and count, so a header's index is also its field's
    // index.
    for (const QString& header : headers)
        fields << fieldFor(header);
    return fields;
}

} // namespace korvane::import
