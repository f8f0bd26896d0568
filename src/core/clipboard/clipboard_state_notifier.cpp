/*
 * Keeps the notifier's state in step with the system clipboard. A refresh makes up to three
 * readings, stopping at the first that succeeds, and takes a numbered ticket beforehand. Its
 * result is published only if no refresh started later has already finished and the content
 * differs from the current state.
 */
#include "core/clipboard/clipboard_state_notifier.h"

namespace loomtide {

bool sameClipboardContent(const ClipboardState& a, const ClipboardState& b)
{
    return a.text == b.text && a.html == b.html && a.files == b.files && sameBytes(a.image, b.image);
}

ClipboardStateNotifier::ClipboardStateNotifier(SystemClipboard& clipboard, TimeSource& time, QObject* parent)
    : StateNotifier<ClipboardState>(ClipboardState{}, parent), m_clipboard(clipboard), m_time(time)
{}

QCoro::Task<ClipboardState> ClipboardStateNotifier::readWithRetries()
{
    if (auto first = m_clipboard.readClipboard()) co_return *first;
    clipboardLogger().info(QStringLiteral("Read clipboard: first attempt failed, trying again"));
    co_await m_time.sleep(kFirstRetryDelay);
    if (auto second = m_clipboard.readClipboard()) co_return *second;
    clipboardLogger().info(QStringLiteral("Read clipboard: second attempt failed, trying again"));
    co_await m_time.sleep(kSecondRetryDelay);
    if (auto third = m_clipboard.readClipboard()) co_return *third;
    // A clipboard that cannot be read shows as empty.
    co_return ClipboardState{};
}

QCoro::Task<> ClipboardStateNotifier::refreshClipboard()
{
    const std::uint64_t ticket = ++m_startedRefreshes;
    const LifetimeRef alive = m_lifetime.ref();
    ClipboardState next = co_await readWithRetries();
    // Checked before any result is recorded or set: the notifier may be gone once the wait ends.
    if (!alive) co_return;
    // Refreshes overlap while one waits to retry; a slow one must not undo what a later one found.
    if (ticket < m_newestFinished) co_return;
    // Recorded even when the content turns out unchanged. If refresh 1 waits to retry while
    // refresh 2 finishes, this holds 2, and 1 is dropped.
    m_newestFinished = ticket;
    if (sameClipboardContent(next, state())) co_return;
    clipboardLogger().info(QStringLiteral("Clipboard state: ") + clipboardStateLogText(next));
    setState(std::move(next));
}

} // namespace loomtide
