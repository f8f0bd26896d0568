#pragma once

#include <QObject>
#include <utility>

namespace loomtide {

// Non-template base so that every notifier has the same Qt signal.
class StateNotifierBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void changed();
};

// Owns one immutable state value; setting an equal value notifies nobody.
template <typename S>
class StateNotifier : public StateNotifierBase {
public:
    explicit StateNotifier(S initial = S{}, QObject* parent = nullptr)
        : StateNotifierBase(parent), m_state(std::move(initial))
    {}

    const S& state() const { return m_state; }

    // Returns true when the state changed (and watchers were told).
    bool setState(S next)
    {
        if (next == m_state) return false;
        m_state = std::move(next);
        emit changed();
        return true;
    }

private:
    S m_state;
};

} // namespace loomtide
