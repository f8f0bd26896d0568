#pragma once

#include "core/clipboard/clipboard_message_texts.h"

namespace loomtide {

// The clipboard action messages, read from the process-wide current catalogue at each call.
class CatalogMessageTexts final : public ClipboardMessageTexts {
public:
    QString copiedToClipboard() const override;
    QString clipboardCleared() const override;
};

} // namespace loomtide
