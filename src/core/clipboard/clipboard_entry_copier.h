#pragma once

#include "core/clipboard/system_clipboard.h"
#include "core/model/clipboard_entry.h"
#include "core/store/preferences_store.h"
#include "core/util/shell_bridge.h"
#include "core/util/ui_services.h"

#include <QCoro/QCoroTask>

namespace loomtide {

// Puts history entries back on the system clipboard.
class ClipboardEntryCopier {
public:
    ClipboardEntryCopier(PreferencesStore& preferences, SystemClipboard& clipboard, ShellBridge& shell, UiServices& ui)
        : m_preferences(preferences), m_clipboard(clipboard), m_shell(shell), m_ui(ui)
    {}

    // An image wins over text; text comes from its file when there is one, HTML only while
    // formatting is preserved. Reports the success text or the error in a snack bar while context
    // is shown; never throws.
    QCoro::Task<> copyEntryToClipboard(ClipboardEntry entry, ScreenRef context, QString successText);

private:
    PreferencesStore& m_preferences;
    SystemClipboard& m_clipboard;
    ShellBridge& m_shell;
    UiServices& m_ui;
};

} // namespace loomtide
