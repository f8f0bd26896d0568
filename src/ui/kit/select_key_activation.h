#pragma once

#include <QObject>
#include <QPointer>

class QQuickItem;
class QQuickWindow;

namespace loomtide {

// The Select keys activate the focused control. Qt's buttons answer Space only: Enter, Return and
// the Select key are turned into Space on a focused button (and on a combo box whose list is
// closed), press and release alike, so the control shows itself pressed and acts once, on the
// release. Any other focused item (a text field submitting on Enter) gets the keys unchanged.
class SelectKeyActivation : public QObject {
    Q_OBJECT
public:
    explicit SelectKeyActivation(QQuickWindow& window, QObject* parent = nullptr);
    ~SelectKeyActivation() override;

    // Whether Space on this item activates it.
    static bool activatable(const QQuickItem* item);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QQuickWindow> m_window;
    // The control a Select key pressed and has not released yet, and that key.
    QPointer<QQuickItem> m_pressed;
    int m_key = 0;
};

} // namespace loomtide
