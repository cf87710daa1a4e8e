#pragma once

#include "Secret.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace korvane::shell
{

// Asks for a project's passphrase: for a new project (optional, typed twice), to open a project, or
// to change it (the current one when there is one, then the new one twice). What is typed is shown
// as dots unless "Show" is ticked. On OK the text is taken into guarded memory at once and the
// fields are emptied; the passphrases are then taken from the window, once.
class PassphraseDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Purpose { NewProject, Open, Change };

    // file: the project, as the window names it. hasPassphrase: for Change, whether the project has
    // one now (the current one is asked for only then).
    PassphraseDialog(Purpose purpose, const QString& file, bool hasPassphrase, QWidget* owner);

    // The passphrase typed (the new one for Change); empty for none.
    store::Secret takePassphrase() { return std::move(m_passphrase); }
    // The current passphrase typed for Change.
    store::Secret takeCurrent() { return std::move(m_current); }

    static QString forgottenWarning();
    static QString withoutPassphraseNote();

    void accept() override;
    void done(int result) override;

private:
    void updateState();
    void wipeFields();

    Purpose m_purpose;
    QLineEdit* m_currentEdit = nullptr;
    QLineEdit* m_first = nullptr;
    QLineEdit* m_second = nullptr;
    QCheckBox* m_show = nullptr;
    QLabel* m_mismatch = nullptr;
    QLabel* m_without = nullptr;
    QPushButton* m_ok = nullptr;
    store::Secret m_passphrase;
    store::Secret m_current;
};

} // namespace korvane::shell
