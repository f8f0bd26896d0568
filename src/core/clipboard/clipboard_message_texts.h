#pragma once

#include <QString>

namespace loomtide {

// The messages of the clipboard's edit, clear and copy actions in the current language; core
// declares them, the catalogue runtime supplies them.
class ClipboardMessageTexts {
public:
    virtual ~ClipboardMessageTexts() = default;
    // "Copied to clipboard"
    virtual QString copiedToClipboard() const = 0;
    // "Clipboard cleared"
    virtual QString clipboardCleared() const = 0;
};

} // namespace loomtide
