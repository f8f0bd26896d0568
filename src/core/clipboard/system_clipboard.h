#pragma once

#include "core/clipboard/clipboard_access.h"
#include "core/clipboard/clipboard_message_texts.h"
#include "core/model/clipboard_state.h"
#include "core/util/async.h"
#include "core/util/log.h"
#include "core/util/ui_services.h"

#include <QCoro/QCoroTask>
#include <optional>

namespace loomtide {

// The logger of everything the clipboard code reports.
Logger clipboardLogger();

// The local file path of a file URI, in the platform's own form; none for other schemes and for
// URIs without a path.
std::optional<QString> fileUriToPath(const QString& uri);

// The MIME type under which image data of that format is offered.
QString imageFormatMimeType(ClipboardImageFormat format);

// The state's console form: the field order of its text form, but text and HTML only as their
// lengths and files only as their count, because clipboards carry passwords.
QString clipboardStateLogText(const ClipboardState& state);

// Reading, writing and the user's edit and clear actions on the system clipboard.
class SystemClipboard {
public:
    SystemClipboard(ClipboardAccess& access, UiServices& ui, const ClipboardMessageTexts& texts)
        : m_access(access), m_ui(ui), m_texts(texts)
    {}

    ClipboardAccess& access() { return m_access; }

    // One reading; none when it failed (logged at WARNING).
    std::optional<ClipboardState> readClipboard();

    // One item with the text and the HTML that are given; both absent makes an empty item.
    // Throws Error when the write fails.
    void writeTextAndHtml(const std::optional<QString>& text, const std::optional<QString>& html);
    void writeImageToClipboard(const QByteArray& bytes, ClipboardImageFormat format);

    // Empties the clipboard and reports to the user while context is shown.
    QCoro::Task<> clearClipboard(ScreenRef context);
    // Lets the user type text and puts it on the clipboard; an empty text clears it.
    QCoro::Task<> editClipboardText(ScreenRef context, std::optional<QString> initialText = std::nullopt);

private:
    ClipboardAccess& m_access;
    UiServices& m_ui;
    const ClipboardMessageTexts& m_texts;
};

} // namespace loomtide
