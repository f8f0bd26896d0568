#pragma once

#include "core/clipboard/clipboard_access.h"

#include <QMetaObject>
#include <QObject>

namespace loomtide {

// Reports clipboard changes while started; the home page listens and refreshes the clipboard state.
class ClipboardWatcher : public QObject {
    Q_OBJECT
public:
    explicit ClipboardWatcher(ClipboardAccess& access, QObject* parent = nullptr);
    ~ClipboardWatcher() override;

    void start();
    void stop();
    bool isRunning() const { return static_cast<bool>(m_connection); }

signals:
    void clipboardChanged();

private:
    ClipboardAccess& m_access;
    QMetaObject::Connection m_connection;
};

} // namespace loomtide
