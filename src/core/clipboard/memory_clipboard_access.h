#pragma once

#include "core/clipboard/clipboard_access.h"

#include <QString>
#include <optional>

namespace loomtide {

// A clipboard of this process only: the headless node's, and the tests' stand-in for the machine's.
class MemoryClipboardAccess final : public ClipboardAccess {
    Q_OBJECT
public:
    using ClipboardAccess::ClipboardAccess;

    std::unique_ptr<ClipboardReader> open() override;

    const ClipboardContent& content() const { return m_content; }
    // Sets the contents as another program would, and announces the change.
    void setContent(ClipboardContent content);

    // Failure injection: this many following open() calls fail with openFailure.
    int failingOpens = 0;
    QString openFailure = QStringLiteral("Clipboard is locked by another application");
    // When set, every write fails with this text.
    std::optional<QString> writeFailure;
    int openCount() const { return m_openCount; }

protected:
    void replace(const ClipboardContent& content) override;

private:
    ClipboardContent m_content;
    int m_openCount = 0;
};

} // namespace loomtide
