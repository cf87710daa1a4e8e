#pragma once

#include <QDialog>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace korvane::store
{
class ProjectSession;
class Recordset;
} // namespace korvane::store
namespace korvane::widgets
{
class MessageBoxes;
}

namespace korvane::refdata
{

// The master data window: the lists of assets (table asset) and of threat and vulnerability pairs
// (table RA) that the risk assessment editor offers, and "&Save" to add to them. It adds rows only.
// Its two record sets are opened with the window and kept until it goes, so that what it adds
// through them shows in its next refill.
class MasterDataWindow : public QDialog
{
    Q_OBJECT
public:
    MasterDataWindow(store::ProjectSession& session, widgets::MessageBoxes& messages, QWidget* owner = nullptr);
    ~MasterDataWindow() override;

    static QString caption() { return QStringLiteral("Add/Update Master Database"); }

    // Applies the chosen kind: shows its captions and refills Combo1 and the kind's other list from
    // its record set; the list the kind does not name keeps its items and text.
    void showChosenKind();

private:
    enum class Kind { Asset, Threats, Vulnerabilities };
    Kind kind() const;
    // The list that showChosenKind refills beside Combo1.
    QComboBox* otherList(Kind kind) const;

    QWidget* buildExistingTab();
    QWidget* buildAddNewTab();
    void save();
    // Shows the message for an empty box and puts the focus into it.
    void askFor(QComboBox* box, const QString& message);

    store::ProjectSession& m_session;
    widgets::MessageBoxes& m_messages;
    std::unique_ptr<store::Recordset> m_asset;
    std::unique_ptr<store::Recordset> m_ra;

    QRadioButton* m_options[3]; // Option1 Asset, Option2 Threats, Option3 Vulnerabilities
    QTabWidget* m_tabs; // SSTab1
    QLabel* m_assetCaption1; // asset1
    QLabel* m_threatCaption1; // threat1
    QLabel* m_vulnerabilityCaption1; // vulner
    QComboBox* m_existing; // Combo1
    QLabel* m_assetCaption2; // asset2
    QLabel* m_threatCaption2; // threat2
    QLabel* m_vulnerabilityCaption2; // vunle2
    QComboBox* m_first; // Combo2: the asset, or the threat of a pair
    QComboBox* m_second; // Combo3: the vulnerability of a pair
    QPushButton* m_save; // Command1
    QPushButton* m_cancel; // Command2
};

} // namespace korvane::refdata
