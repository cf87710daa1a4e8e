/*
 * Gives two answers to the passphrase questions: one runs PassphraseDialog modally and moves the
 * typed secrets out, the other pops primed answers from a queue and records each question for
 * tests. All six ask methods return false on cancel and leave their outputs unwritten in that
 * case.
 */
#include "PassphrasePrompts.h"

#include "PassphraseDialog.h"

namespace korvane::shell
{

bool WidgetPassphrasePrompts::askNew(QWidget* parent, const QString& file, store::Secret* passphrase)
{
    PassphraseDialog dialog(PassphraseDialog::Purpose::NewProject, file, false, parent);
    // On OK the secrets are moved out of the dialog, which hands each one over once.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *passphrase = dialog.takePassphrase();
    return true;
}

bool WidgetPassphrasePrompts::askOpen(QWidget* parent, const QString& file, store::Secret* passphrase)
{
    // hasPassphrase is passed as true, but the dialog reads it only for Change.
    PassphraseDialog dialog(PassphraseDialog::Purpose::Open, file, true, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *passphrase = dialog.takePassphrase();
    return true;
}

bool WidgetPassphrasePrompts::askChange(QWidget* parent, const QString& file, bool hasPassphrase,
                                        store::Secret* current, store::Secret* passphrase)
{
    PassphraseDialog dialog(PassphraseDialog::Purpose::Change, file, hasPassphrase, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *current = dialog.takeCurrent();
    *passphrase = dialog.takePassphrase();
    return true;
}

bool ScriptedPassphrasePrompts::answer(const Asked& asked, bool unprimed, store::Secret* current,
                                       store::Secret* passphrase)
{
    // The question is recorded before the answer is chosen, so cancelled questions also appear in
    // asked(). When no answer is primed, askNew passes true and so acts as OK with an empty
    // passphrase, while askOpen and askChange act as cancelled.
    m_asked.append(asked);
    const Answer next = m_answers.isEmpty() ? Answer{ unprimed, {}, {} } : m_answers.takeFirst();
    if (!next.accepted)
        return false;
    *passphrase = store::Secret::fromText(next.passphrase);
    // current is written only for askChange; askNew and askOpen pass null.
    if (current)
        *current = store::Secret::fromText(next.current);
    return true;
}

bool ScriptedPassphrasePrompts::askNew(QWidget*, const QString& file, store::Secret* passphrase)
{
    return answer({ Kind::New, file, false }, true, nullptr, passphrase);
}

bool ScriptedPassphrasePrompts::askOpen(QWidget*, const QString& file, store::Secret* passphrase)
{
    return answer({ Kind::Open, file, true }, false, nullptr, passphrase);
}

bool ScriptedPassphrasePrompts::askChange(QWidget*, const QString& file, bool hasPassphrase, store::Secret* current,
                                          store::Secret* passphrase)
{
    return answer({ Kind::Change, file, hasPassphrase }, false, current, passphrase);
}

} // namespace korvane::shell
