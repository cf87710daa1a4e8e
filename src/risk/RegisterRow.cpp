/*
 * Holds the register's one static table of field descriptions and the constructors that give every
 * row exactly FieldCount values. The table is built on the first call to fields() and returned by
 * reference from then on. Its entries are listed in Field order, so that fields()[f].field equals
 * f; info() indexes by that position, which means an entry added or moved without the same change
 * to the enum would misdirect every lookup by field, including the editor's search for controls by
 * name.
 */
#include "RegisterRow.h"

namespace korvane::risk
{

const std::array<RegisterRow::FieldInfo, RegisterRow::FieldCount>& RegisterRow::fields()
{
    using K = Kind;
    // A function-local static: initialised once on first use (thread-safely under C++11 and later)
    // and alive until exit, so the reference handed out stays valid.
    static const std::array<FieldInfo, FieldCount> table = { {
        { Id, "ID", "R_ID", K::Key, nullptr },
        { AssetType, "asset_type", "Type of Asset.", K::Text, "Combo18" },
        { AssetId, "asset_id", "Asset ID", K::Text, "Text1" },
        { AssetName, "asset_name", "Asset Name", K::Text, "Combo1" },
        { Confidentiality, "confidentiality", "C", K::Level, "Combo3" },
        { Integrity, "integrity", "I", K::Level, "Combo4" },
        { Availability, "availability", "A", K::Level, "Combo5" },
        { AssetValue, "asset_value", "AV", K::Value, "Label21" },
        { Threat, "threat", "Threat", K::Text, "Combo6" },
        { ThreatValue, "threat_value", "TV", K::Level, "Combo14" },
        { Vulnerability, "vulnerability", "Vulnerability", K::Text, "Combo7" },
        { VulnerabilityValue, "vulnerability_value", "VV", K::Level, "Combo15" },
        { ExistingControl, "existing_control", "Existing Control", K::Text, "Combo19" },
        { RecommendedPractice, "recommended_practice", "Recommended practice", K::Text, "Text2" },
        { RecommendedControl, "recommended_control", "Control Ref.", K::Text, "Combo8" },
        { ExistingRiskValue, "existing_risk_value", "ExistingRisk Vaule", K::Value, "Label33" },
        { ModifiedThreatValue, "modified_threat_value", "MTV", K::Level, "Combo16" },
        { ModifiedVulnerabilityValue, "modified_vulnerability_value", "MVV", K::Level, "Combo17" },
        { ModifiedRiskValue, "modified_risk_value", "Modified Risk Value", K::Value, "Label20" },
        { ScheduleStatus, "schedule_status", "Schedule Status", K::Text, "Text4" },
        { Responsibility, "responsibility", "Responsibility", K::Text, "Text5" },
        { Remarks, "remarks", "Remarks", K::Text, "Text7" },
        { Owner, "owner", "OWNER", K::Text, "Combo2" },
    } };
    return table;
}

bool RegisterRow::isNumber(int field)
{
    // Out-of-range fields such as -1 or FieldCount count as not a number instead of reading past
    // the table.
    if (field < 0 || field >= FieldCount)
        return false;
    // Only Text is excluded, so the key, every Level and every Value count as numbers.
    return info(field).kind != Kind::Text;
}

// FieldCount default-constructed QVariants, each of them null.
RegisterRow::RegisterRow() : m_values(FieldCount) { }

RegisterRow::RegisterRow(QVariantList values) : m_values(std::move(values))
{
    // resize pads a short list with nulls and cuts a long one: a list of 5 values gives a row of
    // 23, the last 18 null, and extra values beyond 23 are dropped.
    m_values.resize(FieldCount);
}

} // namespace korvane::risk
