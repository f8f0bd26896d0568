#pragma once

#include "core/util/time_source.h"

#include <map>
#include <memory>

namespace loomtide::test {

// Fake time: nothing moves until advance(); due timers fire in order of their due time,
// with now() set to each one's due time as it fires.
class FakeTimeSource final : public TimeSource {
public:
    explicit FakeTimeSource(Millis start = Millis(1'000'000),
                            QDateTime wallStart = QDateTime(QDate(2026, 12, 14), QTime(20, 31, 12)))
        : m_now(start), m_start(start), m_wallStart(std::move(wallStart))
    {}

    Millis now() const override { return m_now; }
    QDateTime wallNow() const override { return m_wallStart.addMSecs((m_now - m_start).count()); }
    TimerHandle singleShot(Millis delay, std::function<void()> callback) override;
    TimerHandle periodic(Millis period, std::function<void()> callback) override;

    void advance(Millis by);
    // Fires timers due now without moving time.
    void runDue() { advance(Millis(0)); }
    int pendingTimers() const;

private:
    struct Entry {
        std::shared_ptr<TimerHandle::State> state;
        Millis period{0};
        std::function<void()> callback;
    };
    TimerHandle add(Millis delay, Millis period, std::function<void()> callback);

    Millis m_now;
    Millis m_start;
    QDateTime m_wallStart;
    uint64_t m_sequence = 0;
    // Keyed by due time then creation order, so equal due times fire in the order they were set.
    std::map<std::pair<Millis, uint64_t>, Entry> m_timers;
};

} // namespace loomtide::test
