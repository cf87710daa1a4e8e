#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <array>

namespace korvane::risk
{

// One row of the risk register (table master), and the one description of its fields: the column
// each is stored in, in ordinal order, the header the register grid gives it, what it holds, and the
// control of the risk assessment editor that shows it. The editor, the register grid, the register's
// writes and an import of rows all read this table.
class RegisterRow
{
public:
    enum Field {
        Id,
        AssetType,
        AssetId,
        AssetName,
        Confidentiality,
        Integrity,
        Availability,
        AssetValue,
        Threat,
        ThreatValue,
        Vulnerability,
        VulnerabilityValue,
        ExistingControl,
        RecommendedPractice,
        RecommendedControl,
        ExistingRiskValue,
        ModifiedThreatValue,
        ModifiedVulnerabilityValue,
        ModifiedRiskValue,
        ScheduleStatus,
        Responsibility,
        Remarks,
        Owner,
    };
    static constexpr int FieldCount = Owner + 1;

    enum class Kind {
        Key, // the row identity, given by the store
        Text, // typed or chosen text
        Level, // a level "1" to "5" chosen from a list; 0 when none
        Value, // a number worked out from levels (asset value, risks)
    };

    struct FieldInfo {
        Field field;
        const char* column; // the column of master
        const char* header; // the register grid's header
        Kind kind;
        const char* control; // objectName of the editor's control; null for the key
    };

    static const std::array<FieldInfo, FieldCount>& fields();
    static const FieldInfo& info(int field) { return fields()[static_cast<size_t>(field)]; }
    // Whether the field is stored as a number (levels and values).
    static bool isNumber(int field);

    // A row of nothing but nulls.
    RegisterRow();
    // The values of ordinals 0 to FieldCount - 1; missing ones are null.
    RegisterRow(QVariantList values);

    const QVariant& at(int field) const { return m_values.at(field); }
    QVariant value(Field field) const { return m_values.at(field); }
    void set(Field field, const QVariant& value) { m_values[field] = value; }
    const QVariantList& values() const { return m_values; }
    int size() const { return static_cast<int>(m_values.size()); }

    bool operator==(const RegisterRow& other) const { return m_values == other.m_values; }
    bool operator==(const QVariantList& values) const { return m_values == values; }
    // The values of the list, so that a row compares with what a record set read.
    operator QVariantList() const { return m_values; }

private:
    QVariantList m_values;
};

} // namespace korvane::risk
