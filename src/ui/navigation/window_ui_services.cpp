/*
 * Carries out what other code asks of the window by forwarding to the navigator, snack bar
 * messenger and theme held here, or to callbacks set from outside. The dialog methods build a
 * route, suspend until the navigator returns a result, and turn it into an optional answer. The
 * window and the callbacks are optional and tested before use, so without them a request does
 * nothing or answers false. Home tab selection is kept here and announced by a signal.
 */
#include "ui/navigation/window_ui_services.h"

#include "core/model/favorite_device.h"
#include "ui/dialogs/dialog_routes.h"
#include "ui/pages/cropper/image_cropper_controller.h"

#include <QCoro/QCoroFuture>
#include <QQmlEngine>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace loomtide {

namespace {
// The home page's tabs: clipboard, history, devices, settings, about.
constexpr int kHomeTabCount = 5;
} // namespace

WindowUiServices::WindowUiServices(TimeSource& time, QObject* parent)
    : QObject(parent), m_navigator(nullptr), m_snackBars(time), m_theme(nullptr)
{}

std::optional<ScreenRef> WindowUiServices::navigatorContext()
{
    return m_navigator.context();
}

void WindowUiServices::showErrorSnackBar(const QString& text, std::optional<SnackBarAction> action)
{
    m_snackBars.showErrorSnackBar(text, std::move(action));
}

void WindowUiServices::showInfoSnackBar(const QString& text)
{
    m_snackBars.showInfoSnackBar(text);
}

void WindowUiServices::hideSnackBar()
{
    m_snackBars.hide();
}

void WindowUiServices::popToFirstRoute(bool keepPairingRequest)
{
    m_navigator.popToFirstRoute(keepPairingRequest);
}

QCoro::Task<std::optional<bool>> WindowUiServices::showMessageSheet(const QString& title, const QString& text,
                                                                    const QString& buttonLabel, bool destructive)
{
    // The text arguments are references, which a coroutine does not copy, so they are read before
    // the first suspension. The route lives in the coroutine frame and stays valid until the sheet
    // closes.
    const DialogRoute route = messageSheetRoute(title, text, buttonLabel, destructive);
    const Navigator::Result result = co_await m_navigator.showAppSheet(route.source, route.properties);
    co_return answerAsBool(result);
}

QCoro::Task<std::optional<bool>> WindowUiServices::showConfirmDialog(const QString& title, std::optional<QString> text)
{
    const DialogRoute route = confirmDialogRoute(title, text);
    const Navigator::Result result = co_await m_navigator.showDialog(route.source, route.properties);
    co_return answerAsBool(result);
}

QCoro::Task<std::optional<QString>> WindowUiServices::showTextEditDialog(std::optional<QString> initialText)
{
    const DialogRoute route = textEditDialogRoute(initialText);
    const Navigator::Result result = co_await m_navigator.showDialog(route.source, route.properties);
    co_return answerAsText(result);
}

QCoro::Task<> WindowUiServices::pushPairingRequestPage(const FavoriteDevice& candidate)
{
    if (!m_pairingPage) co_return;
    // A copy: the caller's candidate need not outlive the page.
    auto page = m_pairingPage;
    // The local copy of the callable keeps its captures alive while the page is open, even if the
    // setter replaces the member meanwhile.
    co_await page(candidate);
}

QCoro::Task<> WindowUiServices::showAndFocusWindow()
{
    // A presenter replaces the steps below entirely; they run only when a window is set without
    // one.
    if (m_window && m_present) {
        m_present(*m_window);
    } else if (m_window) {
        // The minimized state is cleared first, otherwise the window could stay minimized. Showing
        // precedes raising and activating, which need a window on screen.
        if (m_window->windowState() & Qt::WindowMinimized) m_window->setWindowState(Qt::WindowNoState);
        m_window->show();
        m_window->raise();
        m_window->requestActivate();
    }
    co_return;
}

QCoro::Task<bool> WindowUiServices::isWindowMinimized()
{
    // The window is held by a QPointer, so a destroyed window reads as null and gives false.
    co_return m_window && (m_window->windowState() & Qt::WindowMinimized);
}

QCoro::Task<bool> WindowUiServices::isWindowVisible()
{
    co_return m_window && m_window->isVisible();
}

QCoro::Task<bool> WindowUiServices::isWindowFocused()
{
    co_return m_window && m_window->isActive();
}

void WindowUiServices::selectHomeTab(int index)
{
    // Out-of-range indexes land on the nearest tab: with five tabs, 7 becomes 4 and -1 becomes 0.
    const int tab = std::clamp(index, 0, kHomeTabCount - 1);
    // Choosing the current tab again emits nothing, so bindings update only on a real change.
    if (tab == m_homeTab) return;
    m_homeTab = tab;
    emit homeTabChanged();
}

void WindowUiServices::markClipboardBusy()
{
    if (m_clipboardBusy) m_clipboardBusy(true);
}

void WindowUiServices::clearClipboardBusy()
{
    if (m_clipboardBusy) m_clipboardBusy(false);
}

ThemeBrightness WindowUiServices::themeBrightness()
{
    return m_theme.brightness();
}

QCoro::Task<> WindowUiServices::applySystemBarsStyle(ThemeBrightness brightness)
{
    if (m_frame) m_frame(brightness);
    co_return;
}

QCoro::Task<std::optional<CroppedImage>> WindowUiServices::pushImageCropper(const ImageCropRequest& request)
{
    QPointer<WindowUiServices> self(this);
    // The request is a reference and is needed again after the decode, so the frame keeps its own
    // copy.
    const ImageCropRequest asked = request;
    // Large images take a while to decode: off the event loop.
    std::optional<CropperImage> image = co_await QtConcurrent::run(&ImageCropperController::prepare, asked.image);
    // The object may be destroyed during the decode, so self must be tested before any member is
    // read.
    if (!self || !image || !m_navigator.context()) co_return std::nullopt;

    // The page adopts the controller, so it lives as long as the page is drawn; the answer is read
    // from a holder of its own, which outlives both.
    QPointer<ImageCropperController> controller = new ImageCropperController(std::move(*image), asked);
    // The controller has no parent yet; without this the QML engine could take ownership and
    // garbage-collect it.
    QQmlEngine::setObjectOwnership(controller.data(), QQmlEngine::CppOwnership);
    // Fetched before the push, because the controller may be gone once the page has closed.
    const auto answer = controller->answer();
    QVariantMap properties{{QStringLiteral("controller"), QVariant::fromValue(controller.data())}};
    const Navigator::Result result =
        co_await m_navigator.pushPage(Destination::imageCropperPage, std::move(properties), PageTransition::fade);
    // A page that never loaded did not take it.
    if (controller && !controller->parent()) delete controller.data();
    // A page closed without an answer counts as false, the same as a refusal.
    if (!answerAsBool(result).value_or(false)) co_return std::nullopt;
    co_return *answer;
}

} // namespace loomtide
