/*
 * Builds a modal passphrase dialog whose fields depend on its purpose, keeps the OK button enabled
 * only while the entries fit that purpose, and hands the text over as store::Secret values. Every
 * field's textChanged reruns updateState, which also shows or hides the mismatch and no-passphrase
 * labels. On accept the text is copied into m_passphrase and m_current and the fields are set
 * empty. done() empties the fields on every ending, so a caller reads the results with
 * takePassphrase and takeCurrent after exec() returns.
 */
#include "PassphraseDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvane::shell
{

namespace
{

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Plain text format makes the label show the project name exactly as given, even when it
    // contains characters Qt would otherwise read as rich-text markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QLineEdit* secretEdit(const char* name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setEchoMode(QLineEdit::Password);
    // Nothing typed here goes to a clipboard, a completer or an input method's memory.
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    edit->setMinimumWidth(280);
    return edit;
}

} // namespace

QString PassphraseDialog::forgottenWarning()
{
    return QStringLiteral("A forgotten passphrase cannot be recovered: nobody, Korvane included, can open the project "
                          "without it. Keep it in a safe place.");
}

QString PassphraseDialog::withoutPassphraseNote()
{
    return QStringLiteral("Without a passphrase the project is sealed with the database password, which every "
                          "Korvane knows: it is protected only against accidental reading.");
}

PassphraseDialog::PassphraseDialog(Purpose purpose, const QString& file, bool hasPassphrase, QWidget* owner)
    : QDialog(owner), m_purpose(purpose)
{
    setObjectName(QStringLiteral("passphraseDialog"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;

    QString intro;
    switch (purpose) {
    case Purpose::NewProject:
        setWindowTitle(QStringLiteral("Passphrase of the new project"));
        intro = QStringLiteral("You may protect the project \"%1\" with a passphrase of its own, asked for whenever "
                               "it is opened. Leave both fields empty for none.")
                    .arg(file);
        break;
    case Purpose::Open:
        setWindowTitle(QStringLiteral("Open Project"));
        intro = QStringLiteral("The project \"%1\" is protected by a passphrase. Enter it to open the project.")
                    .arg(file);
        break;
    case Purpose::Change:
        setWindowTitle(QStringLiteral("Change passphrase"));
        intro = hasPassphrase
            ? QStringLiteral("Enter the current passphrase of the project \"%1\", then the new one twice. Leave the "
                             "new one empty to go back to the database password.")
                  .arg(file)
            : QStringLiteral("The project \"%1\" has no passphrase. Enter the new one twice.").arg(file);
        break;
    }
    layout->addWidget(plainLabel(intro, this));

    // Fields by purpose: Open has only the passphrase field; New Project adds the Again field;
    // Change adds Again and, only when the project has a passphrase now, a current-passphrase
    // field placed first.
    if (purpose == Purpose::Change && hasPassphrase) {
        m_currentEdit = secretEdit("currentPassphrase", this);
        form->addRow(QStringLiteral("&Current passphrase:"), m_currentEdit);
    }
    m_first = secretEdit("passphrase", this);
    form->addRow(purpose == Purpose::Change ? QStringLiteral("&New passphrase:") : QStringLiteral("&Passphrase:"),
                 m_first);
    if (purpose != Purpose::Open) {
        m_second = secretEdit("passphraseAgain", this);
        form->addRow(QStringLiteral("&Again:"), m_second);
    }
    layout->addLayout(form);

    m_show = new QCheckBox(QStringLiteral("&Show what is typed"), this);
    m_show->setObjectName(QStringLiteral("showPassphrase"));
    layout->addWidget(m_show);

    if (purpose != Purpose::Open) {
        m_mismatch = plainLabel(QStringLiteral("The two entries of the new passphrase differ."), this);
        m_mismatch->setObjectName(QStringLiteral("passphraseMismatch"));
        layout->addWidget(m_mismatch);
        auto* warning = plainLabel(forgottenWarning(), this);
        warning->setObjectName(QStringLiteral("passphraseWarning"));
        layout->addWidget(warning);
        m_without = plainLabel(withoutPassphraseNote(), this);
        m_without->setObjectName(QStringLiteral("withoutPassphraseNote"));
        layout->addWidget(m_without);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &PassphraseDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PassphraseDialog::reject);
    layout->addWidget(buttons);

    // The checkbox switches the echo mode of every field that exists; fields left null for this
    // purpose are skipped.
    connect(m_show, &QCheckBox::toggled, this, [this](bool shown) {
        for (QLineEdit* edit : { m_currentEdit, m_first, m_second })
            if (edit)
                edit->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    });
    for (QLineEdit* edit : { m_currentEdit, m_first, m_second })
        if (edit)
            connect(edit, &QLineEdit::textChanged, this, &PassphraseDialog::updateState);
    // Running it once here sets the OK button and both labels for the empty fields before the
    // dialog is shown.
    updateState();
    (m_currentEdit ? m_currentEdit : m_first)->setFocus();
}

void PassphraseDialog::updateState()
{
    // same is true whenever there is no Again field. Worked cases: for New Project, both fields
    // empty is ready, so OK means no passphrase; "ab" against "a" shows the mismatch and disables
    // OK. Open is ready only once something is typed. Change needs a non-empty current field when
    // that field exists, and otherwise a non-empty new passphrase.
    const bool same = !m_second || m_first->text() == m_second->text();
    if (m_mismatch)
        m_mismatch->setVisible(!same);
    // The note speaks of the choice of none while no passphrase is typed.
    if (m_without)
        m_without->setVisible(m_first->text().isEmpty() && (!m_second || m_second->text().isEmpty()));
    bool ready = same;
    if (m_purpose == Purpose::Open)
        ready = !m_first->text().isEmpty();
    if (m_currentEdit)
        ready = ready && !m_currentEdit->text().isEmpty();
    else if (m_purpose == Purpose::Change)
        ready = ready && !m_first->text().isEmpty(); // none before: only a new one changes anything
    m_ok->setEnabled(ready);
}

void PassphraseDialog::accept()
{
    // Checking the button here holds any call to accept() to the same conditions that updateState
    // computed for OK.
    if (!m_ok->isEnabled())
        return;
    m_passphrase = store::Secret::fromText(m_first->text());
    if (m_currentEdit)
        m_current = store::Secret::fromText(m_currentEdit->text());
    // The fields are emptied right after their text is taken, and done() empties them again for
    // every way the dialog ends, Cancel included.
    wipeFields();
    QDialog::accept();
}

void PassphraseDialog::done(int result)
{
    wipeFields();
    QDialog::done(result);
}

void PassphraseDialog::wipeFields()
{
    // setText rather than clear(): clear() keeps what it removed in the field's undo history.
    for (QLineEdit* edit : { m_currentEdit, m_first, m_second })
        if (edit)
            edit->setText(QString());
}

} // namespace korvane::shell
