/*
 * Turns the stored settings into what the settings page shows, and the page's taps into stored
 * settings, dialogs and server restarts. Getters read the settings' current state, and
 * settingsChanged makes the page read them again, also when only the text catalogue changed. A tap
 * starts a detached coroutine that writes a setting or waits for a dialog's answer. The model can
 * be destroyed during such a wait, so a coroutine that uses it afterwards takes a lifetime
 * reference first and tests it after the wait.
 */
#include "settings_page_model.h"

#include "color_dialog_model.h"
#include "language_dialog_model.h"
#include "network_settings_dialog_model.h"

#include "core/clipboard/clipboard_history_notifier.h"
#include "core/model/theme_mode.h"
#include "core/store/app_settings_notifier.h"
#include "core/util/error.h"
#include "core/util/platform.h"
#include "core/util/time_source.h"
#include "core/util/ui_services.h"
#include "i18n/locale_settings.h"
#include "i18n/text_catalog.h"
#include "network/server/server_notifier.h"
#include "ui/dialogs/dialog_routes.h"
#include "ui/kit/url_opener.h"
#include "ui/navigation/destinations.h"

namespace loomtide {

namespace {

// The history keeps between 10 and 1000 entries.
constexpr qlonglong kMinHistoryDepth = 10;
constexpr qlonglong kMaxHistoryDepth = 1000;
// The window frame follows a new theme mode once the theme has changed.
constexpr Millis kFrameFollowDelay{500};
// Said in English whatever the interface language.
const QString kAutostartFailed = QStringLiteral("Failed to edit autostart");

} // namespace

// The tile's numbers are button positions, so modes are mapped by name and not cast. The final
// return serves system, which leaves the switch by break.
ThemeTileMode themeTileMode(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::light:
        return ThemeTileMode::light;
    case ThemeMode::dark:
        return ThemeTileMode::dark;
    case ThemeMode::system:
        break;
    }
    return ThemeTileMode::system;
}

// Must stay the inverse of themeTileMode(): the page gets its index from one and selectThemeMode()
// turns an index back with the other.
ThemeMode themeModeOfTile(ThemeTileMode mode)
{
    switch (mode) {
    case ThemeTileMode::light:
        return ThemeMode::light;
    case ThemeTileMode::dark:
        return ThemeMode::dark;
    case ThemeTileMode::system:
        break;
    }
    return ThemeMode::system;
}

ThemeMode nextThemeMode(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::light:
        return ThemeMode::system;
    case ThemeMode::system:
        return ThemeMode::dark;
    case ThemeMode::dark:
        break;
    }
    return ThemeMode::light;
}

// The platform's colours can be present with an invalid primary, which then falls through to the
// default.
QColor effectiveAccent(const std::optional<QColor>& chosen, const std::optional<SystemColors>& system)
{
    if (chosen) return *chosen;
    if (system && system->primary.isValid()) return system->primary;
    return QColor::fromRgba(kDefaultAccentArgb);
}

// Tells how the colour was chosen, not which one is shown: with nothing chosen and no platform
// colours the page shows the default colour, yet the scheme is "dynamic". The comparison includes
// alpha, so the default colour made half transparent is "custom".
QString accentScheme(const std::optional<QColor>& chosen)
{
    if (!chosen) return QStringLiteral("dynamic");
    if (chosen->rgba() == kDefaultAccentArgb) return QStringLiteral("default");
    return QStringLiteral("custom");
}

std::optional<int> parseHistoryDepth(const QString& text)
{
    if (text.isEmpty()) return std::nullopt;
    bool ok = false;
    // Clamped as 64 bits before the cast, so the int cannot overflow: "5" gives 10, "250" stays
    // 250, "5000000000" gives 1000. Digits beyond 64 bits fail to parse, as letters do, and give
    // none.
    const qlonglong value = text.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return static_cast<int>(std::clamp(value, kMinHistoryDepth, kMaxHistoryDepth));
}

SettingsPageModel::SettingsPageModel(Dependencies dependencies, Services services, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies)), m_services(std::move(services))
{
    connect(&m_deps.settings, &StateNotifierBase::changed, this, &SettingsPageModel::settingsChanged);
    connect(&m_deps.locale, &LocaleSettings::catalogChanged, this, &SettingsPageModel::settingsChanged);
    if (m_deps.history) connect(m_deps.history, &StateNotifierBase::changed, this, &SettingsPageModel::historyChanged);
}

SettingsPageModel::~SettingsPageModel() = default;

ColorDialogModel* SettingsPageModel::colorDialog() const
{
    return m_colorDialog.data();
}

bool SettingsPageModel::preserveFormatting() const
{
    return m_deps.settings.state().preserveFormatting;
}
bool SettingsPageModel::saveHistory() const
{
    return m_deps.settings.state().saveHistory;
}
QString SettingsPageModel::historyDepth() const
{
    return QString::number(m_deps.settings.state().historyDepth);
}
bool SettingsPageModel::historyEmpty() const
{
    return !m_deps.history || m_deps.history->state().empty();
}
QString SettingsPageModel::deviceName() const
{
    return m_deps.settings.state().deviceName;
}
QString SettingsPageModel::port() const
{
    return QString::number(m_deps.settings.state().port);
}
bool SettingsPageModel::hideUnpaired() const
{
    return m_deps.settings.state().hideUnpaired;
}
bool SettingsPageModel::blockUnpaired() const
{
    return m_deps.settings.state().blockUnpaired;
}
bool SettingsPageModel::autostart() const
{
    return m_deps.settings.state().autostart;
}
bool SettingsPageModel::closeToTray() const
{
    return m_deps.settings.state().closeToTray;
}
bool SettingsPageModel::desktop() const
{
    return isDesktop();
}

// A stored locale whose catalogue is not loaded gives an empty label, as nothing here loads it;
// catalogChanged makes the page ask again.
QString SettingsPageModel::languageLabel() const
{
    const std::optional<AppLocale> locale = m_deps.settings.state().locale;
    if (!locale) return catalog().settings()->languageOptions()->system();
    const TextCatalog* own = m_deps.locale.loadedCatalog(*locale);
    return own ? own->languageName() : QString();
}

int SettingsPageModel::themeMode() const
{
    return static_cast<int>(themeTileMode(m_deps.settings.state().themeMode));
}

QString SettingsPageModel::themeModeLabel() const
{
    TextCatalogSettingsThemeModes* modes = catalog().settings()->themeModes();
    switch (m_deps.settings.state().themeMode) {
    case ThemeMode::light:
        return modes->light();
    case ThemeMode::dark:
        return modes->dark();
    case ThemeMode::system:
        break;
    }
    return modes->system();
}

// Feeds both accentLabel() and accentColor(), so the two change together. m_colorDialog can still
// hold a finished dialog that waits for its deletion, hence the finished() test. None means that
// no colour was chosen, which is not the same as the default colour.
std::optional<QColor> SettingsPageModel::shownAccent() const
{
    // While the colour dialog is open the page shows the colour being chosen.
    if (m_colorDialog && !m_colorDialog->finished()) return m_colorDialog->live();
    return m_deps.settings.state().primaryColor;
}

QString SettingsPageModel::accentLabel() const
{
    TextCatalogSettingsColorSchemes* schemes = catalog().settings()->colorSchemes();
    const QString scheme = accentScheme(shownAccent());
    if (scheme == QLatin1String("dynamic")) return schemes->dynamic();
    if (scheme == QLatin1String("default")) return schemes->default_();
    return schemes->custom();
}

QColor SettingsPageModel::accentColor() const
{
    return effectiveAccent(shownAccent(), m_deps.systemColors);
}

// Lets the invokable methods return to QML at once while the task goes on under the name in what.
// The page sees the outcome through settingsChanged.
void SettingsPageModel::start(QCoro::Task<> task, const QString& what)
{
    startDetached(std::move(task), what);
}

void SettingsPageModel::setPreserveFormatting(bool on)
{
    start(m_deps.settings.setPreserveFormatting(on), QStringLiteral("Settings"));
}
void SettingsPageModel::setSaveHistory(bool on)
{
    start(m_deps.settings.setSaveHistory(on), QStringLiteral("Settings"));
}
void SettingsPageModel::setHideUnpaired(bool on)
{
    start(m_deps.settings.setHideUnpaired(on), QStringLiteral("Settings"));
}
void SettingsPageModel::setBlockUnpaired(bool on)
{
    start(m_deps.settings.setBlockUnpaired(on), QStringLiteral("Settings"));
}
void SettingsPageModel::setCloseToTray(bool on)
{
    start(m_deps.settings.setCloseToTray(on), QStringLiteral("Settings"));
}
void SettingsPageModel::setAutostart(bool on)
{
    start(setAutostartAwaited(on), QStringLiteral("Autostart"));
}

// Stores the switch, then asks the system for the matching entry. ok becomes true only when the
// service exists and reports success, so a missing service shows the error too.
QCoro::Task<> SettingsPageModel::setAutostartAwaited(bool on)
{
    const LifetimeRef alive = m_lifetime.ref();
    co_await m_deps.settings.setAutostart(on);
    if (!alive) co_return;
    bool ok = false;
    if (m_services.setAutostartEntry) {
        const bool applied = co_await m_services.setAutostartEntry(on);
        ok = applied;
    }
    if (!ok && alive) m_deps.ui.showErrorSnackBar(kAutostartFailed);
}

void SettingsPageModel::selectThemeMode(int index)
{
    // The index arrives from QML as a plain int and is checked before the cast: 2 gives dark, 3 is
    // ignored.
    if (index < 0 || index > 2) return;
    start(setThemeMode(themeModeOfTile(static_cast<ThemeTileMode>(index))), QStringLiteral("Theme mode"));
}

void SettingsPageModel::cycleThemeMode()
{
    start(setThemeMode(nextThemeMode(m_deps.settings.state().themeMode)), QStringLiteral("Theme mode"));
}

// Stores the mode, waits kFrameFollowDelay and then styles the system bars. The brightness is read
// after the wait, so after two quick taps each call uses the theme that holds by then, not the one
// it was started for.
QCoro::Task<> SettingsPageModel::setThemeMode(ThemeMode mode)
{
    const LifetimeRef alive = m_lifetime.ref();
    UiServices& ui = m_deps.ui;
    TimeSource& time = m_deps.time;
    co_await m_deps.settings.setThemeMode(mode);
    if (!alive) co_return;
    co_await time.sleep(kFrameFollowDelay);
    // The navigator context can be gone after the sleep as well as the model; the bars are then
    // left alone.
    if (!alive || !ui.navigatorContext()) co_return;
    co_await ui.applySystemBarsStyle(ui.themeBrightness());
}

void SettingsPageModel::openHistoryDepth()
{
    start(editHistoryDepth(), QStringLiteral("History depth"));
}

// No answer, or a text that is no number, leaves the setting alone. A number out of range is
// stored clamped, so 7 becomes 10.
QCoro::Task<> SettingsPageModel::editHistoryDepth()
{
    if (!m_services.showDialog) co_return;
    const LifetimeRef alive = m_lifetime.ref();
    const DialogRoute route =
        inputDialogRoute(catalog().settings()->savedItems(), QString::number(m_deps.settings.state().historyDepth),
                         QStringLiteral("10-1000"), true);
    const Navigator::Result result = co_await m_services.showDialog(route.source, route.properties);
    if (!alive) co_return;
    const std::optional<QString> text = answerAsText(result);
    if (!text) co_return;
    const std::optional<int> depth = parseHistoryDepth(*text);
    if (!depth) co_return;
    co_await m_deps.settings.setHistoryDepth(*depth);
}

void SettingsPageModel::openDeviceName()
{
    start(editDeviceName(), QStringLiteral("Device name"));
}

QCoro::Task<> SettingsPageModel::editDeviceName()
{
    if (!m_services.showDialog) co_return;
    const LifetimeRef alive = m_lifetime.ref();
    const QString current = m_deps.settings.state().deviceName;
    const DialogRoute route = inputDialogRoute(catalog().settings()->deviceName(), current);
    const Navigator::Result result = co_await m_services.showDialog(route.source, route.properties);
    if (!alive) co_return;
    const std::optional<QString> text = answerAsText(result);
    if (!text || text->isEmpty()) co_return;
    // An unchanged name needs no restart while the server has a state. Without one, confirming the
    // same name still goes on to restartServer().
    if (*text == current && m_deps.server.state().has_value()) co_return;
    co_await m_deps.settings.setDeviceName(*text);
    if (!alive) co_return;
    co_await restartServer(*text);
}

void SettingsPageModel::openNetwork()
{
    start(editNetwork(), QStringLiteral("Network settings"));
}

// The dialog's model is a child of this one, so it dies with it; guard is then null after the
// wait. Only an answer that holds a port leads to a restart.
QCoro::Task<> SettingsPageModel::editNetwork()
{
    if (!m_services.showDialog) co_return;
    const LifetimeRef alive = m_lifetime.ref();
    auto* dialog = new NetworkSettingsDialogModel(m_deps.settings, m_deps.ui, m_services.addFirewallRules, this);
    const QPointer<NetworkSettingsDialogModel> guard(dialog);
    QVariantMap properties;
    properties.insert(QStringLiteral("model"), QVariant::fromValue(dialog));
    const Navigator::Result result =
        co_await m_services.showDialog(destinationUrl(Destination::networkSettingsDialog), properties);
    // Needs guard alone, so it can come before the lifetime test. deleteLater() leaves the
    // deletion to the event loop, so calls still running on the dialog can return first.
    if (guard) {
        guard->closed();
        guard->deleteLater();
    }
    // A string counts as convertible to int by its type and can still fail by its content, hence
    // the second test with ok.
    if (!alive || !result || !result->canConvert<int>()) co_return;
    bool ok = false;
    const int port = result->toInt(&ok);
    if (!ok) co_return;
    co_await restartServer(std::nullopt, port);
}

// An absent name or port is replaced by the stored one: editNetwork() passes a port alone, so the
// server keeps the stored device name. A std::exception from one step skips all the steps after
// it.
QCoro::Task<> SettingsPageModel::restartServer(std::optional<QString> alias, std::optional<int> port)
{
    const LifetimeRef alive = m_lifetime.ref();
    AppSettingsNotifier& settings = m_deps.settings;
    UiServices& ui = m_deps.ui;
    // A copy, because the steps go on even if the model is destroyed during a wait. settings and
    // ui refer to objects that must outlive it, and alive is asked only before the error message.
    const Services services = m_services;
    const QString name = alias.value_or(settings.state().deviceName);
    const int usedPort = port.value_or(settings.state().port);
    try {
        // Without a new state the stored name and port stay as they are, but the steps below still
        // run.
        const std::optional<ServerState> newState = co_await m_deps.server.restartWith(name, usedPort);
        if (newState) {
            // What the server really uses (it may have picked another name).
            co_await settings.setDeviceName(newState->alias);
            co_await settings.setPort(newState->port);
        }
        // The list is emptied before the new search, since clearing it later would drop devices
        // just found.
        if (services.clearNearbyDevices) services.clearNearbyDevices();
        if (services.restartMulticast) {
            const bool listening = co_await services.restartMulticast();
            Q_UNUSED(listening);
        }
        if (services.startForcedSmartScan) services.startForcedSmartScan();
    } catch (const std::exception& e) {
        if (alive) ui.showErrorSnackBar(errorText(e));
    }
}

void SettingsPageModel::openLanguage()
{
    start(showLanguageDialog(), QStringLiteral("Language dialog"));
}

// Takes no lifetime reference because only guard is touched after the wait.
QCoro::Task<> SettingsPageModel::showLanguageDialog()
{
    if (!m_services.showDialog) co_return;
    LanguageDialogModel::Services dialogServices;
    dialogServices.rebuildTray = m_services.rebuildTray;
    dialogServices.askSavePath = m_services.askSavePath;
    auto* dialog = new LanguageDialogModel(m_deps.settings, m_deps.locale, m_deps.ui, std::move(dialogServices), this);
    const QPointer<LanguageDialogModel> guard(dialog);
    QVariantMap properties;
    properties.insert(QStringLiteral("model"), QVariant::fromValue(dialog));
    const Navigator::Result result =
        co_await m_services.showDialog(destinationUrl(Destination::languageDialog), properties);
    Q_UNUSED(result);
    if (guard) {
        guard->closed();
        guard->deleteLater();
    }
}

void SettingsPageModel::openAccentColor()
{
    start(showColorDialog(), QStringLiteral("Colour dialog"));
}

// Allows one colour dialog at a time. Its model is not deleted when the wait ends but on done, and
// until then m_colorDialog stays set and another tap does nothing.
QCoro::Task<> SettingsPageModel::showColorDialog()
{
    if (!m_services.showDialog || m_colorDialog) co_return;
    const LifetimeRef alive = m_lifetime.ref();
    // An empty outer optional ends the preview, while an empty inner one previews having no colour
    // chosen. forward is a copy that works without this model, but the signal needs it, hence
    // alive.
    ColorDialogModel::Preview preview =
        [this, alive, forward = m_services.previewAccent](std::optional<std::optional<QColor>> color) {
            if (forward) forward(color);
            if (alive) emit settingsChanged();
        };
    auto* dialog = new ColorDialogModel(m_deps.settings, m_deps.time, m_deps.systemColors, std::move(preview), this);
    m_colorDialog = dialog;
    // Gone once its last colour is stored.
    connect(dialog, &ColorDialogModel::done, dialog, &QObject::deleteLater);
    QVariantMap properties;
    properties.insert(QStringLiteral("model"), QVariant::fromValue(dialog));
    const Navigator::Result result =
        co_await m_services.showDialog(destinationUrl(Destination::colorDialog), properties);
    Q_UNUSED(result);
    if (!alive) co_return;
    // However it closed: OK, Cancel and the barrier have their own answers; closed() keeps what is.
    if (m_colorDialog) m_colorDialog->closed();
    // Sent by hand: closing the dialog need not change a stored setting, and the page would then
    // keep showing the last previewed colour.
    emit settingsChanged();
}

void SettingsPageModel::clearHistory()
{
    if (historyEmpty() || !m_services.clearHistoryConfirmed) return;
    start(m_services.clearHistoryConfirmed(), QStringLiteral("History clear"));
}

void SettingsPageModel::openNetworkLog()
{
    if (m_services.openNetworkLog) start(m_services.openNetworkLog(), QStringLiteral("Network log"));
}

void SettingsPageModel::openWelcome()
{
    if (m_services.showWelcomeAgain) start(m_services.showWelcomeAgain(), QStringLiteral("Welcome again"));
}

void SettingsPageModel::sendFeedback()
{
    // A browser that does not open is not reported.
    Links::open(QUrl(QString::fromLatin1(kFeedbackUrl)));
}

void SettingsPageModel::openHomepage()
{
    Links::open(QUrl(QString::fromLatin1(kHomepageUrl)));
}

} // namespace loomtide
