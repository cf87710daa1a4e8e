/*
 * Builds a modal dialog with two kind buttons, asset and owner, above one combo box of values,
 * plus OK and Cancel. Checking a kind refills the combo from the choices copied at construction.
 * OK is enabled only while the combo holds a value. limit() then reads the checked kind and the
 * current text.
 */
#include "LimitDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace korvane::reports
{

LimitDialog::LimitDialog(const LimitChoices& choices, QWidget* owner)
    : QDialog(owner),
      m_choices(choices),
      m_asset(new QRadioButton(QStringLiteral("One &asset"), this)),
      m_owner(new QRadioButton(QStringLiteral("One &owner"), this)),
      m_value(new QComboBox(this))
{
    setObjectName(QStringLiteral("limitDialog"));
    setWindowTitle(caption());
    setModal(true);
    m_asset->setObjectName(QStringLiteral("limitToAsset"));
    m_owner->setObjectName(QStringLiteral("limitToOwner"));
    m_value->setObjectName(QStringLiteral("limitValue"));
    m_value->setMinimumContentsLength(24);
    m_value->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // A kind the project holds no value of is disabled, so it can never be checked.
    m_asset->setEnabled(!choices.assets.isEmpty());
    m_owner->setEnabled(!choices.owners.isEmpty());

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    auto* explanation = new QLabel(
        QStringLiteral("The report is made again from the register rows of one asset or one owner only; an "
                       "owner's documents and traceability records go with them."),
        this);
    explanation->setTextFormat(Qt::PlainText);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);
    layout->addWidget(m_asset);
    layout->addWidget(m_owner);
    layout->addWidget(m_value);
    layout->addWidget(buttons);

    // Both buttons report their toggles. fillValues reads which button is checked each time it
    // runs, so every call leaves the combo filled for the current kind.
    connect(m_asset, &QRadioButton::toggled, this, &LimitDialog::fillValues);
    connect(m_owner, &QRadioButton::toggled, this, &LimitDialog::fillValues);
    if (m_asset->isEnabled())
        m_asset->setChecked(true);
    else if (m_owner->isEnabled())
        m_owner->setChecked(true);
    // Called once more for the case where neither kind could be checked. No toggle fires then, and
    // this call leaves the combo empty and OK disabled.
    fillValues();
}

void LimitDialog::fillValues()
{
    m_value->clear();
    // Values are the project's text, shown as typed: a combo box item is plain text.
    if (m_asset->isChecked())
        m_value->addItems(m_choices.assets);
    else if (m_owner->isChecked())
        m_value->addItems(m_choices.owners);
    m_ok->setEnabled(m_value->count() > 0);
}

ReportLimit LimitDialog::limit() const
{
    // An empty combo has index -1, which gives a default limit.
    if (m_value->currentIndex() < 0)
        return {};
    return ReportLimit{ m_asset->isChecked() ? ReportLimit::Kind::Asset : ReportLimit::Kind::Owner,
                        m_value->currentText() };
}

} // namespace korvane::reports
