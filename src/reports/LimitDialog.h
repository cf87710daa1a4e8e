#pragma once

#include "ReportOutput.h"

#include <QDialog>

class QComboBox;
class QPushButton;
class QRadioButton;

namespace korvane::reports
{

// Asks which one asset or one owner a report is to be limited to, from the values the project holds:
// one of the two kinds, then one of its values. A kind the project holds no value of cannot be
// chosen. Modal over its owner.
class LimitDialog : public QDialog
{
    Q_OBJECT
public:
    LimitDialog(const LimitChoices& choices, QWidget* owner);

    static QString caption() { return QStringLiteral("Limit the report"); }

    // What was chosen; a limit of Kind::None while nothing can be.
    ReportLimit limit() const;

private:
    void fillValues();

    LimitChoices m_choices;
    QRadioButton* m_asset;
    QRadioButton* m_owner;
    QComboBox* m_value;
    QPushButton* m_ok;
};

} // namespace korvane::reports
