#pragma once

#include "core/clipboard/system_clipboard.h"
#include "core/model/clipboard_state.h"
#include "core/util/async.h"
#include "core/util/state_notifier.h"
#include "core/util/time_source.h"

#include <QCoro/QCoroTask>
#include <cstdint>
#include <memory>

namespace loomtide {

// Equal for the clipboard state's purposes: the image format is not looked at.
bool sameClipboardContent(const ClipboardState& a, const ClipboardState& b);

// The local clipboard as last read; starts empty and changes only through refreshClipboard.
class ClipboardStateNotifier : public StateNotifier<ClipboardState> {
    Q_OBJECT
public:
    // Waits between the three readings of one refresh.
    static constexpr Millis kFirstRetryDelay{100};
    static constexpr Millis kSecondRetryDelay{300};

    ClipboardStateNotifier(SystemClipboard& clipboard, TimeSource& time, QObject* parent = nullptr);

    // RefreshClipboardAction: reads the clipboard with retries and sets what it found. A state
    // that differs from the current one only in its image format keeps the current one.
    QCoro::Task<> refreshClipboard();

private:
    QCoro::Task<ClipboardState> readWithRetries();

    SystemClipboard& m_clipboard;
    TimeSource& m_time;
    std::uint64_t m_startedRefreshes = 0;
    std::uint64_t m_newestFinished = 0;
    // Last, so it ends first: coroutines still in flight stop at their next check.
    Lifetime m_lifetime;
};

} // namespace loomtide
