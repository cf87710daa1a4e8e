#include "MasterDataWindow.h"

#include "FormControls.h"
#include "MessageBoxes.h"
#include "ProjectSession.h"
#include "Recordset.h"
#include "WindowPlacement.h"

#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace korvane::refdata
{

using store::Recordset;

namespace
{

QLabel* captionLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

QComboBox* list(QWidget* parent, const char* name, bool typing, const QString& tooltip = {})
{
    QComboBox* box = widgets::listBox(parent, name, typing, tooltip);
    // Vulnerabilities run long: the box keeps a readable width and the list shows them whole.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(45);
    return box;
}

// Adds one row with values at ordinals 0, 1, ... and stores it. On failure the row is dropped and
// error tells why.
bool addRow(Recordset& rs, const QVariantList& values, store::StoreError* error)
{
    bool ok = rs.AddNew();
    for (int i = 0; ok && i < values.size(); ++i)
        ok = rs.setField(i, values.at(i));
    ok = ok && rs.Update();
    if (!ok) {
        *error = rs.lastError();
        rs.CancelUpdate();
    }
    return ok;
}

} // namespace

MasterDataWindow::MasterDataWindow(store::ProjectSession& session, widgets::MessageBoxes& messages, QWidget* owner)
    : QDialog(owner), m_session(session), m_messages(messages), m_tabs(new QTabWidget(this))
{
    setObjectName(QStringLiteral("Form7"));
    setWindowTitle(caption());
    // Its record sets belong to the project open now.
    connect(&m_session, &store::ProjectSession::projectChanged, this, &QDialog::reject);

    auto* heading = captionLabel(this, "Label1", QStringLiteral("Master data details "));
    QFont font = heading->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.25);
    heading->setFont(font);

    auto* frame = new QGroupBox(QStringLiteral("Set ID"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setToolTip(QStringLiteral("Select the Item to be updated"));
    auto* options = new QVBoxLayout(frame);
    const char* names[] = { "Option1", "Option2", "Option3" };
    const QString texts[] = { QStringLiteral("Asset"), QStringLiteral("Threats"), QStringLiteral("Vulnerabilities") };
    for (int i = 0; i < 3; ++i) {
        m_options[i] = new QRadioButton(texts[i], frame);
        m_options[i]->setObjectName(QLatin1String(names[i]));
        options->addWidget(m_options[i]);
    }
    options->addStretch(1);

    m_tabs->setObjectName(QStringLiteral("SSTab1"));
    m_tabs->addTab(buildExistingTab(), QStringLiteral("Existing"));
    m_tabs->addTab(buildAddNewTab(), QStringLiteral("Add New"));
    m_tabs->setCurrentIndex(0);

    auto* body = new QHBoxLayout;
    body->addWidget(frame);
    body->addWidget(m_tabs, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(body, 1);

    store::ProjectDatabase* db = m_session.database();
    m_asset = std::make_unique<Recordset>(db, QStringLiteral("select * from asset "));
    m_ra = std::make_unique<Recordset>(db, QStringLiteral("select * from RA "));

    m_options[0]->setChecked(true);
    showChosenKind();
    // An option runs showChosenKind when it becomes the chosen one, not when it is clicked again.
    for (QRadioButton* option : m_options) {
        connect(option, &QRadioButton::toggled, this, [this](bool chosen) {
            if (chosen)
                showChosenKind();
        });
    }
    connect(m_save, &QPushButton::clicked, this, &MasterDataWindow::save);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    adjustSize(); // centred at the size it opens with
    widgets::WindowPlacement::centreOnOwner(this);
}

MasterDataWindow::~MasterDataWindow() = default;

QWidget* MasterDataWindow::buildExistingTab()
{
    auto* tab = new QWidget;
    auto* grid = new QGridLayout(tab);
    // The three captions lie in one place; showChosenKind shows the one of the chosen kind.
    m_assetCaption1 = captionLabel(tab, "asset1", QStringLiteral("Assets"));
    m_threatCaption1 = captionLabel(tab, "threat1", QStringLiteral("Threats"));
    m_vulnerabilityCaption1 = captionLabel(tab, "vulner", QStringLiteral("Vulnerabilities"));
    for (QLabel* label : { m_assetCaption1, m_threatCaption1, m_vulnerabilityCaption1 })
        grid->addWidget(label, 0, 0);
    m_existing = list(tab, "Combo1", false);
    // A drop-down list of some hundred entries scrolls in a list of twenty, as the boxes that accept
    // typing do, rather than filling the screen.
    m_existing->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    grid->addWidget(m_existing, 1, 0);
    grid->setRowStretch(2, 1);
    return tab;
}

QWidget* MasterDataWindow::buildAddNewTab()
{
    auto* tab = new QWidget;
    auto* grid = new QGridLayout(tab);
    m_assetCaption2 = captionLabel(tab, "asset2", QStringLiteral("Asset"));
    m_threatCaption2 = captionLabel(tab, "threat2", QStringLiteral("Threat"));
    grid->addWidget(m_assetCaption2, 0, 0);
    grid->addWidget(m_threatCaption2, 0, 0);
    m_first = list(tab, "Combo2", true, QStringLiteral("Add new Threats"));
    grid->addWidget(m_first, 1, 0);
    m_vulnerabilityCaption2 = captionLabel(tab, "vunle2", QStringLiteral("Vulnerability"));
    grid->addWidget(m_vulnerabilityCaption2, 2, 0);
    m_second = list(tab, "Combo3", true, QStringLiteral("Add new Vulnerabilities"));
    grid->addWidget(m_second, 3, 0);
    // Hidden for assets, the vulnerability box keeps its place: the window does not change size
    // with the kind.
    for (QWidget* w : std::initializer_list<QWidget*>{ m_vulnerabilityCaption2, m_second }) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_save = widgets::pictureButton(tab, "Command1", QStringLiteral("&Save"), QStyle::SP_DialogSaveButton);
    m_cancel = widgets::pictureButton(tab, "Command2", QStringLiteral("Ca&ncel"), QStyle::SP_DialogCancelButton);
    buttons->addWidget(m_save);
    buttons->addWidget(m_cancel);
    grid->setRowStretch(4, 1);
    grid->addLayout(buttons, 5, 0);
    return tab;
}

MasterDataWindow::Kind MasterDataWindow::kind() const
{
    if (m_options[1]->isChecked())
        return Kind::Threats;
    if (m_options[2]->isChecked())
        return Kind::Vulnerabilities;
    return Kind::Asset;
}

QComboBox* MasterDataWindow::otherList(Kind kind) const
{
    return kind == Kind::Vulnerabilities ? m_second : m_first;
}

void MasterDataWindow::showChosenKind()
{
    const Kind k = kind();
    m_assetCaption1->setVisible(k == Kind::Asset);
    m_threatCaption1->setVisible(k == Kind::Threats);
    m_vulnerabilityCaption1->setVisible(k == Kind::Vulnerabilities);
    m_assetCaption2->setVisible(k == Kind::Asset);
    m_threatCaption2->setVisible(k != Kind::Asset);
    m_vulnerabilityCaption2->setVisible(k != Kind::Asset);
    m_second->setVisible(k != Kind::Asset);

    QComboBox* other = otherList(k);
    for (QComboBox* box : { m_existing, other }) {
        box->clear();
        if (box->isEditable())
            box->clearEditText();
    }

    // Every row in the order the store returns it, repeats included: a threat paired with several
    // vulnerabilities is listed once per pair. An empty table leaves the lists empty.
    Recordset& rs = k == Kind::Asset ? *m_asset : *m_ra;
    const int column = k == Kind::Vulnerabilities ? 1 : 0;
    QStringList entries;
    entries.reserve(rs.RecordCount());
    for (bool more = rs.MoveFirst(); more && !rs.Eof(); more = rs.MoveNext())
        entries << rs.text(column);
    for (QComboBox* box : { m_existing, other }) {
        box->addItems(entries);
        box->setCurrentIndex(-1); // filled, nothing chosen: no text
    }
}

void MasterDataWindow::askFor(QComboBox* box, const QString& message)
{
    m_messages.show(this, QMessageBox::NoIcon, message, QMessageBox::Ok);
    box->setFocus(Qt::OtherFocusReason);
}

void MasterDataWindow::save()
{
    const Kind k = kind();
    // Only an empty text is refused; spaces are an entry as typed.
    if (m_first->currentText().isEmpty()) {
        askFor(m_first,
               k == Kind::Asset ? QStringLiteral(" Please enter the asset detail")
                                : QStringLiteral(" Please enter the Threat detail"));
        return;
    }
    QVariantList row{ m_first->currentText() };
    if (k != Kind::Asset) {
        if (m_second->currentText().isEmpty()) {
            askFor(m_second, QStringLiteral(" Please enter the Vulnerability detail"));
            return;
        }
        row << m_second->currentText();
    }

    // The typed texts stay after a refusal, so that the entry can be corrected and saved again.
    store::StoreError error;
    if (!addRow(k == Kind::Asset ? *m_asset : *m_ra, row, &error)) {
        if (error.code == store::DuplicateKey) {
            m_messages.show(this, QMessageBox::Critical, QStringLiteral(" The entry already exists"), QMessageBox::Ok);
        } else {
            const QString reason = error.message.isEmpty() ? QStringLiteral("error %1").arg(error.code) : error.message;
            m_messages.show(this, QMessageBox::Critical,
                            QStringLiteral("The entry could not be stored: %1.").arg(reason), QMessageBox::Ok);
        }
        return;
    }
    m_first->setEditText(QString());
    m_second->setEditText(QString());
    showChosenKind();
}

} // namespace korvane::refdata
