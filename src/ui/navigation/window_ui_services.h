#pragma once

#include "core/util/time_source.h"
#include "core/util/ui_services.h"
#include "ui/navigation/navigator.h"
#include "ui/navigation/snack_bar_messenger.h"
#include "ui/theme/app_theme.h"

#include <QObject>
#include <QPointer>
#include <QWindow>
#include <functional>

namespace loomtide {

// What the core and the network layers ask of the window, done by the window's navigator, snack
// bars and theme. The image cropper still answers "dismissed" until the window has it.
class WindowUiServices : public QObject, public UiServices {
    Q_OBJECT
    Q_PROPERTY(int homeTab READ homeTab NOTIFY homeTabChanged)
public:
    explicit WindowUiServices(TimeSource& time = systemTime(), QObject* parent = nullptr);

    Navigator& navigator() { return m_navigator; }
    SnackBarMessenger& snackBars() { return m_snackBars; }
    AppTheme& theme() { return m_theme; }

    void setWindow(QWindow* window) { m_window = window; }
    QWindow* window() const { return m_window; }
    // Makes the window frame follow a brightness (the desktop's side).
    void setFrameBrightnessSetter(std::function<void(ThemeBrightness)> setter) { m_frame = std::move(setter); }
    // Brings the window back (the desktop's side); without one the window is shown and raised here.
    void setWindowPresenter(std::function<void(QWindow&)> presenter) { m_present = std::move(presenter); }
    // Shows a peer's pairing request page until it closes (the window's pairing screens); without
    // one the request is not shown.
    void setPairingRequestPage(std::function<QCoro::Task<>(FavoriteDevice)> page) { m_pairingPage = std::move(page); }
    // Marks the clipboard tab busy while a cropped image is written (the tab keeps the flag);
    // without one nothing is marked.
    void setClipboardBusyMarker(std::function<void(bool)> marker) { m_clipboardBusy = std::move(marker); }

    int homeTab() const { return m_homeTab; }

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
    ThemeBrightness themeBrightness() override;
    QCoro::Task<> applySystemBarsStyle(ThemeBrightness brightness) override;
    QCoro::Task<std::optional<CroppedImage>> pushImageCropper(const ImageCropRequest& request) override;

signals:
    void homeTabChanged();

private:
    Navigator m_navigator;
    SnackBarMessenger m_snackBars;
    AppTheme m_theme;
    QPointer<QWindow> m_window;
    std::function<void(ThemeBrightness)> m_frame;
    std::function<void(QWindow&)> m_present;
    std::function<QCoro::Task<>(FavoriteDevice)> m_pairingPage;
    int m_homeTab = 0;
    std::function<void(bool)> m_clipboardBusy;
};

} // namespace loomtide
