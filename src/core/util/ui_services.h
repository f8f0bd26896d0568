#pragma once

#include "core/util/async.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

namespace loomtide {

struct FavoriteDevice;

// A button on an error snack bar.
struct SnackBarAction {
    QString label;
    std::function<void()> onPressed;
};

enum class ThemeBrightness { light, dark };

// The image cropper's starting data: the image, what is selected (the whole image to begin with),
// rotation and mirroring. Crops are axis-aligned rectangles only; the page shares heroTag with the
// preview it was opened from and takes its labels from the cropper texts.
struct ImageCropRequest {
    QByteArray image;
    QSize imageSize;
    QRect selection;
    int rotationDegrees = 0;
    bool mirrored = false;
    QString heroTag;
    bool operator==(const ImageCropRequest&) const = default;
};

// The cropped image: its size and its pixels as straight (not premultiplied) RGBA, 8 bits per channel,
// rows top to bottom without padding; no pixels when the rendering engine could not export them.
struct CroppedImage {
    QSize size;
    std::optional<QByteArray> rgba;
    bool operator==(const CroppedImage&) const = default;
};

// What the core and network layers ask of the user interface. The real implementation lives with
// the views; the headless node and the tests use RecordingUiServices.
class UiServices {
public:
    virtual ~UiServices() = default;

    // The navigator's context: present once the root view is built. Callers take it at the start of
    // an operation and show anything only while it is still shown.
    virtual std::optional<ScreenRef> navigatorContext() = 0;

    // 10 s, error colours; a close button unless an action is given. Dismisses the one on screen.
    virtual void showErrorSnackBar(const QString& text, std::optional<SnackBarAction> action = std::nullopt) = 0;
    // 4 s, default colours. Dismisses the one on screen.
    virtual void showInfoSnackBar(const QString& text) = 0;
    virtual void hideSnackBar() = 0;

    // Closes every page, sheet and dialog above the first route; a pending pairing request page
    // stays when keepPairingRequest is set.
    virtual void popToFirstRoute(bool keepPairingRequest = false) = 0;

    // A titled sheet with a text and one full-width button; true when closed by the button,
    // none when dismissed.
    virtual QCoro::Task<std::optional<bool>> showMessageSheet(const QString& title, const QString& text,
                                                              const QString& buttonLabel, bool destructive) = 0;
    // Cancel (false) and OK (true); none when dismissed.
    virtual QCoro::Task<std::optional<bool>> showConfirmDialog(const QString& title,
                                                               std::optional<QString> text = std::nullopt) = 0;
    // The confirmed text (possibly empty), or none when dismissed.
    virtual QCoro::Task<std::optional<QString>> showTextEditDialog(std::optional<QString> initialText) = 0;
    // The approver's page of an incoming pairing request; completes when the page is closed.
    // The page itself answers the pairing (approve, decline, back).
    virtual QCoro::Task<> pushPairingRequestPage(const FavoriteDevice& candidate) = 0;

    virtual QCoro::Task<> showAndFocusWindow() = 0;
    virtual QCoro::Task<bool> isWindowMinimized() = 0;
    virtual QCoro::Task<bool> isWindowVisible() = 0;
    virtual QCoro::Task<bool> isWindowFocused() = 0;

    // HomePageState.selectTab: 0 clipboard, 1 history, 2 devices, 3 settings, 4 about.
    virtual void selectHomeTab(int index) = 0;
    // ClipboardTabState's busy flag while a crop result is written to the clipboard.
    virtual void markClipboardBusy() = 0;
    virtual void clearClipboardBusy() = 0;

    // The brightness of the current theme.
    virtual ThemeBrightness themeBrightness() = 0;
    // Phones: system bar colours; desktop: the main window's brightness.
    virtual QCoro::Task<> applySystemBarsStyle(ThemeBrightness brightness) = 0;
    // Pushes the full-screen image cropper; none when the user cancels.
    virtual QCoro::Task<std::optional<CroppedImage>> pushImageCropper(const ImageCropRequest& request) = 0;
};

} // namespace loomtide
