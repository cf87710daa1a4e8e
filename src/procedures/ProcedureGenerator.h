#pragma once

#include <QDialog>
#include <QString>
#include <array>

class QComboBox;
class QPlainTextEdit;

namespace korvane::store
{
class ProjectSession;
}
namespace korvane::widgets
{
class MessageBoxes;
}

namespace korvane::procedures
{

// The procedure generator: the five sections of an ISMS document's procedure (purpose, scope,
// reference documents, responsibilities, details), kept per document. The document is chosen by
// type and name; a name that is not listed becomes a new document of the chosen type when its
// procedure is first kept. Changing the type or the name shows what is kept for it, dropping what
// was typed and not kept.
//
// Made for one showing, modal over the main window.
class ProcedureGenerator : public QDialog
{
    Q_OBJECT
public:
    ProcedureGenerator(store::ProjectSession& session, widgets::MessageBoxes& messages, QWidget* owner = nullptr);

    static QString caption() { return QStringLiteral("Procedure Generator"); }
    static QString savedMessage() { return QStringLiteral(" The Document saved"); }
    static QString deletedMessage() { return QStringLiteral(" The Document deleted"); }
    static QString deleteQuestion() { return QStringLiteral("Are You sure?"); }
    static QString noNameMessage();
    static QString noTypeMessage();
    static QString nothingToDeleteMessage();
    static QString notSavedMessage(const QString& reason);
    static QString notDeletedMessage(const QString& reason);
    // The background of the lists and texts, and the colour of the texts.
    static QColor fieldColour() { return QColor(255, 255, 128); }
    static QColor textColour() { return QColor(0, 0, 128); }

    // Empties the five texts.
    void clrs();
    // The number of the document type chosen last; 0 until a type is chosen.
    qint64 chosenType() const { return m_type; }

    // The commands of the buttons.
    void update();
    void remove();

Q_SIGNALS:
    // A new document was added to the project (it shows in the project tree).
    void documentsChanged();
    void procedureReportRequested();

private:
    void typeChanged(const QString& type);
    void descriptionChanged(const QString& name);
    QString description() const;

    store::ProjectSession& m_session;
    widgets::MessageBoxes& m_messages;
    qint64 m_type = 0;

    QComboBox* m_typeList; // Combo2
    QComboBox* m_descriptionList; // Combo1
    std::array<QPlainTextEdit*, 5> m_texts{}; // Text1 .. Text5
};

} // namespace korvane::procedures
