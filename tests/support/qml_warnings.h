#pragma once

#include <QStringList>

namespace loomtide::test {

// Every warning Qt prints while it lives (QML errors, binding loops, console.warn, Qt Quick's own
// complaints), from any thread; they are still printed as before. Several may live at once: each
// sees every warning. The window's tests fail on any of them.
class QmlWarnings {
public:
    QmlWarnings();
    ~QmlWarnings();
    QmlWarnings(const QmlWarnings&) = delete;
    QmlWarnings& operator=(const QmlWarnings&) = delete;

    QStringList list() const;
    bool isEmpty() const { return list().isEmpty(); }
    QString join(QChar separator) const { return list().join(separator); }
    void clear();

    // A message the test causes on purpose (a picture that cannot be decoded): not counted.
    void allow(const QString& part);

private:
    friend struct QmlWarningsRegistry;
    void add(const QString& message);

    QStringList m_warnings;
    QStringList m_allowed;
};

} // namespace loomtide::test
