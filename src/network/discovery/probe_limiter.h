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
// and the rest are dropped. mDNS checks wait in their own line instead, and hold at most
// kMaxMdnsShare of the places, so a flood of services leaves the other kinds their places.
class ProbeLimiter {
    struct Counts {
        int running = 0;
        int mdns = 0;
        // Told, outside any caller's work, that a place came free.
        std::function<void()> whenFree;
    };

public:
    static constexpr int kMaxRunning = 8;
    static constexpr int kMaxMdnsShare = 4;

    // Held by a running probe (copies share it); the place frees when the last copy goes, also
    // after the limiter itself is gone.
    class Slot {
    public:
        Slot(std::shared_ptr<Counts> counts, ProbeKind kind)
            : m_place(std::make_shared<Place>(std::move(counts), kind == ProbeKind::mdns))
        {}

    private:
        struct Place {
            std::shared_ptr<Counts> counts;
            bool mdns;
            Place(std::shared_ptr<Counts> c, bool m) : counts(std::move(c)), mdns(m)
            {
                ++counts->running;
                if (mdns) ++counts->mdns;
            }
            ~Place()
            {
                --counts->running;
                if (mdns) --counts->mdns;
                if (counts->whenFree) counts->whenFree();
            }
            Place(const Place&) = delete;
            Place& operator=(const Place&) = delete;
        };
        std::shared_ptr<Place> m_place;
    };

    // A place for one probe, or none while kMaxRunning run (kMaxMdnsShare for mdns) or when
    // alsoAdmit (a further rule of the caller, asked only while a place is free) says no. sayRefused
    // runs for the first refusal of this kind since a probe was last admitted, so a flood costs one
    // log line per run.
    std::optional<Slot> tryAcquire(ProbeKind kind, const std::function<void()>& sayRefused,
                                   const std::function<bool()>& alsoAdmit = {})
    {
        const bool full =
            m_counts->running >= kMaxRunning || (kind == ProbeKind::mdns && m_counts->mdns >= kMaxMdnsShare);
        if (full || (alsoAdmit && !alsoAdmit())) {
            if (m_refusing.insert(kind).second && sayRefused) sayRefused();
            return std::nullopt;
        }
        m_refusing.clear();
        return Slot(m_counts, kind);
    }

    int running() const { return m_counts->running; }
    int runningMdns() const { return m_counts->mdns; }

    // One listener, called as each place frees (from the code that let it go: it should only
    // schedule its own work).
    void setWhenFree(std::function<void()> listener) { m_counts->whenFree = std::move(listener); }

private:
    std::shared_ptr<Counts> m_counts = std::make_shared<Counts>();
    std::set<ProbeKind> m_refusing;
};

} // namespace loomtide
