/*
 * Tests the model behind the devices tab without any window: ordering, listing, editing and
 * unpairing favourites, and renaming this device. Each test gives the model a set of callbacks
 * from a harness; they answer with values the test has put into its fields and note their calls as
 * strings, so a whole sequence can be compared at once. Favourites are kept in an in-memory store
 * that also records its writes. The model's actions are coroutines, run to their end before
 * anything is checked.
 */
#include "../pairing/pairing_test_support.h"
#include "run_task.h"

#include "i18n/locale_settings.h"
#include "ui/pages/devices/devices_tab_model.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace loomtide::test {
namespace {

// The devices tab over favourites in memory, with every dialog and server step recorded.
struct DevicesHarness {
    explicit DevicesHarness(std::vector<FavoriteDevice> stored = {}) : favorites(std::move(stored)) {}

    SettingsState settings;
    // Answers for the dialogs, read when the callback runs, so a test can change them between two
    // actions. An empty one stands for a dialog closed without an answer.
    std::optional<QString> textAnswer;
    std::optional<bool> confirmAnswer;
    std::optional<FavoriteDevice> editAnswer;
    // What the server reports after a restart; left empty, the restart succeeds without giving a
    // state.
    std::optional<ServerState> restartAnswer;
    bool restartFails = false;
    bool tabShown = true;
    QStringList steps;
    // Holds two entries for each question, the title and then the text, so index 0 is the first
    // title and index 1 its text.
    QStringList confirmTitles;
    MemoryFavorites favorites;

    // The callbacks capture this harness and the store is passed by address, so the harness must
    // stay in place and outlive the model built from it.
    DevicesTabModel::Services services()
    {
        DevicesTabModel::Services s;
        s.favorites = &favorites.notifier;
        s.ownDevice = [] { return device(QStringLiteral("Me"), QStringLiteral("10.0.0.2")); };
        s.settings = [this] { return settings; };
        s.setDeviceName = [this](QString name) -> QCoro::Task<> {
            steps << QStringLiteral("name:") + name;
            // The setting is really changed, not just noted, so the model reads the new name when
            // it asks for the settings again.
            settings.deviceName = name;
            co_return;
        };
        s.setPort = [this](int port) -> QCoro::Task<> {
            steps << QStringLiteral("port:%1").arg(port);
            settings.port = port;
            co_return;
        };
        s.restartWith = [this](QString alias, int port) -> QCoro::Task<std::optional<ServerState>> {
            steps << QStringLiteral("restart:%1:%2").arg(alias).arg(port);
            // The step is noted before the throw, so a failed restart still appears in the list.
            // The exception reaches the model where it awaits the restart.
            if (restartFails) throw std::runtime_error("port in use");
            co_return restartAnswer;
        };
        s.clearDevices = [this] { steps << QStringLiteral("clear"); };
        s.smartScan = [this](bool force) -> QCoro::Task<> {
            // Forced and ordinary scans get different entries, so a test can tell which one was
            // started.
            steps << (force ? QStringLiteral("scan:forced") : QStringLiteral("scan"));
            co_return;
        };
        s.askText = [this](QString title, QString value) -> QCoro::Task<std::optional<QString>> {
            steps << QStringLiteral("ask:") + title + QLatin1Char('=') + value;
            co_return textAnswer;
        };
        s.confirm = [this](QString title, QString text) -> QCoro::Task<std::optional<bool>> {
            confirmTitles << title << text;
            co_return confirmAnswer;
        };
        s.editFavorite = [this](FavoriteDevice shown) -> QCoro::Task<std::optional<FavoriteDevice>> {
            Q_UNUSED(shown);
            co_return editAnswer;
        };
        s.tabShown = [this] { return tabShown; };
        return s;
    }
};

std::vector<FavoriteDevice> abc()
{
    return {favorite(QStringLiteral("A")), favorite(QStringLiteral("B")), favorite(QStringLiteral("C"))};
}

// A drop as the list reports it, adjusted and stored: down, up, to the end, onto itself.
TEST(DevicesTabModelTest, ReorderTable)
{
    // The reported place is counted with the dragged row still in the list, so a move down lands
    // one lower. From 0 to 3, A ends at index 2, giving B,C,A; from 1 to 2 the row ends at 1,
    // where it was. A move up needs no correction: from 2 to 0 gives C,A,B.
    const struct {
        int from, reported;
        const char* order;
    } drops[] = {{0, 3, "B,C,A"}, {2, 0, "C,A,B"}, {1, 2, "A,B,C"}, {0, 2, "B,A,C"}, {1, 0, "B,A,C"}, {1, 1, "A,B,C"}};
    for (const auto& d : drops) {
        // A new harness for each drop, so that every one starts from A,B,C with no writes
        // recorded.
        DevicesHarness h(abc());
        DevicesTabModel model(h.services());
        runTask(model.moveFavorite(d.from, DevicesTabModel::reorderTarget(d.from, d.reported)));
        EXPECT_EQ(h.favorites.names().join(QLatin1Char(',')), QString::fromLatin1(d.order))
            << d.from << "->" << d.reported;
        // A row dropped where it was leaves the stored list alone.
        const bool moved = d.from != DevicesTabModel::reorderTarget(d.from, d.reported);
        EXPECT_EQ(h.favorites.written.size(), moved ? 1u : 0u);
    }
}

// The rows list every favourite in order (hidden ones too), by display name.
TEST(DevicesTabModelTest, RowsFollowTheFavourites)
{
    std::vector<FavoriteDevice> list = abc();
    list[1].hideDevice = true;
    list[2].editedAlias = QStringLiteral("Cee");
    DevicesHarness h(list);
    DevicesTabModel model(h.services());
    QSignalSpy changed(&model, &DevicesTabModel::favoritesChanged);
    const QVariantList rows = model.favorites();
    ASSERT_EQ(rows.size(), 3);
    // The name is wrapped in Unicode isolate marks, U+2068 and U+2069, which keep its writing
    // direction from disturbing the text around it.
    EXPECT_EQ(rows[1].toMap().value(QStringLiteral("name")).toString(), QStringLiteral("\u2068B\u2069"));
    EXPECT_TRUE(rows[1].toMap().value(QStringLiteral("hidden")).toBool());
    // An edited alias is shown in place of the device's own.
    EXPECT_EQ(rows[2].toMap().value(QStringLiteral("name")).toString(), QStringLiteral("\u2068Cee\u2069"));
    EXPECT_EQ(model.ownAlias(), QStringLiteral("Me"));

    // The change is made in the store, not through the model, so the signal shows that the model
    // listens to it.
    runTask(h.favorites.notifier.dispatch(RemoveFavoriteAction{QStringLiteral("fp-A")}));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model.favorites().size(), 2);
}

// Editing replaces the favourite where it stands; Cancel changes nothing.
TEST(DevicesTabModelTest, EditKeepsThePlace)
{
    DevicesHarness h(abc());
    DevicesTabModel model(h.services());
    // No answer has been set yet, so this run is the cancelled edit.
    runTask(model.editFavorite(1));
    EXPECT_TRUE(h.favorites.written.empty());

    FavoriteDevice edited = favorite(QStringLiteral("B"));
    edited.editedAlias = QStringLiteral("Bee");
    edited.allowCopy = false;
    edited.hideDevice = true;
    h.editAnswer = edited;
    runTask(model.editFavorite(1));
    ASSERT_EQ(h.favorites.notifier.state().size(), 3u);
    // Same length and the edited entry at index 1: it was replaced, not removed and appended.
    EXPECT_EQ(h.favorites.notifier.state()[1], edited);
    EXPECT_EQ(h.favorites.names().join(QLatin1Char(',')), QStringLiteral("A,B,C"));
}

// Only OK unpairs, and only while the tab is shown; the title names the device literally.
TEST(DevicesTabModelTest, UnpairAsksFirst)
{
    std::vector<FavoriteDevice> list = abc();
    list[0].editedAlias = QStringLiteral("<img src=\"http://x/y.png\"> & <b>bold</b>");
    // A second favourite with the same fingerprint goes too.
    list.push_back(list[0]);
    DevicesHarness h(list);
    DevicesTabModel model(h.services());

    // Closing the dialog and refusing must both leave all four entries, the three devices and the
    // duplicate.
    for (const std::optional<bool>& answer : {std::optional<bool>(), std::optional<bool>(false)}) {
        h.confirmAnswer = answer;
        runTask(model.unpairFavorite(0));
        EXPECT_EQ(h.favorites.notifier.state().size(), 4u);
    }
    // Checked twice: against the catalogue, so the title comes from there, and below against the
    // literal text, so its wording and the unescaped markup are fixed.
    EXPECT_EQ(h.confirmTitles.value(0), catalog().confirmations()->deleteName(
                                            QStringLiteral("\u2068<img src=\"http://x/y.png\"> & <b>bold</b>\u2069")));
    EXPECT_EQ(h.confirmTitles.value(0),
              QStringLiteral("Delete \u2068<img src=\"http://x/y.png\"> & <b>bold</b>\u2069?"));
    EXPECT_EQ(h.confirmTitles.value(1), QStringLiteral("This action cannot be undone."));

    h.confirmAnswer = true;
    // The answer is yes, but the tab is no longer shown, so it must have no effect.
    h.tabShown = false;
    runTask(model.unpairFavorite(0));
    EXPECT_EQ(h.favorites.notifier.state().size(), 4u);

    h.tabShown = true;
    runTask(model.unpairFavorite(0));
    // Four entries become two, because removal goes by fingerprint and takes the duplicate along.
    EXPECT_EQ(h.favorites.names().join(QLatin1Char(',')), QStringLiteral("B,C"));
}

// Renaming: nothing for the same name, an empty answer or Cancel; a new name is stored, the
// server restarted with it and the port setting, the settings made what the server really runs
// with, the devices cleared and a forced scan started.
TEST(DevicesTabModelTest, RenameThisDevice)
{
    // The part after the equals sign is the value the dialog starts with, the current name.
    const QString ask = QStringLiteral("ask:") + catalog().settings()->deviceName() + QStringLiteral("=Desk");
    for (const std::optional<QString>& answer : {std::optional<QString>(), std::optional<QString>(QString()),
                                                 std::optional<QString>(QStringLiteral("Desk"))}) {
        DevicesHarness h;
        h.settings.deviceName = QStringLiteral("Desk");
        h.textAnswer = answer;
        DevicesTabModel model(h.services());
        runTask(model.renameThisDevice());
        // The question is the only step: no name is stored and the server is not restarted.
        EXPECT_EQ(h.steps, QStringList{ask}) << answer.value_or(QStringLiteral("<none>")).toStdString();
    }

    DevicesHarness h;
    h.settings.deviceName = QStringLiteral("Desk");
    h.settings.port = 41282;
    h.textAnswer = QStringLiteral("Studio");
    ServerState running;
    running.alias = QStringLiteral("Studio");
    running.port = 41283;
    h.restartAnswer = running;
    DevicesTabModel model(h.services());
    runTask(model.renameThisDevice());
    // The name is stored twice: first as typed, then as the server reports it. The port goes in as
    // 41282 and comes back as 41283, and the reported one is kept. Clearing comes before the scan,
    // so devices found by it are not thrown away.
    EXPECT_EQ(h.steps, (QStringList{ask, QStringLiteral("name:Studio"), QStringLiteral("restart:Studio:41282"),
                                    QStringLiteral("name:Studio"), QStringLiteral("port:41283"),
                                    QStringLiteral("clear"), QStringLiteral("scan:forced")}));
}

// A restart that fails ends the rename: the name stays stored, nothing is cleared or scanned.
// A restart that answers no state still clears and scans.
TEST(DevicesTabModelTest, RenameWhenTheRestartFails)
{
    DevicesHarness h;
    h.settings.deviceName = QStringLiteral("Desk");
    h.textAnswer = QStringLiteral("Studio");
    h.restartFails = true;
    DevicesTabModel model(h.services());
    runTask(model.renameThisDevice());
    // The name was stored before the restart was tried, and the failure does not take it back.
    EXPECT_EQ(h.settings.deviceName, QStringLiteral("Studio"));
    EXPECT_FALSE(h.steps.contains(QStringLiteral("clear")));
    EXPECT_FALSE(h.steps.contains(QStringLiteral("scan:forced")));

    DevicesHarness none;
    none.settings.deviceName = QStringLiteral("Desk");
    none.textAnswer = QStringLiteral("Studio");
    DevicesTabModel other(none.services());
    runTask(other.renameThisDevice());
    // The first step, the question, is skipped. Without a state there is nothing to store after
    // the restart, so the second name and the port are missing from the list. 41282 is the port
    // the settings start with.
    EXPECT_EQ(none.steps.mid(1), (QStringList{QStringLiteral("name:Studio"), QStringLiteral("restart:Studio:41282"),
                                              QStringLiteral("clear"), QStringLiteral("scan:forced")}));
}

} // namespace
} // namespace loomtide::test
