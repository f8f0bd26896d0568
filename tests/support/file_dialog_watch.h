#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <functional>

namespace loomtide::test {

// A modal file dialog blocks in its own event loop: this watches for it from a timer and hands it to
// `answer` once it shows (answer it there, or it stays open). Watches from construction to destruction.
class FileDialogWatch {
public:
    explicit FileDialogWatch(std::function<void(QFileDialog&)> answer) : m_answer(std::move(answer))
    {
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QFileDialog*>(widget);
                if (!dialog || !dialog->isVisible()) continue;
                m_poll.stop();
                m_answer(*dialog);
                return;
            }
        });
        m_poll.start();
    }

private:
    std::function<void(QFileDialog&)> m_answer;
    QTimer m_poll;
};

} // namespace loomtide::test
