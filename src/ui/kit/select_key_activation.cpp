/*
 * Filters the window's key events and replays a Select key as Space on the focused control. A
 * press is swallowed only if the control took the Space; the control and the key are then
 * remembered, and the matching release is sent to that same control even if the focus has moved
 * since.
 */
#include "ui/kit/select_key_activation.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace loomtide {

namespace {

bool isSelectKey(const QKeyEvent& key)
{
    // Enter on the number pad carries KeypadModifier, so that one is ignored; with Ctrl, Shift or
    // another modifier the key is left alone.
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier) return false;
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter || key.key() == Qt::Key_Select;
}

// Space as the control would get it from the keyboard; true when the control took it.
bool sendSpace(QQuickItem& item, QEvent::Type type, bool autoRepeat = false)
{
    QKeyEvent space(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), autoRepeat);
    // A new event starts out accepted, so without this an item that leaves it untouched would seem
    // to have taken it.
    space.setAccepted(false);
    QCoreApplication::sendEvent(&item, &space);
    return space.isAccepted();
}

} // namespace

SelectKeyActivation::SelectKeyActivation(QQuickWindow& window, QObject* parent) : QObject(parent), m_window(&window)
{
    window.installEventFilter(this);
}

SelectKeyActivation::~SelectKeyActivation()
{
    if (m_window) m_window->removeEventFilter(this);
}

bool SelectKeyActivation::activatable(const QQuickItem* item)
{
    if (!item || !item->isEnabled() || !item->isVisible()) return false;
    if (item->inherits("QQuickAbstractButton")) return true;
    if (item->inherits("QQuickComboBox")) {
        // An open list takes Enter itself: it chooses the highlighted entry.
        const auto* popup = item->property("popup").value<QObject*>();
        return !popup || !popup->property("visible").toBool();
    }
    return false;
}

bool SelectKeyActivation::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (event->type() == QEvent::KeyPress) {
        if (m_pressed && key->key() == m_key) return true; // held down: one activation
        if (!isSelectKey(*key)) return false;
        QQuickItem* focused = m_window->activeFocusItem();
        if (!activatable(focused) || !sendSpace(*focused, QEvent::KeyPress)) return false;
        m_pressed = focused;
        m_key = key->key();
        return true;
    }
    // m_pressed is also null once the control has been destroyed; the release then passes on
    // unchanged.
    if (key->key() != m_key || !m_pressed) return false;
    if (key->isAutoRepeat()) return true;
    // Cleared before the release is sent, so whatever the activation sets off finds no press
    // pending.
    QPointer<QQuickItem> pressed = std::exchange(m_pressed, nullptr);
    sendSpace(*pressed, QEvent::KeyRelease);
    return true;
}

} // namespace loomtide
