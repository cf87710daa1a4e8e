/*
 * Hands a report's body from the run that makes it to the thread that lays it out, as a queue
 * under one mutex: a head, pieces, then an end. add() waits while MaxPieces items are queued.
 * refuse() and cancel() wake every waiter; after either one, add() returns false, and after
 * cancel() take() does too.
 */
#include "BodyPipe.h"

namespace korvane::reports
{

void BodyPipe::begin(const ReportOutput& head)
{
    const std::lock_guard lock(m_mutex);
    m_items.push_back({ Item::Head, {}, head });
    m_changed.notify_all();
}

bool BodyPipe::add(const QString& piece, const BodyLines& lines)
{
    std::unique_lock lock(m_mutex);
    // Only add() waits for room, so at most MaxPieces items are queued when a piece goes in;
    // begin() and close() push regardless.
    m_changed.wait(lock, [this] { return m_items.size() < MaxPieces || m_cancelled || m_refused; });
    if (m_refused) {
        // The run knows which template lines made the body so far, the fault's among them.
        if (!m_fault.reason.isEmpty() && m_faultOffset >= 0 && m_fault.line == 0)
            m_fault.line = lines.lineAt(m_faultOffset, m_faultNewlines);
        return false;
    }
    if (m_cancelled)
        return false;
    m_items.push_back({ Item::Piece, piece, std::nullopt });
    m_changed.notify_all();
    return true;
}

ReportError BodyPipe::fault() const
{
    const std::lock_guard lock(m_mutex);
    return m_fault;
}

void BodyPipe::close(std::optional<ReportOutput> output)
{
    const std::lock_guard lock(m_mutex);
    m_items.push_back({ Item::End, {}, std::move(output) });
    m_changed.notify_all();
}

bool BodyPipe::take(Item* item)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_items.empty() || m_cancelled; });
    // Cancellation is checked before the queue, so even items close() pushes afterwards are never
    // handed out.
    if (m_cancelled)
        return false;
    *item = std::move(m_items.front());
    m_items.pop_front();
    // Frees a producer waiting in add() for room.
    m_changed.notify_all();
    return true;
}

void BodyPipe::refuse(const ReportError& fault, qsizetype offset, qsizetype newlines)
{
    const std::lock_guard lock(m_mutex);
    m_refused = true;
    m_fault = fault;
    m_faultOffset = offset;
    m_faultNewlines = newlines;
    m_changed.notify_all();
}

void BodyPipe::cancel()
{
    const std::lock_guard lock(m_mutex);
    m_cancelled = true;
    m_items.clear();
    m_changed.notify_all();
}

} // namespace korvane::reports
