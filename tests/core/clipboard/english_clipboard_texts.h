/*
 * Gives the clipboard code fixed English messages in tests, so that nothing depends on a
 * translation or locale.
 */
#pragma once

#include "core/clipboard/clipboard_message_texts.h"

namespace loomtide::test {

struct EnglishClipboardTexts final : ClipboardMessageTexts {
    QString copiedToClipboard() const override { return QStringLiteral("Copied to clipboard"); }
    QString clipboardCleared() const override { return QStringLiteral("Clipboard cleared"); }
};

} // namespace loomtide::test
