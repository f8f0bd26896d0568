#pragma once

#include <QObject>
#include <functional>

namespace loomtide {

class ExitSequence;

// The session manager ends the program at logout with a Quit event to the application. Installed on
// the application, this sends such an event through the exit sequence like every other way out, so
// what is queued gets written; once the sequence ends the process, its own quit passes.
class QuitThroughExit : public QObject {
public:
    // The sequence, or none before start-up made it (the event then passes).
    explicit QuitThroughExit(std::function<ExitSequence*()> exit, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<ExitSequence*()> m_exit;
};

} // namespace loomtide
