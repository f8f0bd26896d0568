#pragma once

#include "core/util/ui_services.h"

#include <QStringList>
#include <deque>
#include <vector>

namespace loomtide {

// Records every call and answers dialogs, sheets and pages from a script; used by the tests and
// by the headless node.
class RecordingUiServices : public UiServices {
public:
    struct Call {
        QString name;
        QStringList args;
        bool operator==(const Call&) const = default;
    };

    // Script. An empty queue answers "dismissed" (none).
    std::deque<std::optional<bool>> messageSheetAnswers;
    std::deque<std::optional<bool>> confirmAnswers;
    std::deque<std::optional<QString>> textEditAnswers;
    std::deque<std::optional<CroppedImage>> cropperAnswers;
    // Runs when a pairing request page is pushed; the page completes when it returns.
    std::function<QCoro::Task<>(const FavoriteDevice&)> pairingPageHandler;
    // The navigator context stops being shown after this many further calls (negative: never).
    int unmountAfterCalls = -1;
    bool hasNavigator = true;
    bool windowMinimized = false;
    bool windowVisible = true;
    bool windowFocused = true;
    ThemeBrightness brightness = ThemeBrightness::light;

    const std::vector<Call>& calls() const { return m_calls; }
    std::vector<Call> callsNamed(const QString& name) const;
    void clearCalls() { m_calls.clear(); }
    // Makes the current navigator context stop being shown at once.
    void unmount();

    std::optional<ScreenRef> navigatorContext() override;
    void showErrorSnackBar(const QString& text, std::optional<SnackBarAction> action = std::nullopt) override;
    void showInfoSnackBar(const QString& text) override;
    void hideSnackBar() override;
    void popToFirstRoute(bool keepPairingRequest = false) override;
    QCoro::Task<std::optional<bool>> showMessageSheet(const QString& title, const QString& text,
                                                      const QString& buttonLabel, bool destructive) override;
    QCoro::Task<std::optional<bool>> showConfirmDialog(const QString& title,
                                                       std::optional<QString> text = std::nullopt) override;
    QCoro::Task<std::optional<QString>> showTextEditDialog(std::optional<QString> initialText) override;
    QCoro::Task<> pushPairingRequestPage(const FavoriteDevice& candidate) override;
    QCoro::Task<> showAndFocusWindow() override;
    QCoro::Task<bool> isWindowMinimized() override;
    QCoro::Task<bool> isWindowVisible() override;
    QCoro::Task<bool> isWindowFocused() override;
    void selectHomeTab(int index) override;
    void markClipboardBusy() override;
    void clearClipboardBusy() override;
    ThemeBrightness themeBrightness() override { return brightness; }
    QCoro::Task<> applySystemBarsStyle(ThemeBrightness brightness) override;
    QCoro::Task<std::optional<CroppedImage>> pushImageCropper(const ImageCropRequest& request) override;

    // The action of the last error snack bar that carried one.
    std::optional<SnackBarAction> lastErrorAction;
    // The request of the last image cropper pushed.
    std::optional<ImageCropRequest> lastCropRequest;

private:
    void record(const QString& name, QStringList args = {});

    std::vector<Call> m_calls;
    Lifetime m_navigator;
};

} // namespace loomtide
