#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace loomtide {

// What made someone else able to start a probe.
enum class ProbeKind { multicast, mdns, hello, pair, announce };

// Requests back to an address that someone else named: a multicast announcement, an mDNS service,
// the sender of an unproven hello or pairing request, a peer that announced itself by info. Anyone
// on the link can send those, so all of them share one bound: at most kMaxRunning probes at once,
// and the rest are dropped.
class ProbeLimiter {
public:
    static constexpr int kMaxRunning = 8;

    // Held by a running probe (copies share it); the place frees when the last copy goes, also
    // after the limiter itself is gone.
    class Slot {
    public:
        explicit Slot(std::shared_ptr<int> running) : m_place(std::make_shared<Place>(std::move(running))) {}

    private:
        struct Place {
            std::shared_ptr<int> running;
            explicit Place(std::shared_ptr<int> r) : running(std::move(r)) { ++*running; }
            ~Place() { --*running; }
            Place(const Place&) = delete;
            Place& operator=(const Place&) = delete;
        };
        std::shared_ptr<Place> m_place;
    };

    // A place for one probe, or none while kMaxRunning run or when alsoAdmit (a further rule of
    // the caller, asked only while a place is free) says no. sayRefused runs for the first refusal
    // of this kind since a probe was last admitted, so a flood costs one log line per run.
    std::optional<Slot> tryAcquire(ProbeKind kind, const std::function<void()>& sayRefused,
                                   const std::function<bool()>& alsoAdmit = {})
    {
        if (*m_running >= kMaxRunning || (alsoAdmit && !alsoAdmit())) {
            if (m_refusing.insert(kind).second && sayRefused) sayRefused();
            return std::nullopt;
        }
        m_refusing.clear();
        return Slot(m_running);
    }

    int running() const { return *m_running; }

private:
    std::shared_ptr<int> m_running = std::make_shared<int>(0);
    std::set<ProbeKind> m_refusing;
};

} // namespace loomtide
