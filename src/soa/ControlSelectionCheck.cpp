#include "ControlSelectionCheck.h"

#include "ProjectDatabase.h"
#include "Recordset.h"

#include <QHash>
#include <vector>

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
    result.ran = true;

    // The joined references of the first 140 catalogue rows, each to its first row: the same answer
    // as comparing row by row from the top, without the walk for every register row.
    const int rows = control.RecordCount();
    QHash<QString, int> scanned;
    for (int i = 0; i < rows && i < ScanLimit; ++i) {
        const QString joined = control.text(1) + QLatin1Char(':') + control.text(2);
        if (!scanned.contains(joined)) // the scan from the top stops at the first
            scanned.insert(joined, i);
        control.MoveNext();
    }
    // For each catalogue row: marked, and the owner text of the last row that recommends it.
    std::vector<bool> marked(static_cast<size_t>(rows), false);
    std::vector<QString> owners(static_cast<size_t>(rows));
    while (!master.Eof()) {
        const QString recommended = master.text(14);
        if (!recommended.isEmpty()) {
            const auto hit = scanned.constFind(recommended);
            if (hit == scanned.constEnd()) {
                result.unmatched = true;
                result.unmatchedControl = recommended;
                break;
            }
            marked[static_cast<size_t>(*hit)] = true;
            owners[static_cast<size_t>(*hit)] = master.text(22);
        }
        master.MoveNext();
    }

    // Write only the rows whose status or remarks end up different: the result is that of clearing
    // every status and then marking, row by row.
    store::Transaction tx(db, &result.error);
    if (!tx.isActive())
        return result;
    control.MoveFirst();
    for (int i = 0; i < rows; ++i, control.MoveNext()) {
        const bool mark = marked[static_cast<size_t>(i)];
        const bool statusRight = control.Fields(4) == QVariant(mark);
        const bool remarksRight = !mark || (!control.Fields(6).isNull() && control.text(6) == owners[size_t(i)]);
        if (mark)
            ++result.marked;
        if (statusRight && remarksRight)
            continue;
        if (!control.Edit())
            continue;
        control.setField(4, mark);
        if (mark)
            control.setField(6, owners[static_cast<size_t>(i)]);
        if (control.Update())
            ++result.written;
        else
            result.error = control.lastError();
    }
    if (result.written > 0)
        tx.commit(&result.error);
    return result;
}

} // namespace korvane::soa
