#pragma once

#include "core/clipboard/clipboard_access.h"

namespace loomtide {

// The platform clipboard through QClipboard; needs a QGuiApplication.
class QtClipboardAccess final : public ClipboardAccess {
    Q_OBJECT
public:
    explicit QtClipboardAccess(QObject* parent = nullptr);

    std::unique_ptr<ClipboardReader> open() override;

protected:
    void replace(const ClipboardContent& content) override;
};

} // namespace loomtide
