#pragma once

#include "core/util/ui_services.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>

class QWindow;

namespace loomtide {

// The window's side of UiServices until the full interface arrives: snack bars are shown by the
// placeholder home page, the window is shown and focused for real, and dialogs, sheets and pages
// that only the full interface has answer "dismissed".
class ShellUiServices : public QObject, public UiServices {
    Q_OBJECT
    Q_PROPERTY(QString snackText READ snackText NOTIFY snackChanged)
    Q_PROPERTY(bool snackIsError READ snackIsError NOTIFY snackChanged)
public:
    explicit ShellUiServices(QObject* parent = nullptr);

    void setWindow(QWindow* window);
    // The theme's brightness (the stored theme mode, the platform's when it follows the system) and
    // what makes the window frame follow it; both come from the desktop side.
    void setThemeBrightnessSource(std::function<ThemeBrightness()> source) { m_brightness = std::move(source); }
    void setFrameBrightnessSetter(std::function<void(ThemeBrightness)> setter) { m_frame = std::move(setter); }
    // The navigator context lives from the first frame of the home page until the window goes away.
    void setHomeShown(bool shown);

    QString snackText() const { return m_snackText; }
    bool snackIsError() const { return m_snackIsError; }
    Q_INVOKABLE void dismissSnack() { hideSnackBar(); }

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
    void snackChanged();

private:
    void showSnack(const QString& text, bool error, int millis);

    QPointer<QWindow> m_window;
    std::optional<Lifetime> m_home;
    QString m_snackText;
    bool m_snackIsError = false;
    QTimer m_snackTimer;
    std::function<ThemeBrightness()> m_brightness;
    std::function<void(ThemeBrightness)> m_frame;
};

}  // namespace loomtide
