/*
 * Tests the settings page's model together with the network and language dialogs it opens, and the
 * small rules beneath them. A test stores its starting settings, scripts the dialog answers in the
 * fixture, runs one action to its end with runTask, and then compares the settings, the recorded
 * service calls and the error snack bars. Records and snack bars pile up within a test, so a
 * second step either clears them or counts on top of the first. LocaleSettings is one instance for
 * the whole process, so the tests that change its language set it back to English at their end.
 */
#include "settings_fixture.h"

#include "core/model/theme_mode.h"
#include "harness/recording_ui_services.h"
#include "ui/kit/url_opener.h"

#include <QSignalSpy>
#include <QTcpServer>

namespace loomtide::test {
namespace {

class SettingsPageModelTest : public SettingsFixture, public ::testing::Test {};

// The texts of the error snack bars since the calls were last cleared, oldest first.
QStringList snackTexts(const RecordingUiServices& ui)
{
    QStringList out;
    for (const auto& call : ui.callsNamed(QStringLiteral("showErrorSnackBar")))
        out << call.args.value(0);
    return out;
}

TEST(SettingsRulesTest, HistoryDepthIsClampedAndOnlyNumbersCount)
{
    // Numbers are held between 10 and 1000. 5000000000 is too large for a 32-bit int but is still
    // read as a number, so it becomes 1000. The twenty nines exceed 64 bits as well and count as
    // no number, like the empty text and "12a".
    const std::vector<std::pair<QString, std::optional<int>>> cases = {
        {QStringLiteral("5"), 10},
        {QStringLiteral("10"), 10},
        {QStringLiteral("250"), 250},
        {QStringLiteral("5000"), 1000},
        {QStringLiteral("5000000000"), 1000},
        {QStringLiteral(""), std::nullopt},
        {QStringLiteral("99999999999999999999"), std::nullopt},
        {QStringLiteral("12a"), std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseHistoryDepth(text), expected) << text.toStdString();
}

TEST(SettingsRulesTest, AccentLabelAndEffectiveColour)
{
    EXPECT_EQ(accentScheme(std::nullopt), QStringLiteral("dynamic"));
    EXPECT_EQ(accentScheme(QColor::fromRgba(0xFF315AAE)), QStringLiteral("default"));
    // One step of blue away from the default is already a custom colour: the comparison is exact.
    EXPECT_EQ(accentScheme(QColor::fromRgba(0xFF315AAF)), QStringLiteral("custom"));

    const SystemColors system{QColor(0x12, 0x34, 0x56)};
    // The order of choice: the user's colour, then the system's, then the built-in default.
    EXPECT_EQ(effectiveAccent(QColor(Qt::red), system), QColor(Qt::red));
    EXPECT_EQ(effectiveAccent(std::nullopt, system), system.primary);
    EXPECT_EQ(effectiveAccent(std::nullopt, std::nullopt).rgba(), 0xFF315AAEu);
}

TEST(SettingsRulesTest, ThemeTileCycleReturnsAfterThreeTaps)
{
    ThemeMode mode = ThemeMode::light;
    std::vector<ThemeMode> seen;
    // Feeds each result back in, so the list shows the whole circle from light through system and
    // dark to light again.
    for (int i = 0; i < 3; ++i)
        seen.push_back(mode = nextThemeMode(mode));
    EXPECT_EQ(seen, (std::vector<ThemeMode>{ThemeMode::system, ThemeMode::dark, ThemeMode::light}));
}

TEST_F(SettingsPageModelTest, EditHistoryDepthStoresTheClampedNumberOrNothing)
{
    runTask(container->settings().setHistoryDepth(100));
    // The cases build on each other, as the stored depth carries over. "5000" stores 1000, and the
    // three answers after it have to leave that alone: an empty text, a number too large to read
    // and a dismissed dialog. Only "42" changes it again.
    const std::vector<std::pair<Navigator::Result, int>> cases = {
        {QVariant(QStringLiteral("5")), 10},
        {QVariant(QStringLiteral("5000")), 1000},
        {QVariant(QStringLiteral("")), 1000},
        {QVariant(QStringLiteral("99999999999999999999")), 1000},
        {std::nullopt, 1000},
        {QVariant(QStringLiteral("42")), 42},
    };
    for (const auto& [answer, stored] : cases) {
        answers.push_back(answer);
        runTask(model->editHistoryDepth());
        EXPECT_EQ(settings().historyDepth, stored);
    }
    // The dialog shows the depth with the hint and digits only.
    ASSERT_FALSE(shown.empty());
    // The first dialog is the one to look at, because it opened while the depth was still the 100
    // stored at the start.
    EXPECT_TRUE(shown.front().source.toString().endsWith(QStringLiteral("InputDialog.qml")));
    EXPECT_EQ(shown.front().properties.value(QStringLiteral("value")).toString(), QStringLiteral("100"));
    EXPECT_EQ(shown.front().properties.value(QStringLiteral("hint")).toString(), QStringLiteral("10-1000"));
    EXPECT_TRUE(shown.front().properties.value(QStringLiteral("digitsOnly")).toBool());
}

TEST_F(SettingsPageModelTest, DeviceNameRules)
{
    REQUIRE_TEST_NAMESPACE();
    // A port that is free now, so that the server can start in the steps below.
    runTask(container->settings().setPort(freePort()));
    runTask(container->settings().setDeviceName(QStringLiteral("Desk")));

    // An empty name does nothing.
    answers.push_back(QVariant(QString()));
    // The server is stopped at this point, and an empty name must not start it either.
    runTask(model->editDeviceName());
    EXPECT_FALSE(container->server().state().has_value());
    EXPECT_TRUE(recorded.isEmpty());

    // The same name while the server is stopped starts it.
    answers.push_back(QVariant(QStringLiteral("Desk")));
    runTask(model->editDeviceName());
    ASSERT_TRUE(container->server().state().has_value());
    EXPECT_EQ(container->server().state()->alias, QStringLiteral("Desk"));
    // What follows a successful start, in this order: the old devices are dropped, multicast is
    // restarted, and only then the scan looks for devices again.
    EXPECT_EQ(recorded, (QStringList{QStringLiteral("clearDevices"), QStringLiteral("restartMulticast"),
                                     QStringLiteral("smartScan")}));

    // The same name while it runs does nothing; a new one restarts it under that name.
    recorded.clear();
    answers.push_back(QVariant(QStringLiteral("Desk")));
    runTask(model->editDeviceName());
    EXPECT_TRUE(recorded.isEmpty());
    answers.push_back(QVariant(QStringLiteral("Studio")));
    runTask(model->editDeviceName());
    EXPECT_EQ(container->server().state()->alias, QStringLiteral("Studio"));
    EXPECT_EQ(settings().deviceName, QStringLiteral("Studio"));
    // The records were cleared before the unchanged name, which added none, so these three belong
    // to the restart as "Studio".
    EXPECT_EQ(recorded.size(), 3);
}

TEST_F(SettingsPageModelTest, AFailingRestartShowsItsErrorAndClearsNoDevices)
{
    REQUIRE_TEST_NAMESPACE();
    QTcpServer taken;
    // Port 0 lets the system pick a free port. The socket keeps it until the test ends, so the
    // server cannot listen there.
    ASSERT_TRUE(taken.listen(QHostAddress::AnyIPv4, 0));
    runTask(model->restartServer(QStringLiteral("Desk"), taken.serverPort()));
    EXPECT_FALSE(container->server().state().has_value());
    ASSERT_EQ(snackTexts(ui).size(), 1);
    EXPECT_FALSE(snackTexts(ui).front().isEmpty());
    // The devices already found stay listed when the server does not come up: the follow-up calls
    // belong to a successful start only.
    EXPECT_TRUE(recorded.isEmpty()) << recorded.join(QLatin1Char(',')).toStdString();

    // With a free port it runs, and the settings hold what it really uses.
    const int port = freePort();
    // No name is given here, so the server decides which one it runs under.
    runTask(model->restartServer(std::nullopt, port));
    ASSERT_TRUE(container->server().state().has_value());
    EXPECT_EQ(settings().port, port);
    // Compared with the running server, not with an argument, because the name was not passed in.
    EXPECT_EQ(settings().deviceName, container->server().state()->alias);
    EXPECT_EQ(recorded, (QStringList{QStringLiteral("clearDevices"), QStringLiteral("restartMulticast"),
                                     QStringLiteral("smartScan")}));
}

TEST_F(SettingsPageModelTest, ThemeTileCyclesAndTheFrameFollowsHalfASecondLater)
{
    runTask(container->settings().setThemeMode(ThemeMode::light));
    // The tile's numbers are 0 for light, 1 for system and 2 for dark.
    EXPECT_EQ(model->themeMode(), 0);
    std::vector<int> modes;
    for (int i = 0; i < 3; ++i) {
        // Not awaited: the mode reads as changed right after the call, although the file is
        // written later.
        model->cycleThemeMode();
        modes.push_back(model->themeMode());
    }
    EXPECT_EQ(modes, (std::vector<int>{1, 2, 0}));
    // Each half second starts once its write is on disk (off the event loop).
    const int before = time.pendingTimers();
    ASSERT_TRUE(waitUntil([&] { return time.pendingTimers() >= before + 3; }));
    EXPECT_TRUE(ui.callsNamed(QStringLiteral("applySystemBarsStyle")).empty());
    // One millisecond short of the half second must not be enough. The next one completes it.
    time.advance(Millis(499));
    EXPECT_TRUE(ui.callsNamed(QStringLiteral("applySystemBarsStyle")).empty());
    time.advance(Millis(1));
    // Each tap brings its own call; a later tap does not cancel the timer of an earlier one.
    EXPECT_EQ(ui.callsNamed(QStringLiteral("applySystemBarsStyle")).size(), 3u);

    // A button chooses its mode directly; without a navigator the frame is left alone.
    ui.hasNavigator = false;
    model->selectThemeMode(2);
    EXPECT_EQ(settings().themeMode, ThemeMode::dark);
    drainEvents();
    // The result is left unchecked on purpose of the step after it: whether or not a timer was
    // started, the count has to stay at 3.
    waitUntil([&] { return time.pendingTimers() > 0; }, 500);
    time.advance(Millis(500));
    EXPECT_EQ(ui.callsNamed(QStringLiteral("applySystemBarsStyle")).size(), 3u);
}

TEST_F(SettingsPageModelTest, AccentLabelReadsTheStoredColour)
{
    runTask(container->settings().setPrimaryColor(std::nullopt));
    EXPECT_EQ(model->accentLabel(), QStringLiteral("Dynamic"));
    // With no colour stored, the page still needs one to paint, and here it falls back to the
    // default.
    EXPECT_EQ(model->accentColor().rgba(), 0xFF315AAEu);
    runTask(container->settings().setPrimaryColor(QColor::fromRgba(0xFF315AAE)));
    EXPECT_EQ(model->accentLabel(), QStringLiteral("Default"));
    runTask(container->settings().setPrimaryColor(QColor(Qt::red)));
    EXPECT_EQ(model->accentLabel(), QStringLiteral("Custom"));
    EXPECT_EQ(model->accentColor(), QColor(Qt::red));
}

TEST_F(SettingsPageModelTest, AutostartIsStoredFirstAndARefusalIsShown)
{
    autostartAnswer = false;
    runTask(model->setAutostartAwaited(false));
    // The setting is off although the system refused the change. The refusal is only told to the
    // user and does not undo what was stored.
    EXPECT_FALSE(settings().autostart);
    EXPECT_EQ(recorded, QStringList{QStringLiteral("autostart off")});
    EXPECT_EQ(snackTexts(ui), QStringList{QStringLiteral("Failed to edit autostart")});

    autostartAnswer = true;
    runTask(model->setAutostartAwaited(true));
    EXPECT_TRUE(settings().autostart);
    // Still the one snack bar from the refusal: success says nothing.
    EXPECT_EQ(snackTexts(ui).size(), 1);
}

TEST_F(SettingsPageModelTest, ClearNowIsInertWhileTheHistoryIsEmpty)
{
    ASSERT_TRUE(model->historyEmpty());
    model->clearHistory();
    // Lets a task that was started by mistake run as far as the service, where it would be
    // recorded.
    drainEvents();
    EXPECT_TRUE(recorded.isEmpty());
}

TEST_F(SettingsPageModelTest, LinksOpenThePlaceholderPages)
{
    // Keeps the addresses and opens nothing. It answers false, so both links also go through the
    // case where no browser opens.
    struct RecordingOpener : UrlOpener {
        QList<QUrl> opened;
        bool openUrl(const QUrl& url) override
        {
            opened << url;
            return false;
        }
    };
    auto opener = std::make_shared<RecordingOpener>();
    // The opener is shared by the whole process. The earlier one is kept here and put back before
    // the checks, so that later tests do not reach this recorder.
    const auto previous = setUrlOpener(opener);
    model->sendFeedback();
    model->openHomepage();
    setUrlOpener(previous);
    EXPECT_EQ(opener->opened, (QList<QUrl>{QUrl(QStringLiteral("https://loomtide.example/feedback")),
                                           QUrl(QStringLiteral("https://loomtide.example/"))}));
    // A browser that does not open is not reported.
    EXPECT_TRUE(snackTexts(ui).isEmpty());
}

// The network dialog: what the user typed, what is stored, and what the dialog closes with.
TEST_F(SettingsPageModelTest, NetworkDialogSaveTable)
{
    // The first three fields are the typed texts, the others what the settings must hold after
    // saving. With rangeError set, storedRange is not used: the range from before the save is
    // expected instead.
    struct Case {
        QString port, group, range;
        int storedPort;
        QString storedGroup;
        std::optional<int> storedMulticastPort;
        std::optional<QString> storedRange;
        bool rangeError;
    };
    runTask(container->settings().setScanIpRange(QStringLiteral("192.168.1.1-20")));
    const QString oldRange = QStringLiteral("192.168.1.1-20");
    const std::vector<Case> cases = {
        {"0", "224.0.0.192", "", 41282, "224.0.0.192", std::nullopt, std::nullopt, false},
        {"70000", "224.0.0.192:5000", "", 41282, "224.0.0.192", 5000, std::nullopt, false},
        {"abc", "224.0.0.192:70000", "", 41282, "224.0.0.192", std::nullopt, std::nullopt, false},
        {" 5123 ", "", " 192.168.0.1-99 ", 5123, "", std::nullopt, QStringLiteral("192.168.0.1-99"), false},
        {"5124", "239.1.2.3:x", "not a range", 5124, "239.1.2.3", std::nullopt, QStringLiteral("192.168.0.1-99"), true},
    };
    std::optional<QString> rangeBefore = oldRange;
    for (const Case& c : cases) {
        // A new dialog for each row, while the settings underneath are shared.
        NetworkSettingsDialogModel dialog(container->settings(), ui, nullptr);
        dialog.setTexts(c.port, c.group, c.range);
        ui.clearCalls();
        const int closedWith = runTask(dialog.saveAwaited());
        // The dialog closes with the port it stored, not with the text: "abc" gives 41282. An
        // invalid range does not hold the port back.
        EXPECT_EQ(closedWith, c.storedPort) << c.port.toStdString();
        EXPECT_EQ(settings().port, c.storedPort);
        EXPECT_EQ(settings().multicastGroup, c.storedGroup) << c.group.toStdString();
        EXPECT_EQ(settings().multicastPort, c.storedMulticastPort) << c.group.toStdString();
        const std::optional<QString> expectedRange = c.rangeError ? rangeBefore : c.storedRange;
        EXPECT_EQ(settings().scanIpRange, expectedRange) << c.range.toStdString();
        EXPECT_EQ(snackTexts(ui), c.rangeError ? QStringList{QStringLiteral("Invalid IP range")} : QStringList{});
        rangeBefore = settings().scanIpRange;
    }
}

TEST_F(SettingsPageModelTest, NetworkDialogStoresInOrderAndTheTilesRestartWithItsPort)
{
    // Every field different from what is stored, so each setter shows as one change.
    runTask(container->settings().setPort(41282));
    runTask(container->settings().setMulticastGroup(QStringLiteral("224.0.0.192")));
    runTask(container->settings().setMulticastPort(std::nullopt));
    runTask(container->settings().setMulticastScan(true));
    runTask(container->settings().setMdnsScan(true));
    runTask(container->settings().setFullNetScan(true));
    runTask(container->settings().setScanIpRange(std::nullopt));

    NetworkSettingsDialogModel dialog(container->settings(), ui, nullptr);
    // The stored multicast port is none, so the group shows without a colon.
    EXPECT_EQ(dialog.portText(), QStringLiteral("41282"));
    EXPECT_EQ(dialog.groupText(), QStringLiteral("224.0.0.192"));
    EXPECT_EQ(dialog.rangeText(), QString());
    dialog.setTexts(QStringLiteral("5000"), QStringLiteral("239.0.0.9:6000"), QStringLiteral("10.0.0.1-10.0.0.9"));
    dialog.setChecks(false, false, false);

    QStringList order;
    SettingsState last = settings();
    // Compares each signal with the state at the previous one and names the fields that differ.
    // The snapshot has to move on every time, or a field would be listed again at each later
    // signal.
    QObject::connect(&container->settings(), &StateNotifierBase::changed, [&] {
        const SettingsState& now = settings();
        if (now.port != last.port) order << QStringLiteral("port");
        if (now.multicastGroup != last.multicastGroup) order << QStringLiteral("group");
        if (now.multicastPort != last.multicastPort) order << QStringLiteral("multicastPort");
        if (now.multicastScan != last.multicastScan) order << QStringLiteral("multicastScan");
        if (now.mdnsScan != last.mdnsScan) order << QStringLiteral("mdnsScan");
        if (now.fullNetScan != last.fullNetScan) order << QStringLiteral("fullNetScan");
        if (now.scanIpRange != last.scanIpRange) order << QStringLiteral("range");
        last = now;
    });
    // The seven fields are stored one after the other, so a save that stops midway leaves the
    // earlier ones stored.
    EXPECT_EQ(runTask(dialog.saveAwaited()), 5000);
    EXPECT_EQ(order,
              (QStringList{"port", "group", "multicastPort", "multicastScan", "mdnsScan", "fullNetScan", "range"}));

    // The tile opens the dialog with the stored group and its port, and restarts with the port it
    // closes with; a dismissed dialog restarts nothing.
    answers.push_back(std::nullopt);
    runTask(model->editNetwork());
    ASSERT_EQ(shown.size(), 1u);
    auto* opened = shown.back().properties.value(QStringLiteral("model")).value<NetworkSettingsDialogModel*>();
    Q_UNUSED(opened);
    // A dismissed dialog gives no port, so none of the calls that follow a restart may appear.
    EXPECT_TRUE(recorded.isEmpty());

    QString groupShown;
    // The dialog's model is used here, while the dialog counts as open. Once a handler is set, the
    // fixture no longer reads its scripted answers.
    dialogHandler = [&](QUrl, QVariantMap properties) -> QCoro::Task<Navigator::Result> {
        auto* shownModel = properties.value(QStringLiteral("model")).value<NetworkSettingsDialogModel*>();
        groupShown = shownModel->groupText();
        shownModel->updateFirewallRules();
        co_return QVariant(0);
    };
    runTask(model->editNetwork());
    // Group and port are stored apart and joined again for the text field.
    EXPECT_EQ(groupShown, QStringLiteral("239.0.0.9:6000"));
    // The firewall request was started from the handler without waiting for it, so the event loop
    // gets a turn before the check.
    drainEvents();
    EXPECT_TRUE(recorded.contains(QStringLiteral("firewall 5000 239.0.0.9:6000")));
}

TEST_F(SettingsPageModelTest, ADialogClosedWhileSavingStoresNoMore)
{
    NetworkSettingsDialogModel dialog(container->settings(), ui, nullptr);
    dialog.setTexts(QStringLiteral("5000"), QStringLiteral("239.0.0.9"), QString());
    // Closing comes before saving here, so the save finds the dialog already gone at its first
    // step.
    dialog.closed();
    // The save still answers with the typed port, although the checks below find the settings as
    // they were.
    EXPECT_EQ(runTask(dialog.saveAwaited()), 5000);
    EXPECT_EQ(settings().port, 41282);
    EXPECT_EQ(settings().multicastGroup, QStringLiteral("224.0.0.192"));
}

TEST_F(SettingsPageModelTest, LanguageSystemFollowsTheDeviceAndRebuildsTheTray)
{
    LanguageDialogModel dialog(container->settings(), LocaleSettings::instance(), ui,
                               {[this]() -> QCoro::Task<> {
                                    record(QStringLiteral("tray"));
                                    co_return;
                                },
                                nullptr});
    // Counts the requests to close: one for each language chosen.
    QSignalSpy closing(&dialog, &LanguageDialogModel::closeRequested);
    runTask(dialog.selectAwaited(AppLocale::de));
    EXPECT_EQ(settings().locale, AppLocale::de);
    EXPECT_EQ(LocaleSettings::instance().currentLocale(), AppLocale::de);
    // Index 0 is the system's language, so the languages themselves start at 1.
    EXPECT_EQ(dialog.selectedIndex(), 4);
    EXPECT_EQ(closing.size(), 1);

    runTask(dialog.selectAwaited(std::nullopt));
    // No stored language means following the device. The tray is rebuilt for this choice as well,
    // as its texts change with the language.
    EXPECT_EQ(settings().locale, std::nullopt);
    EXPECT_TRUE(LocaleSettings::instance().followsDeviceLocale());
    EXPECT_EQ(dialog.selectedIndex(), 0);
    EXPECT_EQ(recorded, (QStringList{QStringLiteral("tray"), QStringLiteral("tray")}));
    EXPECT_EQ(closing.size(), 2);

    // Every language names itself once the catalogues are loaded.
    runTask(LocaleSettings::instance().ensureAllLoaded());
    const QStringList labels = dialog.labels();
    ASSERT_EQ(labels.size(), 23);
    EXPECT_EQ(labels.at(0), QStringLiteral("System"));
    EXPECT_EQ(labels.at(1), QStringLiteral("English"));
    EXPECT_EQ(labels.at(4), QStringLiteral("Deutsch"));
    // The instance outlives this test, and later ones expect English texts.
    runTask(LocaleSettings::instance().setLocale(AppLocale::en));
}

TEST_F(SettingsPageModelTest, AFailingTrayRebuildLeavesTheLanguageChanged)
{
    failTray = true;
    answers.push_back(std::nullopt);
    // Plays the user choosing French in the open dialog and then closing it without a result.
    dialogHandler = [this](QUrl, QVariantMap properties) -> QCoro::Task<Navigator::Result> {
        auto* dialog = properties.value(QStringLiteral("model")).value<LanguageDialogModel*>();
        co_await dialog->selectAwaited(AppLocale::fr);
        co_return std::nullopt;
    };
    // runTask passes exceptions on, so the tray's error would end the test here if neither the
    // dialog nor the page held it back.
    runTask(model->showLanguageDialog());
    EXPECT_EQ(settings().locale, AppLocale::fr);
    // The rebuild was tried once, after which the service threw.
    EXPECT_EQ(recorded, QStringList{QStringLiteral("tray")});
    EXPECT_EQ(model->languageLabel(), QStringLiteral("Français"));
    // Without a stored language the label names the system choice, not the language in use.
    runTask(container->settings().setLocale(std::nullopt));
    EXPECT_EQ(model->languageLabel(), QStringLiteral("System"));
    runTask(LocaleSettings::instance().setLocale(AppLocale::en));
}

TEST_F(SettingsPageModelTest, TranslationFileSave)
{
    runTask(container->settings().setLocale(AppLocale::zhHans));
    // No tray service is given, as saving a file does not need one. The other records the
    // suggested name and answers with savePath, which is still empty for the first save.
    LanguageDialogModel::Services services{nullptr, [this](QString suggested) -> QCoro::Task<std::optional<QString>> {
                                               record(suggested);
                                               co_return savePath;
                                           }};
    LanguageDialogModel dialog(container->settings(), LocaleSettings::instance(), ui, services);

    // Cancelled: nothing written, nothing said.
    runTask(dialog.saveTranslationFileAwaited());
    // The name is suggested even when the user then cancels. It carries the tag of the language in
    // the settings.
    EXPECT_EQ(recorded, QStringList{QStringLiteral("Loomtide (zh-Hans).json")});
    EXPECT_TRUE(snackTexts(ui).isEmpty());

    // Saved: the bundled file's bytes, over a file that was there.
    QFile bundled(QStringLiteral(":/assets/i18n/zh-Hans.json"));
    ASSERT_TRUE(bundled.open(QIODevice::ReadOnly));
    const QByteArray expected = bundled.readAll();
    // Guards the comparison below: with an empty expected text, a save that wrote nothing would
    // pass.
    ASSERT_FALSE(expected.isEmpty());
    const QString target = data.filePath(QStringLiteral("out.json"));
    {
        // The block closes the file, so its bytes are on disk before the dialog saves over it. Old
        // text left in front or behind would break the comparison with the bundled file.
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old and longer than nothing");
    }
    savePath = target;
    runTask(dialog.saveTranslationFileAwaited());
    QFile written(target);
    // Opened only after the save, and read as raw bytes, so a change of line ends or encoding
    // would show too.
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), expected);
    EXPECT_TRUE(snackTexts(ui).isEmpty());

    // A folder that cannot be written: the error's own text.
    savePath = data.filePath(QStringLiteral("missing/folder/out.json"));
    // The parent folder does not exist and the save does not create it. The failure has to end in
    // a single snack bar, not in an exception out of the task.
    runTask(dialog.saveTranslationFileAwaited());
    ASSERT_EQ(snackTexts(ui).size(), 1);
    EXPECT_FALSE(snackTexts(ui).front().isEmpty());
    // Both are set back: the stored language and the process-wide one.
    runTask(container->settings().setLocale(std::nullopt));
    runTask(LocaleSettings::instance().setLocale(AppLocale::en));
}

TEST(TranslationFileTest, AssetAndSuggestedNames)
{
    // No chosen language falls back to the English file, and the suggested name below does the
    // same.
    EXPECT_EQ(translationAssetPath(std::nullopt), QStringLiteral(":/assets/i18n/en.json"));
    EXPECT_EQ(translationAssetPath(AppLocale::zhHant), QStringLiteral(":/assets/i18n/zh-Hant.json"));
    EXPECT_EQ(translationFileName(QStringLiteral("Loomtide"), AppLocale::de), QStringLiteral("Loomtide (de).json"));
    EXPECT_EQ(translationFileName(QStringLiteral("Loomtide"), std::nullopt), QStringLiteral("Loomtide (en).json"));
    // Every language ships its file.
    for (AppLocale locale : kAllAppLocales)
        EXPECT_TRUE(QFile::exists(translationAssetPath(locale))) << localeTag(locale).toStdString();
}

} // namespace
} // namespace loomtide::test
