/*
 * Supplies the diagnostics page with the log text and with label and value rows about this
 * machine, and copies either to the clipboard. Settings and addresses are read afresh whenever the
 * rows are built, while the device description and the display list arrive from coroutines that
 * store them and emit infoChanged, upon which the page reads the rows again. Coroutines that go on
 * using the model after a wait hold a lifetime reference, taken beforehand, and return once
 * dispose has ended that lifetime. A copy of the information waits for the device request already
 * made, but asks for the displays anew.
 */
#include "ui/pages/diagnostics/diagnostics_page_model.h"

#include "core/clipboard/clipboard_access.h"
#include "core/store/app_settings_notifier.h"
#include "core/store/preferences_store.h"
#include "core/util/error.h"
#include "core/util/log.h"
#include "core/util/network_log_notifier.h"
#include "core/util/ui_services.h"
#include "i18n/locale_settings.h"
#include "i18n/text_catalog.h"
#include "network/discovery/network_notifier.h"

#include <QVariantMap>

namespace loomtide {

namespace {

const Logger& diagnosticsLog()
{
    // Made on first use, so it does not depend on the order in which static objects are
    // initialised.
    static const Logger logger = Logger::get(QStringLiteral("Diagnostics"));
    return logger;
}

QString twoDigits(int value)
{
    // QString::arg on an int never uses the language's digits.
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

const QString kNone = QStringLiteral("-");
// Where the device information and the displays stand among the rows.
constexpr std::size_t kSystemInfoRow = 5;
constexpr std::size_t kDisplaysRow = 6;

} // namespace

QString logTimeText(const QDateTime& timestamp)
{
    const QTime time = timestamp.toLocalTime().time();
    return twoDigits(time.hour()) + u':' + twoDigits(time.minute()) + u':' + twoDigits(time.second());
}

QString logLineText(const LogEntry& entry)
{
    return u'[' + logTimeText(entry.timestamp) + QStringLiteral("] ") + entry.log;
}

QString settingsDumpText(const SettingsState& settings)
{
    // "SettingsState(" and the closing parenthesis go; only the fields and their values remain.
    const QString text = toString(settings);
    // The length of "SettingsState(". With "SettingsState(a: 1)", 19 characters long, mid(14, 4)
    // takes "a: 1" and the result is "{a: 1}".
    constexpr qsizetype kHead = 14;
    // Below 15 characters the text cannot hold both the head and the closing parenthesis, and the
    // length passed to mid would turn negative, which means "to the end".
    if (text.size() < kHead + 1) return QStringLiteral("{}");
    return u'{' + text.mid(kHead, text.size() - kHead - 1) + u'}';
}

DiagnosticsPageModel::DiagnosticsPageModel(Dependencies dependencies, Services services, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies)), m_services(std::move(services)), m_logLines(m_deps.log)
{
    // m_logLines connected to the same signal while it was being constructed, and slots run in the
    // order of connection, so its rows have already taken in a change when logChanged goes out.
    connect(&m_deps.log, &StateNotifierBase::changed, this, &DiagnosticsPageModel::logChanged);
    // The rows show the settings and the addresses at once; the machine's descriptions follow.
    const auto infoSourceChanged = [this] {
        emit infoChanged();
        // Between dispose and deletion the model still receives these signals; it must not start
        // new requests then.
        if (m_lifetime.isAlive()) refresh();
    };
    connect(&m_deps.settings, &StateNotifierBase::changed, this, infoSourceChanged);
    connect(&m_deps.network, &StateNotifierBase::changed, this, infoSourceChanged);
    // The rows' labels come from the catalogue.
    connect(&LocaleSettings::instance(), &LocaleSettings::catalogChanged, this, &DiagnosticsPageModel::infoChanged);
}

DiagnosticsPageModel::~DiagnosticsPageModel()
{
    // Covers an owner that never called dispose. After an explicit dispose the lifetime is ended a
    // second time, so ending it must stay repeatable.
    dispose();
}

void DiagnosticsPageModel::dispose()
{
    m_lifetime.end();
}

bool DiagnosticsPageModel::logEmpty() const
{
    return m_deps.log.state().empty();
}

QString DiagnosticsPageModel::logText() const
{
    // Taken from the log itself, not from m_logLines, so the copy includes lines not yet revealed
    // and has none of them escaped or shortened.
    QStringList lines;
    for (const LogEntry& entry : m_deps.log.state())
        lines << logLineText(entry);
    return lines.join(u'\n');
}

QString DiagnosticsPageModel::ipText() const
{
    const QStringList& ips = m_deps.network.state().localIps;
    return ips.isEmpty() ? kNone : ips.join(u'\n');
}

QString DiagnosticsPageModel::commandLineText() const
{
    const QString path = m_services.executablePath ? m_services.executablePath() : QString();
    if (m_deps.launchArguments.isEmpty()) return path;
    return path + u' ' + m_deps.launchArguments.join(u' ');
}

QString DiagnosticsPageModel::osText() const
{
    return m_services.operatingSystem ? m_services.operatingSystem().join(u'\n') : QString();
}

QString DiagnosticsPageModel::systemInfoText() const
{
    // Shows "-" until the first answer arrives, and again after the newest request has failed.
    return m_deviceInfo.value_or(kNone);
}

QString DiagnosticsPageModel::displaysText() const
{
    // The view's description stands in while the first list is awaited and after a failed or empty
    // one.
    if (m_displays && !m_displays->isEmpty()) return m_displays->join(u'\n');
    return m_services.viewDescription ? m_services.viewDescription() : QString();
}

std::vector<std::pair<QString, QString>> DiagnosticsPageModel::rows() const
{
    TextCatalog& texts = catalog();
    const SettingsState& settings = m_deps.settings.state();
    // runCopyInfo replaces entries 5 and 6 by index, so a row added, removed or moved here must be
    // matched in kSystemInfoRow and kDisplaysRow.
    return {
        {texts.settings()->deviceName(), settings.deviceName},
        {texts.diagnostics()->ip(), ipText()},
        {texts.settings()->port(), QString::number(settings.port)},
        {texts.diagnostics()->os(), osText()},
        {texts.diagnostics()->commandLine(), commandLineText()},
        {texts.diagnostics()->systemInfo(), systemInfoText()},
        {texts.diagnostics()->displays(), displaysText()},
        {texts.settings()->title(), settingsDumpText(settings)},
    };
}

QVariantList DiagnosticsPageModel::infoRows() const
{
    QVariantList out;
    for (const auto& [label, value] : rows())
        out << QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
    return out;
}

void DiagnosticsPageModel::refresh()
{
    requestDeviceInformation();
    startDetached(requestDisplays(), QStringLiteral("Display list"), diagnosticsLog());
}

void DiagnosticsPageModel::requestDeviceInformation()
{
    if (!m_services.deviceInformation) return;
    SharedTask<QString> request = SharedTask<QString>::start(m_services.deviceInformation());
    // Stored before the waiter below starts: the answer may be there at once, and the waiter drops
    // it unless its request is the one held here.
    m_deviceRequest = request;
    // The lambda captures nothing on purpose. A coroutine keeps its parameters in its own frame,
    // but captures would die with this temporary closure at the end of the statement. The model
    // may also be gone after the wait, so alive is tested before self is dereferenced.
    startDetached(
        [](SharedTask<QString> request, LifetimeRef alive, DiagnosticsPageModel* self) -> QCoro::Task<> {
            std::optional<QString> info;
            try {
                QString text = co_await request.wait();
                info = std::move(text);
            } catch (const std::exception& e) {
                diagnosticsLog().warning(QStringLiteral("Device information: ") + errorText(e));
            }
            // A later request's answer wins.
            if (!alive.isShown() || !(self->m_deviceRequest && *self->m_deviceRequest == request)) co_return;
            // Empty after a failure, so a failed newest request also clears an older answer.
            self->m_deviceInfo = std::move(info);
            emit self->infoChanged();
        }(request, m_lifetime.ref(), this),
        QStringLiteral("Device information"), diagnosticsLog());
}

QCoro::Task<> DiagnosticsPageModel::requestDisplays()
{
    if (!m_services.displays) co_return;
    // Taken before the wait, because afterwards m_lifetime itself may no longer exist.
    const LifetimeRef alive = m_lifetime.ref();
    std::optional<QStringList> displays;
    try {
        QStringList list = co_await m_services.displays();
        // An empty list counts as a failure and leaves displays unset.
        if (!list.isEmpty()) displays = std::move(list);
    } catch (const std::exception& e) {
        diagnosticsLog().warning(QStringLiteral("Display list: ") + errorText(e));
    }
    if (!alive.isShown()) co_return;
    m_displays = std::move(displays);
    emit infoChanged();
}

void DiagnosticsPageModel::copyText(const QString& text)
{
    // One clipboard entry, the text as UTF-8 bytes. A failing write throws through to copyLog or
    // runCopyInfo, which show the error.
    m_deps.clipboard.write(ClipboardContent{{{clipboard_mime::kText, text.toUtf8()}}});
}

void DiagnosticsPageModel::copyLog()
{
    try {
        copyText(logText());
    } catch (const std::exception& e) {
        m_deps.ui.showErrorSnackBar(errorText(e));
        return;
    }
    if (m_lifetime.isAlive()) m_deps.ui.showInfoSnackBar(catalog().notifications()->copied());
}

void DiagnosticsPageModel::clearLog()
{
    // The rows are not touched here; they follow the log's own change signal.
    m_deps.log.clear();
}

void DiagnosticsPageModel::copyInfo()
{
    startDetached(runCopyInfo(), QStringLiteral("Copy information"), diagnosticsLog());
}

QCoro::Task<> DiagnosticsPageModel::runCopyInfo()
{
    const LifetimeRef alive = m_lifetime.ref();
    // A request made by refresh is reused, whether running or finished. The local copy taken below
    // keeps this wait on the same request even if a refresh replaces m_deviceRequest meanwhile.
    if (!m_deviceRequest) requestDeviceInformation();
    // Still unset when there is no deviceInformation service; the copy then ends silently.
    if (!m_deviceRequest) co_return;
    // Either wait failing ends the copy: nothing is copied and nothing is shown.
    const SharedTask<QString> request = *m_deviceRequest;
    QString deviceInfo;
    try {
        QString text = co_await request.wait();
        deviceInfo = std::move(text);
    } catch (const std::exception& e) {
        diagnosticsLog().warning(QStringLiteral("Nothing copied: ") + errorText(e));
        co_return;
    }
    if (!alive.isShown()) co_return;
    QStringList displays;
    if (m_services.displays) {
        try {
            QStringList list = co_await m_services.displays();
            displays = std::move(list);
        } catch (const std::exception& e) {
            diagnosticsLog().warning(QStringLiteral("Nothing copied: ") + errorText(e));
            co_return;
        }
        if (!alive.isShown()) co_return;
    }
    // An empty list that came without a throw still lets the copy go on, with the view's
    // description in its place; a throw has already ended it above.
    const QString displaysValue = !displays.isEmpty()
                                      ? displays.join(u'\n')
                                      : (m_services.viewDescription ? m_services.viewDescription() : QString());

    // The rows as shown, but with the awaited device information and the fresh display list.
    auto all = rows();
    all[kSystemInfoRow].second = deviceInfo;
    all[kDisplaysRow].second = displaysValue;
    QStringList blocks;
    // Each block is the label, a line break and the value, with an empty line between blocks:
    // "Port\n8080\n\nSystem\n...".
    for (const auto& [label, value] : all)
        blocks << label + u'\n' + value;
    try {
        copyText(blocks.join(QStringLiteral("\n\n")));
    } catch (const std::exception& e) {
        m_deps.ui.showErrorSnackBar(errorText(e));
        co_return;
    }
    m_deps.ui.showInfoSnackBar(catalog().notifications()->copied());
}

void DiagnosticsPageModel::resetAppData()
{
    startDetached(runResetAppData(), QStringLiteral("Reset app data"), diagnosticsLog());
}

QCoro::Task<> DiagnosticsPageModel::runResetAppData()
{
    const LifetimeRef alive = m_lifetime.ref();
    TextCatalog& texts = catalog();
    std::optional<bool> answer = co_await m_deps.ui.showConfirmDialog(texts.confirmations()->resetSettings(),
                                                                      texts.confirmations()->resetSettingsWarning());
    // Comparing the optional with true rejects both "no" and a dialog closed without an answer, so
    // nothing is deleted without an explicit yes.
    if (answer != true || !alive.isShown()) co_return;
    // Deletes the history folder (failures ignored), then every stored preference; nothing held in
    // memory changes, the dialog told the user to restart.
    try {
        co_await m_deps.store.clearAppData();
    } catch (const std::exception& e) {
        // The stored data is still there: say so rather than let the restart hint look true.
        diagnosticsLog().warning(QStringLiteral("Reset failed: ") + errorText(e));
        // Clearing suspended once more, so the page may have closed since the check above; the
        // failure is then just logged.
        if (alive.isShown()) m_deps.ui.showErrorSnackBar(errorText(e));
    }
}

} // namespace loomtide
