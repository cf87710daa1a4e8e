#pragma once

#include <QColor>
#include <QString>
#include <optional>

namespace korvane::risk
{

// The scales beside which the editor shows a word for the chosen level.
enum class WordScale { Threat, Vulnerability, ModifiedThreat, ModifiedVulnerability };

// Above this estimated risk a treatment control is expected.
inline constexpr int RiskThreshold = 7;

// The numeric value of a level as shown on screen: the leading number of the text, 0 when empty or
// not a number (" 3" reads 3, "" and "x" read 0).
int levelOf(const QString& text);

// Turns the product C x I x A into the asset value in place, band by band: 1 stays 1, 2..8 become
// 2, 9..27 become 3, 28..64 become 4, 65..125 become 5; anything else (0) is left as it is.
void riskvalue(qint16& risk);

// The asset value of three levels: the smallest n with n*n*n not less than C*I*A.
int assetValue(int confidentiality, int integrity, int availability);
int estimatedRisk(int assetValue, int threatLevel, int vulnerabilityLevel);
int modifiedRisk(int assetValue, int modifiedThreatLevel, int modifiedVulnerabilityLevel);

// The word for a level, or nothing for a level outside 1..5 (the word shown before then stays).
std::optional<QString> wordFor(WordScale scale, int level);

// Red above the threshold, green otherwise.
QColor estimatedRiskColour(int estimatedRisk);
// Red before the first computation.
QColor initialRiskColour();
// The modified risk is always shown in this darker green.
QColor modifiedRiskColour();

bool needsControl(int estimatedRisk);

} // namespace korvane::risk
