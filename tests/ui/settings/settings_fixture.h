/*
 * Builds a SettingsPageModel over the container of HomeFixture and puts lambdas in the place of
 * its services. A call from the model ends up in recorded, shown or previews, where a test reads
 * it back in the order it came. What a service answers is set by the test beforehand, through
 * answers, dialogHandler, autostartAnswer, failTray and savePath. The lambdas and the model refer
 * to the fixture itself, so the model has to go before the rest.
 */
#pragma once

#include "../home/home_fixture.h"

#include "core/clipboard/clipboard_history_notifier.h"
#include "i18n/locale_settings.h"
#include "network/discovery/nearby_devices_notifier.h"
#include "ui/dialogs/dialog_routes.h"
#include "ui/pages/settings/color_dialog_model.h"
#include "ui/pages/settings/language_dialog_model.h"
#include "ui/pages/settings/network_settings_dialog_model.h"
#include "ui/pages/settings/settings_page_model.h"

#include <deque>

namespace loomtide::test {

// The settings page's model over a real container: dialogs answer from a script (or from a
// handler that plays the user in the dialog's own model), and the services beyond the window record
// what they were asked.
class SettingsFixture : public HomeFixture {
public:
    struct Shown {
        QUrl source;
        QVariantMap properties;
    };

    SettingsFixture()
    {
        SettingsPageModel::Services services;
        // Notes the dialog first, then asks the handler if there is one, and the script only
        // otherwise. While a handler is set, answers stays untouched. With neither, the dialog
        // counts as dismissed.
        services.showDialog = [this](QUrl source, QVariantMap properties) -> QCoro::Task<Navigator::Result> {
            shown.push_back({source, properties});
            if (dialogHandler) {
                Navigator::Result handled = co_await dialogHandler(source, properties);
                co_return handled;
            }
            if (answers.empty()) co_return std::nullopt;
            Navigator::Result next = answers.front();
            answers.pop_front();
            co_return next;
        };
        services.clearHistoryConfirmed = [this]() -> QCoro::Task<> {
            record(QStringLiteral("clearHistory"));
            co_return;
        };
        services.showWelcomeAgain = [this]() -> QCoro::Task<> {
            record(QStringLiteral("welcome"));
            co_return;
        };
        services.openNetworkLog = [this]() -> QCoro::Task<> {
            record(QStringLiteral("networkLog"));
            co_return;
        };
        services.addFirewallRules = [this](QString port, QString group) -> QCoro::Task<> {
            record(QStringLiteral("firewall ") + port + QLatin1Char(' ') + group);
            co_return;
        };
        services.setAutostartEntry = [this](bool on) -> QCoro::Task<bool> {
            record(QStringLiteral("autostart ") + (on ? QStringLiteral("on") : QStringLiteral("off")));
            co_return autostartAnswer;
        };
        // The call is recorded before it throws, so a test can tell a rebuild that failed from one
        // that was not tried.
        services.rebuildTray = [this]() -> QCoro::Task<> {
            record(QStringLiteral("tray"));
            if (failTray) throw std::runtime_error("no tray");
            co_return;
        };
        services.askSavePath = [this](QString suggested) -> QCoro::Task<std::optional<QString>> {
            record(QStringLiteral("save as ") + suggested);
            co_return savePath;
        };
        services.clearNearbyDevices = [this] { record(QStringLiteral("clearDevices")); };
        services.restartMulticast = [this]() -> QCoro::Task<bool> {
            record(QStringLiteral("restartMulticast"));
            co_return true;
        };
        services.startForcedSmartScan = [this] { record(QStringLiteral("smartScan")); };
        services.previewAccent = [this](std::optional<std::optional<QColor>> color) { previews.push_back(color); };
        SettingsPageModel::Dependencies deps{container->settings(),      container->server(),   ui,          time,
                                             LocaleSettings::instance(), &container->history(), std::nullopt};
        model = std::make_unique<SettingsPageModel>(std::move(deps), std::move(services));
    }
    // Ends the model while the container and the members its services write to still exist.
    ~SettingsFixture() override { model.reset(); }

    void record(const QString& what) { recorded << what; }
    const SettingsState& settings() { return container->settings().state(); }

    // Taken from the front, one for each dialog that no handler answers.
    std::deque<Navigator::Result> answers;
    std::function<QCoro::Task<Navigator::Result>(QUrl, QVariantMap)> dialogHandler;
    std::vector<Shown> shown;
    QStringList recorded;
    bool autostartAnswer = true;
    bool failTray = false;
    // Empty means that the user cancelled the save dialog.
    std::optional<QString> savePath;
    // The outer optional is empty when a preview ends. The inner one is the previewed colour, and
    // empty there means that no colour is chosen.
    std::vector<std::optional<std::optional<QColor>>> previews;
    std::unique_ptr<SettingsPageModel> model;
};

} // namespace loomtide::test
