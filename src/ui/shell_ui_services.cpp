/*
 * Keeps the state behind the window's snack bar, home screen and brightness, and acts on the
 * window itself. Error and info messages both pass through showSnack, which stores the text and
 * starts one shared timer; the timer and dismissSnack both end in hideSnackBar. setWindow,
 * setHomeShown and the two brightness callbacks supply what the queries rely on, and without them
 * those queries fall back to false, no context or the palette.
 */
#include "ui/shell_ui_services.h"

#include <QGuiApplication>
#include <QPalette>
#include <QWindow>

namespace loomtide {

namespace {
// Snack-bar durations of the interface: errors stay longer.
constexpr int kErrorSnackMillis = 10'000;
constexpr int kInfoSnackMillis = 4'000;
}  // namespace

ShellUiServices::ShellUiServices(QObject* parent) : QObject(parent)
{
    // One timer serves every snack bar, so at most one hide is pending.
    m_snackTimer.setSingleShot(true);
    connect(&m_snackTimer, &QTimer::timeout, this, [this] { hideSnackBar(); });
}

void ShellUiServices::setWindow(QWindow* window) { m_window = window; }

void ShellUiServices::setHomeShown(bool shown)
{
    // A repeated true keeps the existing Lifetime; emplacing again would destroy the one that
    // earlier refs came from.
    if (shown && !m_home) m_home.emplace();
    if (!shown) m_home.reset();
}

std::optional<ScreenRef> ShellUiServices::navigatorContext()
{
    if (!m_home) return std::nullopt;
    return m_home->ref();
}

void ShellUiServices::showSnack(const QString& text, bool error, int millis)
{
    m_snackText = text;
    m_snackIsError = error;
    // Starting a running timer restarts it, so a new message gets its full time: an info text
    // replacing an error after 3 s hides 4 s later, not when the error's 10 s end.
    m_snackTimer.start(millis);
    emit snackChanged();
}

void ShellUiServices::showErrorSnackBar(const QString& text, std::optional<SnackBarAction>)
{
    showSnack(text, true, kErrorSnackMillis);
}

void ShellUiServices::showInfoSnackBar(const QString& text) { showSnack(text, false, kInfoSnackMillis); }

void ShellUiServices::hideSnackBar()
{
    m_snackTimer.stop();
    // With nothing shown no signal goes out, so hiding twice is harmless.
    if (m_snackText.isEmpty()) return;
    m_snackText.clear();
    emit snackChanged();
}

void ShellUiServices::popToFirstRoute(bool) {}

QCoro::Task<std::optional<bool>> ShellUiServices::showMessageSheet(const QString&, const QString&, const QString&, bool)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<bool>> ShellUiServices::showConfirmDialog(const QString&, std::optional<QString>)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ShellUiServices::showTextEditDialog(std::optional<QString>)
{
    co_return std::nullopt;
}

QCoro::Task<> ShellUiServices::pushPairingRequestPage(const FavoriteDevice&) { co_return; }

QCoro::Task<> ShellUiServices::showAndFocusWindow()
{
    if (m_window) {
        // Only a minimised window has its state reset; a maximised one stays maximised.
        if (m_window->windowState() & Qt::WindowMinimized) m_window->setWindowState(Qt::WindowNoState);
        m_window->show();
        m_window->raise();
        m_window->requestActivate();
    }
    co_return;
}

QCoro::Task<bool> ShellUiServices::isWindowMinimized()
{
    // The QPointer turns null when the window is destroyed, and the answer is then false.
    co_return m_window && (m_window->windowState() & Qt::WindowMinimized);
}

QCoro::Task<bool> ShellUiServices::isWindowVisible() { co_return m_window && m_window->isVisible(); }

QCoro::Task<bool> ShellUiServices::isWindowFocused() { co_return m_window && m_window->isActive(); }

void ShellUiServices::selectHomeTab(int) {}
void ShellUiServices::markClipboardBusy() {}
void ShellUiServices::clearClipboardBusy() {}

ThemeBrightness ShellUiServices::themeBrightness()
{
    // The injected source wins. Otherwise lightness, from 0 to 255, is split at 128: a window
    // colour of #202020 has 32 and counts as dark.
    if (m_brightness) return m_brightness();
    // Qt 6.4 has no colour-scheme query: a dark window colour means a dark platform theme.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128 ? ThemeBrightness::dark
                                                                                : ThemeBrightness::light;
}

QCoro::Task<> ShellUiServices::applySystemBarsStyle(ThemeBrightness brightness)
{
    if (m_frame) m_frame(brightness);
    co_return;
}

QCoro::Task<std::optional<CroppedImage>> ShellUiServices::pushImageCropper(const ImageCropRequest&)
{
    co_return std::nullopt;
}

}  // namespace loomtide
