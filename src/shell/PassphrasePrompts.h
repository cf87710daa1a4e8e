#pragma once

#include "Secret.h"

#include <QList>
#include <QString>

class QWidget;

namespace korvane::shell
{

// The questions for a project's passphrase, behind a seam as the message boxes are: the program
// shows PassphraseDialog, a test answers with primed passphrases. Each returns false when the
// question was cancelled.
class PassphrasePrompts
{
public:
    virtual ~PassphrasePrompts() = default;
    // New Project: the passphrase of the project at file; empty for none.
    virtual bool askNew(QWidget* parent, const QString& file, store::Secret* passphrase) = 0;
    // Open Project: the passphrase of the project at file.
    virtual bool askOpen(QWidget* parent, const QString& file, store::Secret* passphrase) = 0;
    // Change passphrase: the current passphrase (asked only when hasPassphrase) and the new one
    // (empty: back to the database password).
    virtual bool askChange(QWidget* parent, const QString& file, bool hasPassphrase, store::Secret* current,
                           store::Secret* passphrase)
        = 0;
};

class WidgetPassphrasePrompts : public PassphrasePrompts
{
public:
    bool askNew(QWidget* parent, const QString& file, store::Secret* passphrase) override;
    bool askOpen(QWidget* parent, const QString& file, store::Secret* passphrase) override;
    bool askChange(QWidget* parent, const QString& file, bool hasPassphrase, store::Secret* current,
                   store::Secret* passphrase) override;
};

// Records each question and answers with the next primed answer. Unprimed, New Project is answered
// with no passphrase (as OK on empty fields) and the other questions are cancelled.
class ScriptedPassphrasePrompts : public PassphrasePrompts
{
public:
    enum class Kind { New, Open, Change };
    struct Asked {
        Kind kind;
        QString file;
        bool hasPassphrase;
    };

    // A passphrase typed and confirmed (the new one for Change, after current).
    void setNextAnswer(const QString& passphrase, const QString& current = QString())
    {
        m_answers.append({ true, passphrase, current });
    }
    void setNextCancel() { m_answers.append({ false, {}, {} }); }
    const QList<Asked>& asked() const { return m_asked; }

    bool askNew(QWidget* parent, const QString& file, store::Secret* passphrase) override;
    bool askOpen(QWidget* parent, const QString& file, store::Secret* passphrase) override;
    bool askChange(QWidget* parent, const QString& file, bool hasPassphrase, store::Secret* current,
                   store::Secret* passphrase) override;

private:
    struct Answer {
        bool accepted;
        QString passphrase;
        QString current;
    };
    bool answer(const Asked& asked, bool unprimed, store::Secret* current, store::Secret* passphrase);

    QList<Answer> m_answers;
    QList<Asked> m_asked;
};

} // namespace korvane::shell
