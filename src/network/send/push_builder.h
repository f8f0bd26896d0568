#pragma once

#include "core/model/clipboard_state.h"
#include "core/model/sending_file.h"
#include "core/util/ordered_map.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace loomtide {

// Parts up to this many characters travel inside the paste request.
inline constexpr qsizetype kInlineLimit = 1024;
// A long text keeps this many UTF-16 units in the history.
inline constexpr qsizetype kHistoryTextLength = 512;

// Why a clipboard makes no push.
enum class PushRefusal { filesNotSupported, clipboardEmpty };

// A part that travels as a file: written to the history folder under a free variant of name, and
// uploaded from bytes.
struct PushFile {
    enum class Role { text, html, image };
    Role role = Role::text;
    QString partId;
    QString name;
    QByteArray bytes;
    bool operator==(const PushFile&) const = default;
};

// What a clipboard becomes on the wire and in the history, before anything is written or sent.
struct PushPlan {
    std::optional<PushRefusal> refusal;
    // Every part in announcement order, status queue, no path yet.
    OrderedMap<QString, SendingFile> parts;
    std::vector<PushFile> files;
    std::optional<QString> textId;
    std::optional<QString> htmlId;
    std::optional<QString> imageId;
    // The history entry's text and its inline HTML.
    std::optional<QString> historyText;
    std::optional<QString> historyHtml;
    bool operator==(const PushPlan&) const = default;
};

struct PushOptions {
    bool preserveFormatting = false;
    // The send time: part timestamps and file names.
    QDateTime now;
    // A new part id.
    std::function<QString()> newId;
};

// The parts of a push of clipboard, whose image is already in its final format (sendableImage):
// the image alone when there is one, else the text with its HTML while formatting is preserved.
PushPlan buildPush(const ClipboardState& clipboard, const PushOptions& options);

// The clipboard with its image as it is sent: png re-encoded (jpeg when that works), bmp converted
// (png or jpeg); other formats unchanged. The conversions run off the event loop. Throws Error for
// an image without a format.
QCoro::Task<ClipboardState> sendableImage(ClipboardState clipboard);

// The first kHistoryTextLength UTF-16 units, never ending between the halves of a surrogate pair.
QString historyTextOf(const QString& text);

} // namespace loomtide
