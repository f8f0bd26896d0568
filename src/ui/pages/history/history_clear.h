#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace loomtide {

class ClipboardHistoryNotifier;
class UiServices;

// Clears the whole history, or with a fingerprint only that device's entries, after a confirmation;
// nothing at all when the history is empty. The dialog names the device by name, else by its
// fingerprint. Reports in an info snack bar while the screen it started on is shown; a failed
// removal ends it silently (logged). Never throws.
QCoro::Task<> clearHistoryConfirmed(UiServices& ui, ClipboardHistoryNotifier& history,
                                    std::optional<QString> fingerprint, std::optional<QString> name);

} // namespace loomtide
