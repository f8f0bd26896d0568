/*
 * Asks for confirmation, removes one device's entries or the whole history, and reports the result
 * in a snack bar. The coroutine ends early on an empty history, on an answer other than yes, on a
 * failed removal and when the screen it started on is gone.
 */
#include "ui/pages/history/history_clear.h"

#include "core/clipboard/clipboard_history_notifier.h"
#include "core/util/log.h"
#include "core/util/peer_name.h"
#include "core/util/ui_services.h"
#include "i18n/locale_settings.h"
#include "i18n/text_catalog.h"

namespace loomtide {

QCoro::Task<> clearHistoryConfirmed(UiServices& ui, ClipboardHistoryNotifier& history,
                                    std::optional<QString> fingerprint, std::optional<QString> name)
{
    // Taken before the first wait, so it stands for the screen the action began on and not for one
    // opened meanwhile.
    const std::optional<ScreenRef> context = ui.navigatorContext();
    if (history.state().empty()) co_return;

    TextCatalog& texts = catalog();
    const QString device = fingerprint ? peerNameForDisplay(name.value_or(*fingerprint)) : QString();
    const QString title =
        fingerprint ? texts.confirmations()->clearHistoryFor(device) : texts.confirmations()->clearHistory();
    // Named first: g++ 12 mishandles temporaries inside a co_await expression.
    const std::optional<QString> text = texts.confirmations()->cannotBeUndone();
    const std::optional<bool> answer = co_await ui.showConfirmDialog(title, text);
    // An absent answer also compares unequal to true, so it cancels just as false does.
    if (answer != true) co_return;

    try {
        if (fingerprint) {
            // The predicate carries its own copy of the fingerprint and so does not refer to this
            // coroutine's frame.
            const QString chosen = *fingerprint;
            std::function<bool(const ClipboardEntry&)> test = [chosen](const ClipboardEntry& e) {
                return e.fingerprint == chosen;
            };
            co_await history.removeWhere(std::move(test));
        } else {
            co_await history.clear();
        }
    } catch (const std::exception& e) {
        Logger::get(QStringLiteral("History")).warning(QStringLiteral("Clearing the history failed"), errorText(e));
        co_return;
    }
    if (!context || !context->isShown()) co_return;
    // Asked for again after the waits, so the message comes from the catalogue that is current
    // now.
    TextCatalog& now = catalog();
    ui.showInfoSnackBar(fingerprint ? now.notifications()->historyClearedFor(device)
                                    : now.notifications()->historyCleared());
}

} // namespace loomtide
