/*
 * Holds the home page's state and announces each change by signal, after the new value is stored,
 * so that a handler reads the new state. The tab and the history selection mode decide the
 * floating button, the window width decides between compact and wide, and the server's state
 * decides whether it counts as down. Longer operations run as coroutines that check the page's
 * lifetime before they report, and dispose ends that lifetime.
 */
#include "ui/pages/home/home_page_controller.h"

#include "core/util/error.h"
#include "core/util/log.h"
#include "core/util/ui_services.h"
#include "i18n/locale_settings.h"
#include "network/discovery/discovery_controller.h"
#include "network/server/server_notifier.h"

#include <QMetaEnum>
#include <QTimer>

namespace loomtide {

namespace {

const Logger& homeLog()
{
    static const Logger log = Logger::get(QStringLiteral("HomePage"));
    return log;
}

// The upper bound is exclusive: 5 is the server destination, not a tab, and runDestination handles
// it before asking here.
bool validTab(int index)
{
    return index >= HomeTabs::Clipboard && index < HomeTabs::kCount;
}

} // namespace

QString homeTabName(int tab)
{
    // This check also protects the lines below, which need a key that exists and a name with a
    // first character.
    if (!validTab(tab)) return {};
    const char* key = QMetaEnum::fromType<HomeTabs::Tab>().valueToKey(tab);
    QString name = QString::fromLatin1(key);
    // Tab 1 has the key "History" and so becomes "HomeTab.history".
    name[0] = name[0].toLower();
    return QStringLiteral("HomeTab.") + name;
}

QString homeTabLabel(int tab)
{
    TextCatalog& texts = catalog();
    switch (tab) {
    case HomeTabs::Clipboard:
        return texts.home()->clipboard();
    case HomeTabs::History:
        return texts.history()->title();
    case HomeTabs::Devices:
        return texts.devices()->title();
    case HomeTabs::Settings:
        return texts.settings()->title();
    case HomeTabs::About:
        return texts.about()->title();
    default:
        return {};
    }
}

Icon homeTabIcon(int tab, bool selected)
{
    switch (tab) {
    case HomeTabs::Clipboard:
        return selected ? Icon::ClipboardText : Icon::ClipboardTextOutline;
    case HomeTabs::History:
        return Icon::MdiHistory;
    case HomeTabs::Devices:
        return Icon::Devices;
    case HomeTabs::Settings:
        return selected ? Icon::Cog : Icon::CogOutline;
    case HomeTabs::About:
        return selected ? Icon::Information : Icon::InformationOutline;
    default:
        return Icon::NoIcon;
    }
}

QString appIconForPixelRatio(double devicePixelRatio)
{
    // A ratio of 1.5 needs 384 pixels and gets the 512 image; 2.0 needs exactly 512 and still gets
    // it. The 1024 image serves everything above, even ratios over 4.
    const double pixels = devicePixelRatio * 256.0;
    if (pixels <= 256.0) return QStringLiteral(":/assets/img/app_icon-256.png");
    if (pixels <= 512.0) return QStringLiteral(":/assets/img/app_icon-512.png");
    return QStringLiteral(":/assets/img/app_icon-1024.png");
}

HomePageController::HomePageController(UiServices& ui, ServerNotifier& server, DiscoveryController& discovery,
                                       Services services, QObject* parent)
    : QObject(parent), m_ui(ui), m_server(server), m_discovery(discovery), m_services(std::move(services))
{
    connect(&m_server, &StateNotifierBase::changed, this, [this] { emit serverStateChanged(); });
    // The tab labels and the floating button's tool tip come from the catalogue.
    connect(&LocaleSettings::instance(), &LocaleSettings::catalogChanged, this, [this] {
        // The tab itself stays the same; tabTitle and tabLabels notify through this signal, so
        // their bindings read the new texts.
        emit tabChanged();
        emit fabChanged();
    });
}

HomePageController::~HomePageController() = default;

void HomePageController::setWindowWidth(double width)
{
    if (width == m_windowWidth) return;
    // compact() is computed from m_windowWidth, so the old answer has to be taken before the width
    // is overwritten.
    const bool wasCompact = compact();
    m_windowWidth = width;
    emit windowWidthChanged();
    if (wasCompact != compact()) emit compactChanged();
    settleCompactTab();
}

QStringList HomePageController::tabLabels() const
{
    QStringList labels;
    for (int tab = 0; tab < HomeTabs::kCount; ++tab)
        labels << homeTabLabel(tab);
    return labels;
}

bool HomePageController::serverDown() const
{
    // Until setInitialised is called, an empty server state is not reported as down.
    return m_initialised && !m_server.state().has_value();
}

bool HomePageController::fabVisible() const
{
    switch (m_tab) {
    case HomeTabs::Clipboard:
    case HomeTabs::Devices:
        return true;
    case HomeTabs::History:
        return !m_historySelectionMode;
    default:
        return false;
    }
}

Icon HomePageController::fabIcon() const
{
    // The switch alone would still give the history tab an icon during selection mode; this check
    // removes it along with the button.
    if (!fabVisible()) return Icon::NoIcon;
    switch (m_tab) {
    case HomeTabs::Clipboard:
        return Icon::Tune;
    case HomeTabs::History:
        return Icon::ClearHistory;
    case HomeTabs::Devices:
        return Icon::Add;
    default:
        return Icon::NoIcon;
    }
}

QString HomePageController::fabToolTip() const
{
    if (!fabVisible()) return {};
    switch (m_tab) {
    case HomeTabs::Clipboard:
        return catalog().home()->options();
    case HomeTabs::History:
        return catalog().history()->clear();
    case HomeTabs::Devices:
        return catalog().devices()->addTooltip();
    default:
        return {};
    }
}

void HomePageController::setInitialised()
{
    // Initialisation goes one way and is signalled once. serverDown depends on it, hence the
    // shared signal.
    if (m_initialised || !m_lifetime.isAlive()) return;
    m_initialised = true;
    emit serverStateChanged();
}

void HomePageController::setHistorySelectionMode(bool on)
{
    if (!m_lifetime.isAlive() || on == m_historySelectionMode) return;
    m_historySelectionMode = on;
    emit historySelectionModeChanged();
    // On the history tab this mode hides or shows the button, so its icon and tool tip change too.
    emit fabChanged();
}

void HomePageController::dispose()
{
    // From here on selectTab, setHistorySelectionMode and setInitialised return at once, and
    // running coroutines find the page gone at their next check.
    m_lifetime.end();
}

void HomePageController::selectTab(int index)
{
    if (!validTab(index) || !m_lifetime.isAlive()) return;
    if (index == m_tab) return;
    m_tab = index;
    emit tabChanged();
    emit fabChanged();
    // In the compact layout settings or about is first selected and announced, then replaced by
    // the clipboard in a later turn of the event loop.
    settleCompactTab();
}

void HomePageController::settleCompactTab()
{
    // Settings (3) and About (4) are the last tabs, so one comparison covers both. The flag keeps
    // several width changes in a row from queuing more than one timer.
    if (!compact() || m_tab < HomeTabs::Settings || m_settleQueued) return;
    m_settleQueued = true;
    // After the frame that showed the compact layout, as the layout's own build would.
    QTimer::singleShot(0, this, [this] {
        m_settleQueued = false;
        // Both conditions are tested again because the window may have widened or the tab changed
        // since the timer was set; the selection then stays.
        if (compact() && m_tab >= HomeTabs::Settings) selectTab(HomeTabs::Clipboard);
    });
}

void HomePageController::destinationSelected(int index, bool fromDrawer)
{
    startDetached(runDestination(index, fromDrawer), QStringLiteral("Home destination"), homeLog());
}

QCoro::Task<> HomePageController::runDestination(int index, bool fromDrawer)
{
    // This must come before validTab, which would reject the server destination. Negative indexes
    // pass on to that check and are ignored.
    if (index >= HomeTabs::kCount) {
        co_await runServerErrorSheet();
        co_return;
    }
    if (!validTab(index)) co_return;
    // Index 3 from the wide panel selects the settings tab; from the drawer it opens the
    // standalone page, since the compact layout would not keep that tab.
    if (!fromDrawer || index <= HomeTabs::Devices) {
        selectTab(index);
        co_return;
    }
    co_await pushStandalone(index == HomeTabs::Settings ? StandalonePage::settings : StandalonePage::about);
}

void HomePageController::openSettings()
{
    startDetached(pushStandalone(StandalonePage::settings), QStringLiteral("Settings page"), homeLog());
}

QCoro::Task<> HomePageController::pushStandalone(StandalonePage page)
{
    const ScreenRef alive = m_lifetime.ref();
    QUrl icon;
    if (page == StandalonePage::about) {
        // Without a ratio callback, 1.0 leads to the 256 pixel image.
        const double ratio = m_services.devicePixelRatio ? m_services.devicePixelRatio() : 1.0;
        const QString path = appIconForPixelRatio(ratio);
        // An icon that does not load still lets the page open.
        if (m_services.preloadImage) {
            try {
                co_await m_services.preloadImage(path);
            } catch (const std::exception& e) {
                homeLog().warning(QStringLiteral("The app icon did not load: ") + errorText(e));
            }
        }
        // The page may have ended while the image was loading; nothing is pushed then.
        if (!alive.isShown()) co_return;
        // The path starts with ":/", so the prefix turns it into a "qrc:/" URL, while the
        // preloader gets the plain resource path.
        icon = QUrl(QStringLiteral("qrc") + path);
    }
    if (!m_services.pushPage) co_return;
    co_await m_services.pushPage(page, icon);
}

void HomePageController::showServerErrorSheet()
{
    startDetached(runServerErrorSheet(), QStringLiteral("Server restart"), homeLog());
}

QCoro::Task<> HomePageController::runServerErrorSheet()
{
    const ScreenRef alive = m_lifetime.ref();
    TextCatalog& texts = catalog();
    const std::optional<bool> answer = co_await m_ui.showMessageSheet(
        texts.serverError()->title(), texts.serverError()->explanation(), texts.serverError()->restart(), true);
    // Only an explicit true restarts the server; false and an empty answer both stop here.
    if (answer != std::optional<bool>(true)) co_return;
    std::optional<QString> failure;
    try {
        co_await m_server.restart();
        if (alive.isShown()) m_ui.showInfoSnackBar(catalog().notifications()->serverRestarted());
        // The scan follows a successful restart even if the page has ended meanwhile. If it
        // throws, the error snack bar comes after the success message already shown.
        co_await m_discovery.quickScan();
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (failure && alive.isShown()) m_ui.showErrorSnackBar(*failure);
}

void HomePageController::dragEntered()
{
    if (m_dragging) return;
    m_dragging = true;
    emit draggingChanged();
}

void HomePageController::dragLeft()
{
    if (!m_dragging) return;
    m_dragging = false;
    emit draggingChanged();
}

void HomePageController::filesDropped(int count)
{
    // A drop also ends the drag, so the dragging state is cleared here, even after dispose; only
    // the message needs a living page.
    dragLeft();
    Q_UNUSED(count);
    if (m_lifetime.isAlive()) m_ui.showErrorSnackBar(catalog().errors()->filesNotSupported());
}

void HomePageController::fabPressed()
{
    // The signal carries the tab, so a listener such as the history wiring can ignore presses
    // meant for other tabs.
    if (fabVisible()) emit fabTriggered(m_tab);
}

} // namespace loomtide
