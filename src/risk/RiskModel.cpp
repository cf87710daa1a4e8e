/*
 * Computes the risk values the editor shows. It reads a level from a combo's text, bands the
 * product of confidentiality, integrity and availability into an asset value of 1 to 5, and adds
 * the threat and vulnerability levels to that value. It then picks the word and colour for each
 * result. Each function stands alone, and the caller chains them in that order.
 */
#include "RiskModel.h"

#include <QRegularExpression>

namespace korvane::risk
{

int levelOf(const QString& text)
{
    // A sign is accepted and leading blanks are skipped, so "12abc" reads 12; a number too large
    // for int fails toInt and reads 0.
    static const QRegularExpression leadingNumber(QStringLiteral("^\\s*([+-]?\\d+)"));
    const auto match = leadingNumber.match(text);
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const int value = match.captured(1).toInt(&ok);
    return ok ? value : 0;
}

void riskvalue(qint16& risk)
{
    // Each test works on the value the one before left, as the bands follow one another.
    if (risk == 1)
        risk = 1;
    if (risk > 1 && risk < 9)
        risk = 2;
    if (risk > 8 && risk < 28)
        risk = 3;
    if (risk > 27 && risk < 65)
        risk = 4;
    if (risk > 64 && risk < 126)
        risk = 5;
}

int assetValue(int confidentiality, int integrity, int availability)
{
    // For example, C=3, I=2, A=4 gives 24, which lies in 9..27 and so becomes 3.
    auto risk = static_cast<qint16>(confidentiality * integrity * availability);
    riskvalue(risk);
    return risk;
}

int estimatedRisk(int assetValue, int threatLevel, int vulnerabilityLevel)
{
    return assetValue + threatLevel + vulnerabilityLevel;
}

int modifiedRisk(int assetValue, int modifiedThreatLevel, int modifiedVulnerabilityLevel)
{
    return assetValue + modifiedThreatLevel + modifiedVulnerabilityLevel;
}

std::optional<QString> wordFor(WordScale scale, int level)
{
    if (level < 1 || level > 5)
        return std::nullopt;
    static const char* const words[4][5] = {
        { "Very Low Threat", "Low Threat", "Medium Threat", "High Threat ", "Very High Threat" },
        { "Very Secure", "Secure", "Medium level of Security", "Weak", "Very Weak" },
        { "Very Low", "Low", "Medium", "High", "Very High" },
        { "Very Secure", " Secure", "Medium level of Security", "Weak", "Very Weak" },
    };
    return QString::fromLatin1(words[static_cast<int>(scale)][level - 1]);
}

QColor estimatedRiskColour(int estimatedRisk)
{
    return needsControl(estimatedRisk) ? QColor(255, 0, 0) : QColor(0, 255, 0);
}

QColor initialRiskColour()
{
    return QColor(255, 0, 0);
}

QColor modifiedRiskColour()
{
    return QColor(0, 192, 0);
}

bool needsControl(int estimatedRisk)
{
    // For example, asset value 3, threat 2 and vulnerability 3 sum to 8, which is above 7, so the
    // colour is red and a control is expected.
    return estimatedRisk > RiskThreshold;
}

} // namespace korvane::risk
