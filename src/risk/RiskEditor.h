#pragma once

#include "RegisterRow.h"

#include <QVariantList>
#include <QWidget>
#include <array>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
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

namespace korvane::risk
{

class RiskGrid;

// The risk assessment editor: one register row at a time on its first two tabs, the register grid
// on the third. "&Confirm" adds the row, a cell picked in the grid loads its row for "&Update" and
// "D&elete"; every change is saved at once and the project tree follows it.
class RiskEditor : public QWidget
{
    Q_OBJECT
public:
    RiskEditor(store::ProjectSession& session, widgets::MessageBoxes& messages, QWidget* owner = nullptr);
    ~RiskEditor() override;

    static QString caption() { return QStringLiteral("Risk Assement and Treatment "); }
    static QString duplicateAssetIdMessage() { return QStringLiteral(" Please enter the Uniques Asset ID"); }
    static QString needsControlQuestion();
    // The message of an update or delete ("updated", "deleted") whose row is no longer in the register.
    static QString noSuchRowMessage(const QString& what);

    RiskGrid* grid() const { return m_grid; }

    // The checks before saving; false (with the message shown and the focus on the field) to stop.
    bool validateEntries();
    // The asset value chain: C x I x A, its band, both copies, then both risks.
    void riskvalue();
    void addtogrid();

    // The commands of the buttons.
    void confirm();
    void update();
    void remove();
    void cancel();

    // The recommended control's ID (0 for none).
    qint64 recommendedControlId() const { return m_controlId; }

Q_SIGNALS:
    // After every add, update and delete: the project tree is to reload.
    void registerChanged();
    // "Ca&ncel": the project tree is to show again.
    void projectTreeRequested();
    // "Report": the risk register report is asked for.
    void reportRequested();

private:
    void buildAssessmentTab(QWidget* tab);
    void buildTreatmentTab(QWidget* tab);
    void buildResultsTab(QWidget* tab);
    void connectChain();
    void load();
    void loadRow(qint64 id);
    void showUpdate(bool shown);
    void forgetVanishedRow();

    void estimatedRisk();
    void modifiedRisk();
    void threatChanged();
    void vulnerabilityChanged();
    void recommendedControlChanged();

    // The controls that show the register row's fields, found by the names the row's field table
    // gives; the text each shows, and how a stored value is shown in it.
    void findFieldControls();
    QString fieldText(int field) const;
    void showField(int field, const QVariant& value);
    // The row the fields hold, as it is to be stored.
    RegisterRow values() const;
    bool reportRefusal(int outcome, const QString& what, const QString& reason);

    store::ProjectSession& m_session;
    widgets::MessageBoxes& m_messages;
    std::unique_ptr<store::Recordset> m_ra;
    std::unique_ptr<store::Recordset> m_control;
    qint64 m_controlId = 0;
    qint16 m_risk = 0;
    // A row loaded from the grid: what each field showed and what was stored, so that a field nobody
    // touched stores exactly what it held (a level 0 or 7 shows as no choice).
    QStringList m_loadedTexts;
    RegisterRow m_loadedValues;
    std::array<QWidget*, RegisterRow::FieldCount> m_fieldControls{};

    QTabWidget* m_tabs;
    QComboBox* m_assetType; // Combo18
    QLineEdit* m_assetId; // Text1
    QComboBox* m_assetName; // Combo1
    QComboBox* m_owner; // Combo2
    QComboBox* m_levels[3]; // Combo3, Combo4, Combo5
    QLabel* m_assetValue; // Label21
    QComboBox* m_threat; // Combo6
    QComboBox* m_threatLevel; // Combo14
    QLabel* m_threatWord; // Label22
    QComboBox* m_vulnerability; // Combo7
    QComboBox* m_vulnerabilityLevel; // Combo15
    QLabel* m_vulnerabilityWord; // Label23
    QLabel* m_estimatedRisk; // Label33
    QPushButton* m_save1; // Command1
    QComboBox* m_existingControl; // Combo19
    QPlainTextEdit* m_practice; // Text2
    QComboBox* m_recommendedControl; // Combo8
    QComboBox* m_levelCopies[3]; // Combo9, Combo10, Combo11
    QLabel* m_assetValueCopy; // Label27
    QComboBox* m_threatCopy; // Combo12
    QComboBox* m_modifiedThreatLevel; // Combo16
    QLabel* m_modifiedThreatWord; // Label24
    QComboBox* m_vulnerabilityCopy; // Combo13
    QComboBox* m_modifiedVulnerabilityLevel; // Combo17
    QLabel* m_modifiedVulnerabilityWord; // Label25
    QLabel* m_modifiedRisk; // Label20
    QPlainTextEdit* m_schedule; // Text4
    QPlainTextEdit* m_responsibility; // Text5
    QPlainTextEdit* m_remarks; // Text7
    QPushButton* m_save2; // Command2
    RiskGrid* m_grid; // MSFlexGrid1
    QPushButton* m_cancel; // Command6
    QPushButton* m_report; // Command8
    QPushButton* m_import; // Command7
    QPushButton* m_delete; // Command5
    QPushButton* m_confirm; // Command3
    QPushButton* m_update; // Command4
};

} // namespace korvane::risk
