#pragma once

#include "ReportRunner.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace korvane::reports
{

// The body of a report on its way, a piece at a time, from the thread that runs the report to the
// thread that lays it out. The run waits while the layout is a few pieces behind, so that neither
// holds much of the body; either side may stop the other.
class BodyPipe : public BodyTaker
{
public:
    // How many pieces may wait for the layout.
    static constexpr std::size_t MaxPieces = 8;

    // The run's side: the output as it stands before the body, then the body's pieces (waiting while
    // the layout is behind); false once the layout has refused the body or either side has stopped.
    void begin(const ReportOutput& head) override;
    bool add(const QString& piece, const BodyLines& lines) override;
    // Why the layout refused the body, with the template's line; no reason when it was stopped.
    ReportError fault() const override;
    // The run has ended: with its output (its html handed on), or without (it failed or stopped).
    void close(std::optional<ReportOutput> output);

    // The layout's side: the next of what the run sent, waiting for it; false once either side has
    // stopped.
    struct Item {
        enum Kind { Head, Piece, End } kind = End;
        QString piece;
        // Head: the output before the body; End: the run's output, when it ended with one.
        std::optional<ReportOutput> output;
    };
    bool take(Item* item);
    // The layout found the body at fault: at offset, with newlines line breaks before it. The run
    // stops at its next piece.
    void refuse(const ReportError& fault, qsizetype offset, qsizetype newlines);
    // Either side stops: whoever waits is woken.
    void cancel();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Item> m_items;
    bool m_cancelled = false;
    bool m_refused = false;
    ReportError m_fault;
    qsizetype m_faultOffset = -1;
    qsizetype m_faultNewlines = 0;
};

} // namespace korvane::reports
