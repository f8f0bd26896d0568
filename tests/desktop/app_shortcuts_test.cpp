/*
 * Sends key presses to a window and counts how often the quit callback of the shortcut handler
 * runs: Ctrl+Q triggers it, plain Q and the other keys do not.
 */
#include "desktop/app_shortcuts.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>
#include <gtest/gtest.h>

using namespace loomtide;

TEST(AppShortcuts, ControlQQuitsAndOtherKeysPassThrough)
{
    QWindow window;
    int quits = 0;
    AppShortcuts shortcuts(window, [&quits] { ++quits; });
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        int quits;
    };
    // Shift added to Ctrl+Q prevents the quit, while the keypad flag is ignored.
    for (const Case& c :
         {Case{Qt::Key_Q, Qt::NoModifier, 0}, Case{Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier, 0},
          Case{Qt::Key_W, Qt::ControlModifier, 0}, Case{Qt::Key_Escape, Qt::NoModifier, 0},
          Case{Qt::Key_Q, Qt::ControlModifier, 1}, Case{Qt::Key_Q, Qt::ControlModifier | Qt::KeypadModifier, 1}}) {
        // Reset for each case, since one handler and one counter serve the whole table.
        quits = 0;
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
        QCoreApplication::sendEvent(&window, &press);
        EXPECT_EQ(quits, c.quits) << c.key << " " << int(c.modifiers);
    }
}
