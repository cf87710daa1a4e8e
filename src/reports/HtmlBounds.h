#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <vector>

namespace korvane::reports
{

// Whether Qt would take far too long, or far too much memory, to read a report's HTML. The HTML is
// read about as Qt's rich text reads it: an element without an end tag (br, img...) holds nothing;
// a new paragraph, list item or row closes the one before, as a row closes its cells and a block
// closes a paragraph; an end tag closes the elements opened since its own; a cell that follows a
// closed row of its table opens a table of its own in the last cell (Qt nests one there); and a
// table has as many cells as its rows times its widest row, a cell as wide as its colspan, and the
// cells of the tables in its cells count towards it twice for every level they are nested. Comments
// and style sheets hold no elements. Where it cannot tell how Qt reads the HTML it counts more
// rather than fewer. *faultAt is where the fault shows: the start tag that goes past the bound.
//
// The HTML is checked a stretch at a time, in order, as the body is read: each stretch ends where a
// tag ends, and what is open at its end is still open at the start of the next.
class HtmlBounds
{
public:
    // Checks the next stretch, html, which starts at base in the body: why Qt would take too long to
    // read the body so far, or nothing. *faultAt is then where in the body the fault shows.
    QString check(QStringView html, qsizetype base, qsizetype* faultAt);

private:
    struct Open {
        QByteArray name;
        qsizetype at = 0; // its start tag
        // Of a table:
        bool closedRow = false; // one of its rows has been closed
        qint64 rows = 0;
        qint64 columns = 0; // of the row being read
        qint64 widest = 0;
        qint64 nestedCells = 0; // of the tables nested in it, weighed by the time they take
    };
    std::vector<Open> m_open;
    bool m_stopped = false; // the rest of the body is a comment or a style sheet left open
};

} // namespace korvane::reports
