/*
 * The risk assessment window: three tabs (assessment, treatment, results grid) built in code, with
 * controls named as RegisterRow's table expects so that findFieldControls can tie each register
 * field to its control. Choosing levels drives a chain: riskvalue multiplies the three asset
 * levels, then estimatedRisk and modifiedRisk work out the two risks from the labels it sets.
 * Picking a grid row runs loadRow, which shows the stored row field by field and keeps a snapshot;
 * values() then rebuilds a RegisterRow, keeping untouched fields as stored. Confirm, Update and
 * Delete pass that row to RiskRegister, report any refusal through reportRefusal, and on success
 * refresh the grid and emit registerChanged.
 */
#include "RiskEditor.h"

#include "FormControls.h"
#include "MessageBoxes.h"
#include "ProjectSession.h"
#include "Recordset.h"
#include "RiskGrid.h"
#include "RiskModel.h"
#include "RiskRegister.h"
#include "WindowPlacement.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

namespace korvane::risk
{

using store::Recordset;

namespace
{

// A drop-down list of the levels "1" to "5": only its items can be chosen.
QComboBox* levelList(QWidget* parent, const char* name)
{
    QComboBox* box = widgets::listBox(parent, name, false);
    for (int level = 1; level <= 5; ++level)
        box->addItem(QString::number(level));
    // No level is chosen at first, rather than the list standing on "1".
    box->setCurrentIndex(-1);
    // Room for at least three characters, so the box is not shrunk to a single digit.
    box->setMinimumContentsLength(3);
    return box;
}

QLabel* valueLabel(QWidget* parent, const char* name, const QString& text = {})
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setMinimumWidth(40);
    return label;
}

QPlainTextEdit* multiLine(QWidget* parent, const char* name)
{
    auto* box = new QPlainTextEdit(parent);
    box->setObjectName(QLatin1String(name));
    // No wrapping with both scroll bars always on: long lines scroll sideways instead of breaking.
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves focus to the next control instead of being typed into the text.
    box->setTabChangesFocus(true);
    return box;
}

void setColour(QLabel* label, const QColor& colour)
{
    // The label's text colour is its palette's WindowText, so only that role is changed.
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
}

void makeRiskFont(QLabel* label)
{
    QFont font = label->font();
    font.setBold(true);
    // Both risk labels get this bold 13.5-point font.
    font.setPointSizeF(13.5);
    label->setFont(font);
}

// A stored level shows as its item when it is one of "1" to "5", otherwise as no choice.
void showLevel(QComboBox* box, const QVariant& value)
{
    bool ok = false;
    const double d = value.toDouble(&ok);
    // Only a whole number from 1 to 5 is an item: a stored 3.0 picks index 2 (item "3"), while 0,
    // 2.5, null or text that is no number leave no choice (-1).
    const bool item = ok && !value.isNull() && d == std::trunc(d) && d >= 1 && d <= 5;
    box->setCurrentIndex(item ? static_cast<int>(d) - 1 : -1);
}

void showWord(QLabel* label, WordScale scale, const QComboBox* level)
{
    // When wordFor gives nothing, the label keeps the word it showed before instead of being
    // cleared.
    if (const auto word = wordFor(scale, levelOf(level->currentText())))
        label->setText(*word);
}

} // namespace

QString RiskEditor::needsControlQuestion()
{
    return QStringLiteral("If the risk is more than 7, you may have to select the control, press YES if you would "
                          "like to continue without control else press NO ");
}

QString RiskEditor::noSuchRowMessage(const QString& what)
{
    return QStringLiteral("The risk could not be %1: the row picked in the grid is no longer in the register.")
        .arg(what);
}

RiskEditor::RiskEditor(store::ProjectSession& session, widgets::MessageBoxes& messages, QWidget* owner)
    : QWidget(owner, Qt::Window), m_session(session), m_messages(messages), m_tabs(new QTabWidget(this))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(caption());
    // Closing the window, by Cancel, by the user or by a project change, also deletes it.
    setAttribute(Qt::WA_DeleteOnClose);

    m_tabs->setObjectName(QStringLiteral("SSTab1"));
    auto* assessment = new QWidget;
    auto* treatment = new QWidget;
    auto* results = new QWidget;
    m_tabs->addTab(assessment, QStringLiteral("Risk Assessment"));
    m_tabs->addTab(treatment, QStringLiteral("Risk Treatment"));
    m_tabs->addTab(results, QStringLiteral("Results"));
    buildAssessmentTab(assessment);
    buildTreatmentTab(treatment);
    buildResultsTab(results);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(m_tabs);

    // Must follow the three build calls: it looks controls up by object name among the children
    // they created, and asserts that each named control exists.
    findFieldControls();
    // Connected before load, so the list and choice changes load makes already run through the
    // chain's handlers.
    connectChain();
    // The grid's row IDs and the lists belong to the project open now: another project closes the
    // editor before any of them can be acted on there.
    connect(&m_session, &store::ProjectSession::projectChanged, this, &QWidget::close);
    load();
    // The window opens on the Results tab, where the grid is.
    m_tabs->setCurrentIndex(2);
    resize(1100, 720);
    widgets::WindowPlacement::centreOnOwner(this);
}

RiskEditor::~RiskEditor() = default;

void RiskEditor::buildAssessmentTab(QWidget* tab)
{
    auto* grid = new QGridLayout(tab);
    grid->addWidget(new QLabel(QStringLiteral("Asset Type"), tab), 0, 0);
    // Object names such as "Combo18" are the ones RegisterRow's table gives its fields; renaming
    // one breaks findFieldControls' assertion and cuts that field out of loading and saving.
    m_assetType = widgets::listBox(tab, "Combo18", true, QStringLiteral("Choose the asset type"));
    grid->addWidget(m_assetType, 0, 1);

    auto* details = new QGroupBox(QStringLiteral("Asset Details"), tab);
    auto* d = new QGridLayout(details);
    m_assetId = new QLineEdit(details);
    m_assetId->setObjectName(QStringLiteral("Text1"));
    m_assetName = widgets::listBox(details, "Combo1", true, QStringLiteral("Choose the asset "));
    m_owner = widgets::listBox(details, "Combo2", true);
    d->addWidget(new QLabel(QStringLiteral("Asset ID"), details), 0, 0);
    d->addWidget(m_assetId, 0, 1);
    d->addWidget(new QLabel(QStringLiteral("Asset Name:"), details), 1, 0);
    d->addWidget(m_assetName, 1, 1);
    d->addWidget(new QLabel(QStringLiteral("Owner ID:"), details), 2, 0);
    d->addWidget(m_owner, 2, 1);
    d->setColumnStretch(1, 1);
    grid->addWidget(details, 1, 0, 1, 2);

    auto* valuation = new QGroupBox(QStringLiteral("Asset Valuation"), tab);
    auto* v = new QGridLayout(valuation);
    // Combo3 to Combo5 are the controls RegisterRow names for Confidentiality, Integrity and
    // Availability, in that order, matching m_levels[0] to m_levels[2].
    const char* levelNames[] = { "Combo3", "Combo4", "Combo5" };
    const QString levelCaptions[]
        = { QStringLiteral("Confidentiality"), QStringLiteral("Integrity"), QStringLiteral("Availability") };
    for (int i = 0; i < 3; ++i) {
        m_levels[i] = levelList(valuation, levelNames[i]);
        v->addWidget(new QLabel(levelCaptions[i], valuation), i, 0);
        v->addWidget(m_levels[i], i, 1);
    }
    // Label21 is the control of the AssetValue field, so the value shown here is what values()
    // stores.
    m_assetValue = valueLabel(valuation, "Label21");
    v->addWidget(new QLabel(QStringLiteral("Asset Value : "), valuation), 3, 0);
    v->addWidget(m_assetValue, 3, 1);
    v->setColumnStretch(2, 1);
    grid->addWidget(valuation, 2, 0, 1, 2);

    // "&&": the title shows one ampersand, not a mnemonic.
    auto* threats = new QGroupBox(QStringLiteral("Treat && Vulnerability"), tab);
    auto* t = new QGridLayout(threats);
    m_threat = widgets::listBox(threats, "Combo6", true, QStringLiteral("Select the threat"));
    m_threatLevel = levelList(threats, "Combo14");
    m_threatWord = valueLabel(threats, "Label22");
    m_vulnerability = widgets::listBox(threats, "Combo7", true, QStringLiteral("select the Vulnerability"));
    m_vulnerabilityLevel = levelList(threats, "Combo15");
    m_vulnerabilityWord = valueLabel(threats, "Label23");
    t->addWidget(new QLabel(QStringLiteral("Threat"), threats), 0, 0);
    t->addWidget(m_threat, 0, 1);
    t->addWidget(m_threatLevel, 0, 2);
    t->addWidget(m_threatWord, 0, 3);
    t->addWidget(new QLabel(QStringLiteral("Vulnerability"), threats), 1, 0);
    t->addWidget(m_vulnerability, 1, 1);
    t->addWidget(m_vulnerabilityLevel, 1, 2);
    t->addWidget(m_vulnerabilityWord, 1, 3);
    t->setColumnStretch(1, 1);
    t->setColumnMinimumWidth(3, 180);
    grid->addWidget(threats, 3, 0, 1, 2);

    auto* riskRow = new QHBoxLayout;
    riskRow->addWidget(new QLabel(QStringLiteral("Estimated Risk: "), tab));
    // Label33 is the control of the ExistingRiskValue field: the estimated risk shown here is
    // stored under that column.
    m_estimatedRisk = valueLabel(tab, "Label33");
    makeRiskFont(m_estimatedRisk);
    // Starts with the initial colour; estimatedRisk recolours it from each value it works out.
    setColour(m_estimatedRisk, initialRiskColour());
    riskRow->addWidget(m_estimatedRisk);
    riskRow->addStretch(1);
    m_save1 = widgets::pictureButton(tab, "Command1", QStringLiteral("&Save"), QStyle::SP_DialogSaveButton);
    riskRow->addWidget(m_save1);
    grid->addLayout(riskRow, 4, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(5, 1);
}

void RiskEditor::buildTreatmentTab(QWidget* tab)
{
    auto* grid = new QGridLayout(tab);
    auto* controls = new QGroupBox(tab);
    auto* c = new QGridLayout(controls);
    m_existingControl = widgets::listBox(controls, "Combo19", true);
    m_practice = multiLine(controls, "Text2");
    m_practice->setFixedHeight(70);
    m_recommendedControl = widgets::listBox(controls, "Combo8", true);
    // Both control lists are sized for about 40 characters, since their items are long joined
    // references.
    for (QComboBox* box : { m_existingControl, m_recommendedControl }) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(40);
    }
    c->addWidget(new QLabel(QStringLiteral("Existing control (ISO 27001)"), controls), 0, 0);
    c->addWidget(m_existingControl, 0, 1);
    c->addWidget(new QLabel(QStringLiteral("Existing control /Recommended  Action"), controls), 1, 0);
    c->addWidget(m_practice, 1, 1);
    c->addWidget(new QLabel(QStringLiteral("Recommended control (ISO27001)"), controls), 2, 0);
    c->addWidget(m_recommendedControl, 2, 1);
    c->setColumnStretch(1, 1);
    grid->addWidget(controls, 0, 0, 1, 2);

    auto* reassessed = new QGroupBox(QStringLiteral("Reassessed RiskValue"), tab);
    auto* r = new QGridLayout(reassessed);
    // Combo9 to Combo13 and Label27 are named in no field of RegisterRow's table, so they are
    // never read for saving; they mirror choices made on the assessment tab.
    const char* copyNames[] = { "Combo9", "Combo10", "Combo11" };
    const QString captions[]
        = { QStringLiteral("Confidentiality"), QStringLiteral("Integrity"), QStringLiteral("Availability") };
    auto* copies = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        m_levelCopies[i] = levelList(reassessed, copyNames[i]);
        // Disabled copies: the user cannot change them, only the connectChain handlers that follow
        // m_levels.
        m_levelCopies[i]->setCurrentIndex(0);
        m_levelCopies[i]->setEnabled(false);
        copies->addWidget(new QLabel(captions[i], reassessed));
        copies->addWidget(m_levelCopies[i]);
        copies->addSpacing(12);
    }
    copies->addStretch(1);
    r->addLayout(copies, 0, 0, 1, 6);
    m_assetValueCopy = valueLabel(reassessed, "Label27");
    r->addWidget(new QLabel(QStringLiteral("Asset Value ="), reassessed), 1, 0);
    r->addWidget(m_assetValueCopy, 1, 1);
    m_threatCopy = widgets::listBox(reassessed, "Combo12", true);
    // Combo16 and Combo17 are the ModifiedThreatValue and ModifiedVulnerabilityValue fields: the
    // only levels chosen on this tab that are stored.
    m_modifiedThreatLevel = levelList(reassessed, "Combo16");
    m_modifiedThreatWord = valueLabel(reassessed, "Label24");
    m_vulnerabilityCopy = widgets::listBox(reassessed, "Combo13", true);
    m_modifiedVulnerabilityLevel = levelList(reassessed, "Combo17");
    m_modifiedVulnerabilityWord = valueLabel(reassessed, "Label25");
    r->addWidget(new QLabel(QStringLiteral("Threat"), reassessed), 2, 0);
    r->addWidget(m_threatCopy, 2, 1, 1, 3);
    r->addWidget(m_modifiedThreatLevel, 2, 4);
    r->addWidget(m_modifiedThreatWord, 2, 5);
    r->addWidget(new QLabel(QStringLiteral("Vulnerability"), reassessed), 3, 0);
    r->addWidget(m_vulnerabilityCopy, 3, 1, 1, 3);
    r->addWidget(m_modifiedVulnerabilityLevel, 3, 4);
    r->addWidget(m_modifiedVulnerabilityWord, 3, 5);
    m_modifiedRisk = valueLabel(reassessed, "Label20");
    makeRiskFont(m_modifiedRisk);
    // The modified risk keeps this one colour: modifiedRisk sets its text but never its colour.
    setColour(m_modifiedRisk, modifiedRiskColour());
    r->addWidget(new QLabel(QStringLiteral("Modified Risk"), reassessed), 4, 0);
    r->addWidget(m_modifiedRisk, 4, 1);
    r->setColumnStretch(3, 1);
    r->setColumnMinimumWidth(5, 180);
    grid->addWidget(reassessed, 1, 0, 1, 2);

    auto* responsibility = new QGroupBox(QStringLiteral("Responsibility"), tab);
    auto* p = new QGridLayout(responsibility);
    m_schedule = multiLine(responsibility, "Text4");
    m_responsibility = multiLine(responsibility, "Text5");
    p->addWidget(new QLabel(QStringLiteral("Schedule/Status"), responsibility), 0, 0);
    p->addWidget(m_schedule, 1, 0);
    p->addWidget(new QLabel(QStringLiteral("Responsibility"), responsibility), 0, 1);
    p->addWidget(m_responsibility, 1, 1);
    grid->addWidget(responsibility, 2, 0);

    auto* remarksBox = new QVBoxLayout;
    remarksBox->addWidget(new QLabel(QStringLiteral("Remarks"), tab));
    m_remarks = multiLine(tab, "Text7");
    remarksBox->addWidget(m_remarks);
    grid->addLayout(remarksBox, 2, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_save2 = widgets::pictureButton(tab, "Command2", QStringLiteral("&Save"), QStyle::SP_DialogSaveButton);
    buttons->addWidget(m_save2);
    grid->addLayout(buttons, 3, 0, 1, 2);
    grid->setRowStretch(2, 1);
}

void RiskEditor::buildResultsTab(QWidget* tab)
{
    auto* layout = new QVBoxLayout(tab);
    m_grid = new RiskGrid(tab);
    layout->addWidget(m_grid, 1);

    auto* buttons = new QHBoxLayout;
    m_cancel = widgets::pictureButton(tab, "Command6", QStringLiteral("Ca&ncel"), QStyle::SP_DialogCancelButton);
    m_report = widgets::pictureButton(tab, "Command8", QStringLiteral("Report"), QStyle::SP_FileDialogDetailedView);
    m_import = widgets::pictureButton(tab, "Command7", QStringLiteral("Import"), QStyle::SP_DialogOpenButton);
    // Import starts disabled and nothing here enables it.
    m_import->setEnabled(false);
    m_delete = widgets::pictureButton(tab, "Command5", QStringLiteral("D&elete"), QStyle::SP_TrashIcon);
    // "&Update" lies over "&Confirm" in one place.
    auto* place = new QWidget(tab);
    auto* stack = new QGridLayout(place);
    stack->setContentsMargins(0, 0, 0, 0);
    // Confirm and Update share one grid cell; Update, hidden at first, covers Confirm whenever
    // showUpdate(true) shows it.
    m_confirm = widgets::pictureButton(place, "Command3", QStringLiteral("&Confirm"), QStyle::SP_DialogApplyButton);
    m_update = widgets::pictureButton(place, "Command4", QStringLiteral("&Update"), QStyle::SP_BrowserReload);
    stack->addWidget(m_confirm, 0, 0);
    stack->addWidget(m_update, 0, 0);
    m_update->hide();
    for (QPushButton* b : { m_cancel, m_report, m_import, m_delete })
        buttons->addWidget(b);
    buttons->addWidget(place);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &RiskEditor::cancel);
    connect(m_report, &QPushButton::clicked, this, &RiskEditor::reportRequested);
    connect(m_delete, &QPushButton::clicked, this, &RiskEditor::remove);
    connect(m_confirm, &QPushButton::clicked, this, &RiskEditor::confirm);
    connect(m_update, &QPushButton::clicked, this, &RiskEditor::update);
    // Picking a grid cell shows Update, enables Delete and loads the picked row into both tabs.
    connect(m_grid, &RiskGrid::cellEntered, this, [this] {
        showUpdate(true);
        m_delete->setEnabled(true);
        loadRow(m_grid->pickedRowId());
    });
}

void RiskEditor::connectChain()
{
    for (int i = 0; i < 3; ++i) {
        // Each asset level copies its index into its disabled copy on the treatment tab, then
        // recomputes the asset value, which in turn recomputes both risks.
        connect(m_levels[i], &QComboBox::currentIndexChanged, this, [this, i](int index) {
            m_levelCopies[i]->setCurrentIndex(index);
            riskvalue();
        });
    }
    // A threat or vulnerability level updates its word beside the list and the estimated risk; the
    // modified levels below do the same for the modified risk.
    connect(m_threatLevel, &QComboBox::currentIndexChanged, this, [this] {
        showWord(m_threatWord, WordScale::Threat, m_threatLevel);
        estimatedRisk();
    });
    connect(m_vulnerabilityLevel, &QComboBox::currentIndexChanged, this, [this] {
        showWord(m_vulnerabilityWord, WordScale::Vulnerability, m_vulnerabilityLevel);
        estimatedRisk();
    });
    connect(m_modifiedThreatLevel, &QComboBox::currentIndexChanged, this, [this] {
        showWord(m_modifiedThreatWord, WordScale::ModifiedThreat, m_modifiedThreatLevel);
        modifiedRisk();
    });
    connect(m_modifiedVulnerabilityLevel, &QComboBox::currentIndexChanged, this, [this] {
        showWord(m_modifiedVulnerabilityWord, WordScale::ModifiedVulnerability, m_modifiedVulnerabilityLevel);
        modifiedRisk();
    });
    // A change of threat, vulnerability or recommended control is a text change, so typed text
    // runs these handlers as a choice does.
    connect(m_threat, &QComboBox::currentTextChanged, this, &RiskEditor::threatChanged);
    connect(m_vulnerability, &QComboBox::currentTextChanged, this, &RiskEditor::vulnerabilityChanged);
    connect(m_recommendedControl, &QComboBox::currentTextChanged, this, &RiskEditor::recommendedControlChanged);
}

void RiskEditor::load()
{
    // The grid keeps only its headers until addtogrid fills it at the end.
    m_grid->clearToHeaders();
    for (const char* type : { "Information", "Physical", "Software", "Services", "Others" })
        m_assetType->addItem(QLatin1String(type));
    m_assetType->setCurrentIndex(-1);

    store::ProjectDatabase* db = m_session.database();
    // Both recordsets are kept as members: m_control is searched later by
    // recommendedControlChanged.
    m_ra = std::make_unique<Recordset>(db, QStringLiteral("select * from RA"));
    m_control = std::make_unique<Recordset>(db, QStringLiteral("select * from control"));

    // controlload: every control's joined reference, in table order, in both control lists.
    QStringList controls;
    controls.reserve(m_control->RecordCount());
    // The loop stops at once when the recordset is not open or empty, and when MoveNext fails or
    // reaches the end.
    for (bool more = m_control->isOpen() && !m_control->Eof(); more; more = m_control->MoveNext() && !m_control->Eof())
        controls << m_control->text(1) + QLatin1Char(':') + m_control->text(2);
    m_existingControl->addItems(controls);
    m_recommendedControl->addItems(controls);
    QStringList assets;
    // The asset recordset lives only for this loop; only its first column is listed.
    for (Recordset asset(db, QStringLiteral("select * from asset ")); asset.isOpen() && !asset.Eof(); asset.MoveNext())
        assets << asset.text(0);
    m_assetName->addItems(assets);

    QStringList threats, vulnerabilities;
    threats.reserve(m_ra->RecordCount());
    vulnerabilities.reserve(m_ra->RecordCount());
    // Each RA record gives one threat (column 0) and one vulnerability (column 1), so both lists
    // line up by position, and repeats are kept.
    for (bool more = m_ra->isOpen() && !m_ra->Eof(); more; more = m_ra->MoveNext() && !m_ra->Eof()) {
        threats << m_ra->text(0);
        vulnerabilities << m_ra->text(1);
    }
    for (QComboBox* box : { m_threat, m_threatCopy })
        box->addItems(threats);
    for (QComboBox* box : { m_vulnerability, m_vulnerabilityCopy })
        box->addItems(vulnerabilities);
    // Adding items to an empty combo makes the first one current, so every filled list is set back
    // to no choice.
    for (QComboBox* box : { m_assetName, m_existingControl, m_recommendedControl, m_threat, m_threatCopy,
                            m_vulnerability, m_vulnerabilityCopy })
        box->setCurrentIndex(-1);

    // The chain once with nothing chosen; the confidentiality copy follows the empty choice.
    m_levelCopies[0]->setCurrentIndex(-1);
    // Runs the chain with no level chosen, so the asset value and both risks show their starting
    // values.
    riskvalue();
    addtogrid();
}

void RiskEditor::addtogrid()
{
    m_grid->addtogrid(m_session.database());
}

void RiskEditor::riskvalue()
{
    // The asset value is the product of the three levels: 3, 4 and 5 give 60, and the largest, 5 ×
    // 5 × 5 = 125, fits a qint16.
    m_risk = static_cast<qint16>(levelOf(m_levels[0]->currentText()) * levelOf(m_levels[1]->currentText())
                                 * levelOf(m_levels[2]->currentText()));
    risk::riskvalue(m_risk);
    // Both asset value labels get the same text; estimatedRisk and modifiedRisk read them back, so
    // they must be set before those calls.
    m_assetValue->setText(QString::number(m_risk));
    m_assetValueCopy->setText(QString::number(m_risk));
    estimatedRisk();
    modifiedRisk();
}

void RiskEditor::estimatedRisk()
{
    // The asset value is read back from its label's text, not from m_risk, so a stored value shown
    // by loadRow also counts here.
    const int value = risk::estimatedRisk(levelOf(m_assetValue->text()), levelOf(m_threatLevel->currentText()),
                                          levelOf(m_vulnerabilityLevel->currentText()));
    m_estimatedRisk->setText(QString::number(value));
    // The colour follows the value each time; the modified risk has no such step.
    setColour(m_estimatedRisk, estimatedRiskColour(value));
}

void RiskEditor::modifiedRisk()
{
    const int value
        = risk::modifiedRisk(levelOf(m_assetValueCopy->text()), levelOf(m_modifiedThreatLevel->currentText()),
                             levelOf(m_modifiedVulnerabilityLevel->currentText()));
    m_modifiedRisk->setText(QString::number(value));
}

void RiskEditor::threatChanged()
{
    m_threatCopy->setCurrentText(m_threat->currentText());
    showWord(m_threatWord, WordScale::Threat, m_threatLevel);
    estimatedRisk();
}

void RiskEditor::vulnerabilityChanged()
{
    m_vulnerabilityCopy->setCurrentText(m_vulnerability->currentText());
    showWord(m_vulnerabilityWord, WordScale::Vulnerability, m_vulnerabilityLevel);
    estimatedRisk();
}

void RiskEditor::recommendedControlChanged()
{
    // The list holds the controls in table order, so an item's position + 1 is its control's ID; a
    // text that is no item gives no control.
    m_controlId = 0;
    // An exact match only: typed text that merely starts like an item finds nothing.
    const int index = m_recommendedControl->findText(m_recommendedControl->currentText(), Qt::MatchExactly);
    // m_control is null until load runs, and then no control is looked up.
    if (index >= 0 && m_control && m_control->FindFirst(QStringLiteral("ID"), index + 1))
        m_controlId = m_control->Fields(0).toLongLong();
}

bool RiskEditor::validateEntries()
{
    struct Check {
        QString text;
        const char* message;
        QWidget* field;
    };
    // Checked in this order: only the first empty field is reported, and the user is sent back to
    // it.
    const Check checks[] = {
        { m_assetType->currentText(), "Please select the Asset type", m_assetType },
        { m_assetId->text(), "Please enter the Asset ID", m_assetId },
        { m_assetName->currentText(), "Please enter the Asset Name", m_assetName },
        { m_owner->currentText(), "Please choose the Asset Owner", m_owner },
        { m_threat->currentText(), "Please choose the Treat and its associated level", m_threat },
        { m_vulnerability->currentText(), "Please choose the Vulnerability and its associated level", m_vulnerability },
    };
    for (const Check& check : checks) {
        if (!check.text.isEmpty())
            continue;
        // Every check here belongs to the assessment tab, so that tab is shown before focus moves
        // to the field.
        m_messages.show(this, QMessageBox::Critical, QLatin1String(check.message), QMessageBox::Ok);
        m_tabs->setCurrentIndex(0);
        check.field->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // With no recommended control and an estimated risk needsControl flags, the user must agree to
    // go on; any answer but Yes stops the save.
    if (m_recommendedControl->currentText().isEmpty() && needsControl(levelOf(m_estimatedRisk->text()))) {
        if (m_messages.show(this, QMessageBox::NoIcon, needsControlQuestion(), QMessageBox::Yes | QMessageBox::No)
            != QMessageBox::Yes)
            return false;
        // Setting "None" also runs recommendedControlChanged, which leaves m_controlId 0 unless
        // the list holds an item reading exactly "None".
        m_recommendedControl->setCurrentText(QStringLiteral("None"));
    }
    // An empty existing control is saved as "None" without asking.
    if (m_existingControl->currentText().isEmpty())
        m_existingControl->setCurrentText(QStringLiteral("None"));
    return true;
}

void RiskEditor::findFieldControls()
{
    for (const RegisterRow::FieldInfo& info : RegisterRow::fields()) {
        // The key has no control, so its slot stays null; fieldText then gives empty text and
        // showField does nothing for it.
        QWidget* control = info.control ? findChild<QWidget*>(QLatin1String(info.control)) : nullptr;
        Q_ASSERT(control || !info.control);
        m_fieldControls[static_cast<size_t>(info.field)] = control;
    }
}

QString RiskEditor::fieldText(int field) const
{
    QWidget* control = m_fieldControls[static_cast<size_t>(field)];
    // The control's type decides how its text is read; a null or other control gives empty text.
    if (auto* box = qobject_cast<QComboBox*>(control))
        return box->currentText();
    if (auto* line = qobject_cast<QLineEdit*>(control))
        return line->text();
    if (auto* text = qobject_cast<QPlainTextEdit*>(control))
        return text->toPlainText();
    if (auto* label = qobject_cast<QLabel*>(control))
        return label->text();
    return {};
}

void RiskEditor::showField(int field, const QVariant& value)
{
    QWidget* control = m_fieldControls[static_cast<size_t>(field)];
    // The stored value as text, used by every control except a level list.
    const QString text = Recordset::textOf(value);
    if (auto* box = qobject_cast<QComboBox*>(control)) {
        // Level lists go through showLevel, so a stored 3 selects "3" and 0 or null clears the
        // choice; other combos take the text as their current text.
        if (RegisterRow::info(field).kind == RegisterRow::Kind::Level)
            showLevel(box, value);
        else
            box->setCurrentText(text);
    } else if (auto* line = qobject_cast<QLineEdit*>(control)) {
        line->setText(text);
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(control)) {
        edit->setPlainText(text);
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(text);
    }
}

RegisterRow RiskEditor::values() const
{
    RegisterRow row;
    // True only after loadRow has filled the snapshot with one text per field.
    const bool loaded = m_loadedTexts.size() == RegisterRow::FieldCount;
    // Starts after Id, which the row leaves null.
    for (int field = RegisterRow::AssetType; field < RegisterRow::FieldCount; ++field) {
        const auto f = RegisterRow::Field(field);
        const QString text = fieldText(field);
        // A stored level of 2.5 shows as no choice, so its loaded text is empty; while the list
        // stays empty the row still carries 2.5, not a number made from the empty text.
        if (loaded && text == m_loadedTexts.at(field))
            row.set(f, m_loadedValues.at(field)); // untouched since the row was loaded: as stored
        else if (RegisterRow::isNumber(field))
            row.set(f, static_cast<double>(levelOf(text)));
        else
            row.set(f, text);
    }
    return row;
}

bool RiskEditor::reportRefusal(int outcome, const QString& what, const QString& reason)
{
    // Returns false only for Stored; every refusal shows a message first and returns true.
    switch (static_cast<RiskRegister::Outcome>(outcome)) {
    case RiskRegister::Outcome::Stored:
        return false;
    case RiskRegister::Outcome::NoSuchRow:
        m_messages.show(this, QMessageBox::Critical, noSuchRowMessage(what), QMessageBox::Ok);
        return true;
    case RiskRegister::Outcome::DuplicateAssetId:
        m_messages.show(this, QMessageBox::Critical, duplicateAssetIdMessage(), QMessageBox::Ok);
        return true;
    case RiskRegister::Outcome::Failed:
        m_messages.show(this, QMessageBox::Critical, QStringLiteral("The risk could not be %1: %2.").arg(what, reason),
                        QMessageBox::Ok);
        return true;
    }
    // A value that matches no listed outcome counts as a refusal, with no message.
    return true;
}

void RiskEditor::confirm()
{
    if (!validateEntries())
        return;
    // The treatment tab's Save is disabled before add, whatever add gives.
    m_save2->setEnabled(false);
    // The control ID and remarks go to add beside the row built from the tabs.
    const auto result = RiskRegister::add(m_session.database(), values(), m_controlId, m_remarks->toPlainText());
    if (reportRefusal(int(result.outcome), QStringLiteral("added"), result.error.message))
        return;
    // The grid is refreshed and listeners told only after a stored row.
    addtogrid();
    Q_EMIT registerChanged();
}

void RiskEditor::update()
{
    if (!validateEntries())
        return;
    // "&Update" steps aside at once; "&Confirm" lies under it.
    showUpdate(false);
    // With no row picked nothing is stored, and Update stays hidden.
    if (!m_grid->hasPick())
        return;
    const auto result = RiskRegister::update(m_session.database(), m_grid->pickedRowId(), values(), m_controlId,
                                             m_remarks->toPlainText());
    // A row that vanished is reported, then the grid is reloaded with nothing picked; Update stays
    // hidden.
    if (result.outcome == RiskRegister::Outcome::NoSuchRow) {
        reportRefusal(int(result.outcome), QStringLiteral("updated"), result.error.message);
        forgetVanishedRow();
        return;
    }
    // Any other refusal shows Update again over Confirm.
    if (reportRefusal(int(result.outcome), QStringLiteral("updated"), result.error.message)) {
        // The row stays as it was; the picked row can be corrected and updated again.
        showUpdate(true);
        return;
    }
    addtogrid();
    Q_EMIT registerChanged();
}

void RiskEditor::remove()
{
    // Delete stays disabled until another grid cell is picked.
    m_delete->setEnabled(false);
    // Only a row the user picked is deleted, never one the grid happens to stand on.
    if (!m_grid->hasPick())
        return;
    const auto result = RiskRegister::remove(m_session.database(), m_grid->pickedRowId());
    if (reportRefusal(int(result.outcome), QStringLiteral("deleted"), result.error.message)) {
        // Only a vanished row reloads the grid; other refusals leave the pick as it was.
        if (result.outcome == RiskRegister::Outcome::NoSuchRow)
            forgetVanishedRow();
        return;
    }
    // The pick is cleared before the refresh, since its ID no longer names a row.
    m_grid->clearPick();
    addtogrid();
    Q_EMIT registerChanged();
}

void RiskEditor::forgetVanishedRow()
{
    // The grid showed a row that is gone: it shows the register as it is now, with nothing picked.
    m_grid->clearPick();
    addtogrid();
}

void RiskEditor::cancel()
{
    // Emitted before close, which also deletes the window.
    Q_EMIT projectTreeRequested();
    close();
}

void RiskEditor::showUpdate(bool shown)
{
    m_update->setVisible(shown);
    // raise puts Update above Confirm in their shared cell; hiding it uncovers Confirm.
    if (shown)
        m_update->raise();
}

void RiskEditor::loadRow(qint64 id)
{
    const auto row = RiskRegister::row(m_session.database(), id);
    // An ID that gives no row leaves every tab as it was, with no message.
    if (!row)
        return;
    // Field by field in ordinal order, so that the chain of each level runs as when it is chosen; the
    // stored asset value and risks then stand over what the chain worked out.
    for (int field = RegisterRow::AssetType; field < RegisterRow::FieldCount; ++field)
        showField(field, row->at(field));
    // The asset value copy is no field of the table, so it is copied from the stored asset value
    // shown above.
    m_assetValueCopy->setText(m_assetValue->text());
    // showField set the stored risk as text only, so the colour is worked out again from that
    // text.
    setColour(m_estimatedRisk, estimatedRiskColour(levelOf(m_estimatedRisk->text())));

    // The snapshot values() compares against: stored values here, and below the texts as the
    // controls show them.
    m_loadedValues = *row;
    m_loadedTexts.clear();
    // All FieldCount texts, Id's empty one included, so values() finds the snapshot complete.
    for (int field = 0; field < RegisterRow::FieldCount; ++field)
        m_loadedTexts << fieldText(field);
}

} // namespace korvane::risk
