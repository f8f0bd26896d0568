#pragma once

#include "core/store/preferences_file.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace loomtide {

// Writes the preferences file off the event loop: one write at a time on a worker thread of its
// own. A snapshot given while another is being written waits, and a newer one replaces it (the
// last state wins; each snapshot holds every earlier change). Each caller completes once the write
// that holds its snapshot has ended, and fails with that write's error. A snapshot shares the
// document's pieces: handing one over copies no value.
class PreferencesSaver {
public:
    explicit PreferencesSaver(PreferencesFile file, PreferencesDocument onDisk);
    // Waits for the running write and writes the waiting snapshot, so nothing is lost at exit.
    ~PreferencesSaver();
    PreferencesSaver(const PreferencesSaver&) = delete;
    PreferencesSaver& operator=(const PreferencesSaver&) = delete;

    // Throws Error when the write that holds the snapshot failed (the file is then as it was).
    QCoro::Task<> save(PreferencesDocument snapshot);
    // True while a write runs or a snapshot waits for one.
    bool isBusy() const;
    // Completes once no write runs and none waits (at once when none does).
    QCoro::Task<> whenIdle();
    // What the file holds after the last successful write.
    const PreferencesDocument& onDisk() const;

    PreferencesFile& file();

private:
    struct State;
    static void startNext(const std::shared_ptr<State>& state);

    std::shared_ptr<State> m_state;
};

} // namespace loomtide
