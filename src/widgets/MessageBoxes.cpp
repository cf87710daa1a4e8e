/*
 * Builds failure sentences and shows messages either in a modal QMessageBox or, for tests, by
 * recording them and answering from a queue.
 */
#include "MessageBoxes.h"

namespace korvane::widgets
{

QString failureMessage(const QString& what, const QString& cause)
{
    QString message = what + QStringLiteral(": ") + cause;
    // A cause that already ends with a period gets no second one: "Saving failed" and "disk full."
    // give "Saving failed: disk full."
    if (!message.endsWith(QLatin1Char('.')))
        message += QLatin1Char('.');
    return message;
}

QMessageBox::StandardButton WidgetMessageBoxes::show(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                                     QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, title(), text, buttons, parent);
    box.setObjectName(QStringLiteral("MessageBox"));
    // Messages name files and quote the project's texts: nothing in them is markup.
    box.setTextFormat(Qt::PlainText);
    // exec() blocks until the box closes and returns the chosen standard button as an int.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QMessageBox::StandardButton ScriptedMessageBoxes::show(QWidget*, QMessageBox::Icon icon, const QString& text,
                                                       QMessageBox::StandardButtons buttons)
{
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    if (!m_answers.isEmpty()) {
        answer = m_answers.takeFirst();
    } else {
        // With no primed answer, this returns the lowest set button bit at or above
        // QMessageBox::Ok; if there is none, the answer stays NoButton.
        for (int bit = 0; bit < 32; ++bit) {
            const auto b = static_cast<QMessageBox::StandardButton>(1u << bit);
            if (buttons.testFlag(b) && b >= QMessageBox::Ok) {
                answer = b;
                break;
            }
        }
    }
    m_shown.append({ title(), text, icon, buttons, answer });
    return answer;
}

} // namespace korvane::widgets
