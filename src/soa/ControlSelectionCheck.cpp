#include "ControlSelectionCheck.h"

#include "Applicability.h"
#include "ProjectDatabase.h"
#include "Recordset.h"

#include <QSet>

namespace korvane::soa
{

using store::Recordset;

QString ControlSelectionCheck::unmatchedMessage()
{
    return QStringLiteral(" PLEASE CHECK THE ISMS CONTROLS RECOMMENDED, POSSIBLY YOU HAVE NOT CHOOSEN THE CONTROLS "
                          "LISTED AS PER IS0/IEC 27001, EDIT THE LIST OF CONTROLS, IF CUSTOM CONTROL NEED TO BE ADDED");
}

ControlSelectionCheck::Result ControlSelectionCheck::run(store::ProjectDatabase* db)
{
    Result result;
    if (!db)
        return result;
    Recordset master(db, QStringLiteral("select * from master "));
    Recordset control(db, QStringLiteral("select * from control "));
    if (!master.isOpen() || !control.isOpen())
        return result;
    const std::optional<Applicability::State> state = Applicability::read(db, &result.error);
    if (!state || static_cast<int>(state->controls.size()) != control.RecordCount())
        return result;
    result.ran = true;

    // The message: the first recommendation, in register order, that is none of the first 140
    // catalogue rows ("None" included). It does not end the marking: every other row counts all the same.
    QSet<QString> scanned;
    for (int i = 0; i < control.RecordCount() && i < ScanLimit; ++i, control.MoveNext())
        scanned.insert(control.text(1) + QLatin1Char(':') + control.text(2));
    for (; !master.Eof(); master.MoveNext()) {
        const QString recommended = master.text(14);
        if (!recommended.isEmpty() && !scanned.contains(recommended)) {
            result.unmatched = true;
            result.unmatchedControl = recommended;
            break;
        }
    }

    // The marks are applicability: recommended by the register or included for a reason the user
    // gave. A recommended control also gets the owner of the last row that recommends it. Only the
    // rows that end up different are written.
    store::Transaction tx(db, &result.error);
    if (!tx.isActive())
        return result;
    control.MoveFirst();
    for (const Applicability::Control& c : state->controls) {
        const bool mark = c.applicable();
        const bool recommended = !c.recommendedBy.isEmpty();
        const bool statusRight = control.Fields(4) == QVariant(mark);
        const bool remarksRight = !recommended || (!control.Fields(6).isNull() && control.text(6) == c.riskOwner);
        if (mark)
            ++result.marked;
        if (!(statusRight && remarksRight) && control.Edit()) {
            control.setField(4, mark);
            if (recommended)
                control.setField(6, c.riskOwner);
            if (control.Update())
                ++result.written;
            else
                result.error = control.lastError();
        }
        control.MoveNext();
    }
    if (result.written > 0)
        tx.commit(&result.error);
    return result;
}

} // namespace korvane::soa
