/*
 * Keeps clipboard contents in a member and gives each reader its own copy, so a later change does
 * not reach a reader already open. Writes go through replace() to setContent(), which stores the
 * contents before it emits changed().
 */
#include "core/clipboard/memory_clipboard_access.h"

#include "core/util/error.h"

namespace loomtide {

namespace {
class MemoryClipboardReader final : public ClipboardReader {
public:
    explicit MemoryClipboardReader(ClipboardContent content) : m_content(std::move(content)) {}
    bool hasFormat(const QString& mimeType) const override
    {
        for (const auto& entry : m_content.formats)
            if (entry.first == mimeType) return true;
        return false;
    }
    QByteArray data(const QString& mimeType) const override
    {
        for (const auto& entry : m_content.formats)
            if (entry.first == mimeType) return entry.second.bytes();
        // An absent type gives an empty array, as does an entry without bytes; hasFormat() tells
        // them apart.
        return {};
    }
    QString text(const QString& mimeType) const override
    {
        for (const auto& entry : m_content.formats)
            if (entry.first == mimeType) return entry.second.text();
        return {};
    }

private:
    ClipboardContent m_content;
};
} // namespace

std::unique_ptr<ClipboardReader> MemoryClipboardAccess::open()
{
    // Counted before the failure check, so opens that throw are included.
    ++m_openCount;
    if (failingOpens > 0) {
        --failingOpens;
        throw Error(openFailure);
    }
    return std::make_unique<MemoryClipboardReader>(m_content);
}

void MemoryClipboardAccess::replace(const ClipboardContent& content)
{
    // Throwing first leaves the old contents in place and emits nothing.
    if (writeFailure) throw Error(*writeFailure);
    setContent(content);
}

void MemoryClipboardAccess::setContent(ClipboardContent content)
{
    m_content = std::move(content);
    emit changed();
}

} // namespace loomtide
