#pragma once

#include "core/util/time_source.h"

#include <QObject>
#include <QTimer>
#include <map>
#include <memory>

namespace loomtide {

// A real clock that can be moved forward by hand: timers fire on the event loop as time passes,
// and advance() fires at once every timer that the jump made due. The headless node gives it to
// the parts whose time rules a test wants to run in seconds, while sockets keep real time.
class ShiftedTimeSource final : public QObject, public TimeSource {
public:
    explicit ShiftedTimeSource(TimeSource& base = systemTime(), QObject* parent = nullptr);

    Millis now() const override { return m_base.now() + m_offset; }
    QDateTime wallNow() const override { return m_base.wallNow().addMSecs(m_offset.count()); }
    TimerHandle singleShot(Millis delay, std::function<void()> callback) override;
    TimerHandle periodic(Millis period, std::function<void()> callback) override;

    void advance(Millis by);
    Millis offset() const { return m_offset; }

private:
    struct Entry {
        std::shared_ptr<TimerHandle::State> state;
        Millis period{0};
        std::function<void()> callback;
    };
    TimerHandle add(Millis delay, Millis period, std::function<void()> callback);
    void fireDue();
    void rearm();

    TimeSource& m_base;
    Millis m_offset{0};
    uint64_t m_sequence = 0;
    std::map<std::pair<Millis, uint64_t>, Entry> m_timers;
    QTimer m_timer;
};

} // namespace loomtide
