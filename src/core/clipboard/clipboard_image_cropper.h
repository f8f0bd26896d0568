#pragma once

#include "core/model/clipboard_state.h"
#include "core/util/async.h"
#include "core/util/time_source.h"
#include "core/util/ui_services.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

namespace loomtide {

// Puts a cropped image on the clipboard as a bitmap (and on phones refreshes the clipboard state after).
using BmpClipboardWriter = std::function<QCoro::Task<>(QByteArray bmp)>;

// Lets the user crop the clipboard image and puts the result back on the clipboard as a 32-bit BMP.
class ClipboardImageCropper {
public:
    // Hero tag shared by the clipboard card's image preview and the cropper page.
    static inline const QString kHeroTag = QStringLiteral("clipboard_image");
    // How long after the cropper closes the theme's system bars style is applied again.
    static constexpr Millis kRestyleDelay{500};

    ClipboardImageCropper(UiServices& ui, TimeSource& time, BmpClipboardWriter writeBmp);

    // Crops the image of the clipboard state the clipboard tab shows. clipboardTab is the tab's lifetime,
    // context the screen the crop was started from. Nothing happens without an image and its format.
    // A failure while writing the result passes on, after the busy flag is cleared.
    QCoro::Task<> cropClipboardImage(ClipboardState state, ScreenRef clipboardTab, ScreenRef context);

    // Opens the cropper over the whole image; none when cancelled or when context is gone. Bytes that
    // are not an image fail.
    QCoro::Task<std::optional<CroppedImage>> openImageCropper(ScreenRef context, QByteArray source);

private:
    UiServices& m_ui;
    TimeSource& m_time;
    BmpClipboardWriter m_writeBmp;
};

} // namespace loomtide
