#include "history_fixture.h"

#include <QSignalSpy>

#include "i18n/locale_settings.h"
#include "ui/kit/peer_image_provider.h"
#include "ui/pages/history/history_clear.h"
#include "ui/pages/history/history_entry_text.h"
#include "ui/pages/history/history_senders.h"
#include "ui/pages/home/home_page_controller.h"

namespace loomtide::test {
namespace {

using HistoryTabModelTest = HistoryFixture;

TEST_F(HistoryTabModelTest, EmptyHistory)
{
    EXPECT_EQ(chipLabels(), QStringList{QStringLiteral("Start using Loomtide!")});
    EXPECT_EQ(model->selectedSender(), -1);
    EXPECT_EQ(model->visibleCount(), 0);
    EXPECT_FALSE(model->selectEnabled());
}

// The chips and the filter as history arrives: one device chosen by itself, a second brings back all;
// names from favourites (own name first), else the newest alias, else "Unknown"; this device last.
TEST_F(HistoryTabModelTest, ChipsFollowTheHistory)
{
    add({text("1", "one", QStringLiteral("aa"), QStringLiteral("Phone"))});
    EXPECT_EQ(chipLabels(), QStringList{isolated("Phone")});
    EXPECT_EQ(model->selectedSender(), 0);
    EXPECT_EQ(model->filterFingerprint(), QStringLiteral("aa"));
    // No names in the info lines while a device is chosen.
    EXPECT_FALSE(model->rows()->subtitle(0).startsWith(QStringLiteral("Phone")));

    add({text("2", "two", QStringLiteral("bb")), text("3", "three")});
    EXPECT_EQ(chipLabels(), (QStringList{"All", isolated("Unknown"), isolated("Phone"), isolated("This Device")}));
    EXPECT_EQ(model->selectedSender(), -1);
    EXPECT_EQ(ids(), (QStringList{"3", "2", "1"}));
    EXPECT_TRUE(model->rows()->subtitle(2).startsWith(isolated("Phone") + QStringLiteral(" • ↓ • ")));
    EXPECT_TRUE(model->rows()->subtitle(0).startsWith(isolated("This Device") + QStringLiteral(" • ↑ • ")));

    favourite("aa", "Phone", QStringLiteral("My phone"));
    EXPECT_EQ(chipLabels(), (QStringList{"All", isolated("My phone"), isolated("Unknown"), isolated("This Device")}));

    // This device's chip shows exactly the entries without a fingerprint.
    model->selectSender(2);
    EXPECT_EQ(ids(), QStringList{"3"});
    EXPECT_EQ(model->filterFingerprint(), std::nullopt);
    EXPECT_EQ(model->filterName(), QStringLiteral("This Device"));

    // Names and dates follow the interface language, back and forth.
    const ClipboardEntry own = history().state().front();
    const QString english = model->rows()->subtitle(0);
    EXPECT_EQ(english, historyEntrySubtitle(own, std::nullopt, QStringLiteral("en")));
    QSignalSpy rowChanges(model->rows(), &QAbstractItemModel::dataChanged);
    runTask(LocaleSettings::instance().setLocale(AppLocale::de));
    EXPECT_EQ(chipLabels(), (QStringList{"Alle", isolated("My phone"), isolated("Unknown"), isolated("Dieses Gerät")}));
    EXPECT_EQ(rowChanges.count(), 1);
    EXPECT_EQ(model->rows()->subtitle(0), historyEntrySubtitle(own, std::nullopt, QStringLiteral("de")));
    EXPECT_NE(model->rows()->subtitle(0), english);
    EXPECT_EQ(model->emptyText(), QStringLiteral("Noch kein Verlauf"));
    runTask(LocaleSettings::instance().setLocale(AppLocale::en));
    EXPECT_EQ(model->rows()->subtitle(0), english);
    EXPECT_EQ(model->emptyText(), QStringLiteral("No history yet"));
}

// A row shows at most 4,096 characters of an inline text (a character the cut would split is left
// out); copying the entry puts the whole text on the clipboard.
TEST_F(HistoryTabModelTest, RowsShowTheStartOfLongTexts)
{
    const QString emoji = QStringLiteral("😀");
    QString huge(kHistoryRowTextLength - 1, u'a');
    huge += emoji;
    while (huge.size() < 900 * 1024)
        huge += QStringLiteral("more text ") + emoji;
    ClipboardEntry entry = text("big", "");
    entry.text = huge;
    add({entry, text("small", "short")});

    EXPECT_EQ(model->rows()->rows()[0].preview, QStringLiteral("short"));
    const QString shown = model->rows()->data(model->rows()->index(1), HistoryRowsModel::PreviewRole).toString();
    EXPECT_EQ(shown.size(), kHistoryRowTextLength - 1);
    EXPECT_TRUE(shown == huge.left(kHistoryRowTextLength - 1));

    model->copyEntry(row("big"));
    ASSERT_TRUE(waitUntil([&] { return !clipboard.content().formats.empty(); }));
    EXPECT_TRUE(clipboard.content().formats[0].second.text() == huge);
}

// A chosen device is found again by its fingerprint when others arrive or the order changes; a new
// model (the tab made again) shows the same chip; its last entry gone, all entries show.
TEST_F(HistoryTabModelTest, ChosenDeviceStaysChosen)
{
    add({text("1", "a", QStringLiteral("aa"), QStringLiteral("A")),
         text("2", "b", QStringLiteral("bb"), QStringLiteral("B")),
         text("3", "c", QStringLiteral("cc"), QStringLiteral("C"))});
    ASSERT_EQ(chipLabels(), (QStringList{"All", isolated("C"), isolated("B"), isolated("A")}));
    model->selectSender(1);
    EXPECT_EQ(ids(), QStringList{"2"});

    add({text("4", "d", QStringLiteral("dd"), QStringLiteral("D"))});
    EXPECT_EQ(chipLabels(), (QStringList{"All", isolated("D"), isolated("C"), isolated("B"), isolated("A")}));
    EXPECT_EQ(model->selectedSender(), 2);
    EXPECT_EQ(ids(), QStringList{"2"});

    favourite("bb", "B");
    EXPECT_EQ(chipLabels(), (QStringList{"All", isolated("B"), isolated("D"), isolated("C"), isolated("A")}));
    EXPECT_EQ(model->selectedSender(), 0);

    // A new instance of the tab: the same chip.
    model->detach();
    model->attach();
    EXPECT_EQ(model->selectedSender(), 0);
    EXPECT_EQ(ids(), QStringList{"2"});

    runTask(history().remove(QStringLiteral("2")));
    EXPECT_EQ(model->selectedSender(), -1);
    EXPECT_EQ(ids(), (QStringList{"4", "3", "1"}));
}

TEST_F(HistoryTabModelTest, LongChipNamesAreShortened)
{
    add({text("1", "a", QStringLiteral("aa"), QString(33, QLatin1Char('n'))),
         text("2", "b", QStringLiteral("bb"), QString(32, QLatin1Char('m')))});
    EXPECT_EQ(chipLabels(), (QStringList{"All", isolated(QString(32, QLatin1Char('m'))),
                                         isolated(QString(29, QLatin1Char('n')) + "...")}));
}

// Long press enters with that entry, a tap on it ends the mode; "Select" enters empty; invert selects
// all, invert again ends; select all is possible exactly while not all are selected.
TEST_F(HistoryTabModelTest, SelectionTransitions)
{
    add({text("1", "a"), text("2", "b"), text("3", "c")});
    model->longPress(row("2"));
    EXPECT_TRUE(model->selectionMode());
    EXPECT_EQ(model->selectedIds(), QStringList{"2"});
    EXPECT_EQ(texts("hideSnackBar").size(), 1);
    // A long press never unselects; it adds.
    model->longPress(row("2"));
    model->longPress(row("3"));
    EXPECT_EQ(model->selectedIds(), (QStringList{"2", "3"}));
    model->tap(row("3"));
    model->tap(row("2"));
    EXPECT_FALSE(model->selectionMode());
    EXPECT_TRUE(model->selectedIds().isEmpty());
    EXPECT_EQ(reported, (std::vector<bool>{true, false}));

    model->enterSelection();
    EXPECT_TRUE(model->selectionMode());
    EXPECT_FALSE(model->canActOnSelection());
    EXPECT_TRUE(model->canSelectAll());
    model->invertSelection();
    EXPECT_EQ(model->selectedIds(), (QStringList{"3", "2", "1"}));
    EXPECT_FALSE(model->canSelectAll());
    model->toggleSelected(row("1"));
    EXPECT_TRUE(model->canSelectAll());
    model->selectAll();
    EXPECT_FALSE(model->canSelectAll());
    EXPECT_EQ(model->barCount(), 3);
    model->invertSelection();
    EXPECT_FALSE(model->selectionMode());
    // While the bar fades out it keeps its figures.
    EXPECT_EQ(model->barCount(), 3);
    EXPECT_EQ(model->barTotal(), 3);

    // Close with nothing selected, and a chip chosen, end it too.
    model->enterSelection();
    model->exitSelection();
    EXPECT_FALSE(model->selectionMode());
    model->longPress(0);
    model->selectSender(-1);
    EXPECT_FALSE(model->selectionMode());
    // Tapping outside selection mode copies instead.
    model->tap(row("1"));
    ASSERT_TRUE(waitUntil([&] { return !texts("showInfoSnackBar").isEmpty(); }));
    EXPECT_EQ(texts("showInfoSnackBar"), QStringList{"Copied to clipboard"});
    EXPECT_FALSE(model->selectionMode());
}

// A selected entry that leaves the history ends the mode after the current loop turn; another tab
// ends it at once; the tab going away reports it off.
TEST_F(HistoryTabModelTest, AutomaticEnds)
{
    add({text("1", "a"), text("2", "b")});
    model->longPress(row("1"));
    runTask(history().remove(QStringLiteral("1")));
    EXPECT_TRUE(model->selectionMode());
    drainEvents();
    EXPECT_FALSE(model->selectionMode());

    model->longPress(row("2"));
    model->homeTabChanged(HomeTabs::History);
    EXPECT_TRUE(model->selectionMode());
    model->homeTabChanged(HomeTabs::Devices);
    EXPECT_FALSE(model->selectionMode());

    model->longPress(row("2"));
    reported.clear();
    model->detach();
    EXPECT_EQ(reported, std::vector<bool>{false});
    model->attach();
    EXPECT_FALSE(model->selectionMode());
    EXPECT_EQ(model->barCount(), 0);
}

// However the mode ends, the bar keeps the count and total it last showed while it fades out; a new
// instance of the tab starts from 0.
TEST_F(HistoryTabModelTest, SelectionBarKeepsItsFiguresWhenTheModeEnds)
{
    add({text("1", "a"), text("2", "b"), text("3", "c")});
    struct Case {
        const char* name;
        std::function<void()> select;
        std::function<void()> end;
        int count;
    };
    const std::vector<Case> cases = {
        {"the last one unselected", [&] { model->longPress(row("2")); }, [&] { model->tap(row("2")); }, 1},
        {"the close button",
         [&] {
             model->longPress(row("1"));
             model->tap(row("3"));
         },
         [&] { model->exitSelection(); }, 2},
        {"inverting all",
         [&] {
             model->enterSelection();
             model->selectAll();
         },
         [&] { model->invertSelection(); }, 3},
        {"a chip chosen", [&] { model->longPress(row("3")); }, [&] { model->selectSender(-1); }, 1},
        {"another home tab", [&] { model->longPress(row("3")); }, [&] { model->homeTabChanged(HomeTabs::Devices); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.select();
        ASSERT_TRUE(model->selectionMode());
        ASSERT_EQ(model->barCount(), c.count);
        c.end();
        EXPECT_FALSE(model->selectionMode());
        EXPECT_TRUE(model->selectedIds().isEmpty());
        EXPECT_EQ(model->barCount(), c.count);
        EXPECT_EQ(model->barTotal(), 3);
    }
    model->detach();
    model->attach();
    EXPECT_EQ(model->barCount(), 0);
    EXPECT_EQ(model->barTotal(), 0);
}

TEST_F(HistoryTabModelTest, DeleteSelected)
{
    add({text("1", "a"), text("2", "b"), text("3", "c"), text("4", "d")});
    model->enterSelection();
    model->toggleSelected(row("2"));
    model->toggleSelected(row("4"));
    // Cancel: nothing changes, the mode stays.
    runTask(model->deleteSelected());
    EXPECT_EQ(ui.callsNamed(QStringLiteral("showConfirmDialog")).front().args,
              (QStringList{"Delete selected?", "This action cannot be undone."}));
    EXPECT_EQ(history().state().size(), 4u);
    EXPECT_TRUE(model->selectionMode());

    ui.confirmAnswers.push_back(true);
    runTask(model->deleteSelected());
    EXPECT_EQ(ids(), (QStringList{"3", "1"}));
    EXPECT_FALSE(model->selectionMode());
    model->longPress(row("1"));
    model->toggleSelected(row("3"));
    model->toggleSelected(row("1"));
    model->toggleSelected(row("1"));
    ui.confirmAnswers.push_back(true);
    runTask(model->deleteSelected());
    EXPECT_EQ(texts("showInfoSnackBar"), (QStringList{"(2) Deleted permanently", "(2) Deleted permanently"}));

    add({text("5", "e")});
    model->longPress(0);
    ui.confirmAnswers.push_back(true);
    runTask(model->deleteSelected());
    EXPECT_EQ(texts("showInfoSnackBar").last(), QStringLiteral("Deleted permanently"));
}

// Images only share their files; texts are one text joined by line feeds; a file share ends the mode
// only on success, a text share always; neither files nor texts does nothing.
TEST_F(HistoryTabModelTest, ShareSelected)
{
    const QString folder = store->historyDirectory();
    add({image("1", "IMG_1.png"), image("2", "IMG_2.png"), text("3", "three"), text("4", "four"), text("5", "")});
    model->enterSelection();
    model->toggleSelected(row("1"));
    model->toggleSelected(row("2"));
    share.status = ShareStatus::dismissed;
    runTask(model->shareSelected(QRectF(5, 6, 7, 8)));
    ASSERT_EQ(share.requests.size(), 1u);
    EXPECT_EQ(share.requests[0], (ShareRequest{std::nullopt, QStringList{folder + "/IMG_1.png", folder + "/IMG_2.png"},
                                               QRectF(5, 6, 7, 8)}));
    EXPECT_TRUE(model->selectionMode());
    share.status = ShareStatus::success;
    runTask(model->shareSelected({}));
    EXPECT_FALSE(model->selectionMode());

    model->enterSelection();
    model->toggleSelected(row("4"));
    model->toggleSelected(row("3"));
    share.status = ShareStatus::dismissed;
    runTask(model->shareSelected({}));
    EXPECT_EQ(share.requests.back().text, QStringLiteral("four\nthree"));
    EXPECT_FALSE(share.requests.back().files);
    EXPECT_FALSE(model->selectionMode());

    // Neither files nor text: nothing happens and the mode stays.
    const std::size_t shared = share.requests.size();
    model->longPress(row("5"));
    runTask(model->shareSelected({}));
    EXPECT_EQ(share.requests.size(), shared);
    EXPECT_TRUE(model->selectionMode());
    EXPECT_TRUE(texts("showErrorSnackBar").isEmpty());
}

// A share failure ends the mode before the error snack bar shows; a stored name outside the history
// folder is refused before anything is shared.
TEST_F(HistoryTabModelTest, ShareFailures)
{
    ClipboardEntry escaping = text("2", "x");
    escaping.files = QStringList{QStringLiteral("../preferences.json")};
    add({text("1", "a"), escaping});
    model->longPress(row("1"));
    share.failWith = QStringLiteral("Could not open the mail composer: no portal");
    // How many error snack bars had shown when the mode went off.
    std::optional<qsizetype> errorsWhenOff;
    QObject::connect(model.get(), &HistoryTabModel::selectionModeChanged, [&](bool on) {
        if (!on && !errorsWhenOff) errorsWhenOff = texts("showErrorSnackBar").size();
    });
    runTask(model->shareSelected({}));
    EXPECT_FALSE(model->selectionMode());
    EXPECT_EQ(errorsWhenOff, qsizetype(0));
    EXPECT_EQ(texts("showErrorSnackBar"), QStringList{"Could not open the mail composer: no portal"});

    share.failWith.reset();
    share.requests.clear();
    model->longPress(row("2"));
    runTask(model->shareSelected({}));
    EXPECT_TRUE(share.requests.empty());
    EXPECT_FALSE(model->selectionMode());
    EXPECT_TRUE(texts("showErrorSnackBar").last().startsWith(QStringLiteral("File outside the history folder")));
}

// One entry: an image alone, else its text; the answer is not looked at; a failure is reported.
TEST_F(HistoryTabModelTest, ShareEntry)
{
    ClipboardEntry captioned = image("1", "IMG_1.png");
    captioned.text = QStringLiteral("caption");
    add({captioned, text("2", "two")});
    runTask(model->runShareEntry(row("1"), QRectF(0, 0, 10, 10)));
    EXPECT_EQ(share.requests.back().files, QStringList{store->historyDirectory() + "/IMG_1.png"});
    EXPECT_EQ(share.requests.back().text, std::nullopt);
    runTask(model->runShareEntry(row("2"), {}));
    EXPECT_EQ(share.requests.back().text, QStringLiteral("two"));
    share.failWith = QStringLiteral("no portal");
    runTask(model->runShareEntry(row("2"), {}));
    EXPECT_EQ(texts("showErrorSnackBar"), QStringList{"no portal"});
}

// The tab gone while a share waits: nothing is reported and nothing changes afterwards.
TEST_F(HistoryTabModelTest, NothingAfterTheTabIsGone)
{
    add({text("1", "a")});
    model->longPress(0);
    share.hold = true;
    share.failWith.reset();
    bool done = false;
    startDetached(
        [](HistoryTabModel* m, bool* flag) -> QCoro::Task<> {
            co_await m->shareSelected({});
            *flag = true;
        }(model.get(), &done),
        QStringLiteral("share"));
    drainEvents();
    model->detach();
    share.release();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(texts("showErrorSnackBar").isEmpty());
    EXPECT_FALSE(model->selectionMode());
}

TEST_F(HistoryTabModelTest, ClearHistoryConfirmed)
{
    // Empty: no dialog at all.
    runTask(clearHistoryConfirmed(ui, history(), std::nullopt, std::nullopt));
    EXPECT_TRUE(ui.callsNamed(QStringLiteral("showConfirmDialog")).empty());

    add({text("1", "a", QStringLiteral("aa"), QStringLiteral("Phone")), text("2", "b", QStringLiteral("bb")),
         text("3", "c")});
    // Cancel: nothing.
    runTask(clearHistoryConfirmed(ui, history(), QStringLiteral("aa"), QStringLiteral("Phone")));
    EXPECT_EQ(ui.callsNamed(QStringLiteral("showConfirmDialog")).back().args,
              (QStringList{"Clear history for " + isolated("Phone") + "?", "This action cannot be undone."}));
    EXPECT_EQ(history().state().size(), 3u);

    // One device's entries only; without a name the fingerprint names it.
    ui.confirmAnswers.push_back(true);
    runTask(clearHistoryConfirmed(ui, history(), QStringLiteral("bb"), std::nullopt));
    EXPECT_EQ(ui.callsNamed(QStringLiteral("showConfirmDialog")).back().args.front(),
              "Clear history for " + isolated("bb") + "?");
    EXPECT_EQ(ids(), (QStringList{"3", "1"}));
    EXPECT_EQ(texts("showInfoSnackBar"), QStringList{"History cleared for " + isolated("bb")});

    // This device's chip has no fingerprint: everything goes.
    model->selectSender(1);
    ASSERT_EQ(model->filterName(), QStringLiteral("This Device"));
    ui.confirmAnswers.push_back(true);
    runTask(clearHistoryConfirmed(ui, history(), model->filterFingerprint(), model->filterName()));
    EXPECT_EQ(ui.callsNamed(QStringLiteral("showConfirmDialog")).back().args.front(), QStringLiteral("Clear history?"));
    EXPECT_TRUE(history().state().empty());
    EXPECT_EQ(texts("showInfoSnackBar").last(), QStringLiteral("History cleared"));

    // The screen gone while the dialog was open: cleared, but nothing shown.
    add({text("4", "d")});
    ui.confirmAnswers.push_back(true);
    ui.unmountAfterCalls = 1;
    runTask(clearHistoryConfirmed(ui, history(), std::nullopt, std::nullopt));
    EXPECT_TRUE(history().state().empty());
    EXPECT_EQ(texts("showInfoSnackBar").size(), 2);
}

// An image whose name leads outside the folder shows the error icon (no URL) but stays a row.
TEST_F(HistoryTabModelTest, RowsOfImages)
{
    add({image("1", "IMG_1.png"), text("2", "two")});
    ClipboardEntry escaping = text("3", "");
    escaping.text.reset();
    escaping.imageFile = QStringLiteral("../x.png");
    add({escaping});
    const auto& rows = model->rows()->rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[0].hasImage);
    EXPECT_TRUE(rows[0].imageUrl.isEmpty());
    EXPECT_EQ(rows[1].preview, QStringLiteral("two"));
    // Through the provider that reads only the accepted raster formats.
    EXPECT_EQ(rows[2].imageUrl, PeerImageProvider::urlFor(store->historyDirectory() + "/IMG_1.png"));
    EXPECT_EQ(rows[2].preview, QStringLiteral("-"));
}

// An added entry brings its own row only: the chips are derived again only when they change (a
// sender arrives or leaves, another device moves up or is renamed), and the rows are those a full
// rebuild gives, with all devices shown and with one chosen, while the history is cut at its depth.
TEST_F(HistoryTabModelTest, AnAddedEntryGivesTheRowsAndChipsOfAFullRebuild)
{
    runTask(container->settings().setHistoryDepth(10));
    favourite("fav", "Favourite phone", QStringLiteral("My phone"));
    // What the model shows against a model made now over the same history and filter.
    const auto rebuilt = [&] {
        auto fresh = std::make_unique<HistoryTabModel>(ui, history(), container->favorites(), *store, DeviceType::linux,
                                                       HistoryTabModel::Services{});
        fresh->attach();
        if (model->selectedSender() != fresh->selectedSender()) fresh->selectSender(model->selectedSender());
        return fresh;
    };
    struct Step {
        const char* id;
        std::optional<QString> fingerprint;
        std::optional<QString> alias;
        bool chipsChange;
        bool image = false;
    };
    const QString fav = QStringLiteral("fav"), other = QStringLiteral("other"), third = QStringLiteral("third");
    const std::vector<Step> steps = {
        {"1", fav, QStringLiteral("Phone"), true},
        {"2", std::nullopt, std::nullopt, true},
        {"3", fav, QStringLiteral("Phone"), false},
        {"4", other, QStringLiteral("Laptop"), true},
        {"5", other, QStringLiteral("Laptop"), false},
        {"6", std::nullopt, std::nullopt, false, true},
        {"7", third, std::nullopt, true},
        // Another device moves up by its newest entry.
        {"8", other, QStringLiteral("Laptop"), true},
        {"9", other, QStringLiteral("Laptop"), false},
        // ... and is renamed by it.
        {"10", other, QStringLiteral("Work laptop"), true},
        {"11", fav, QStringLiteral("Phone renamed"), false},
        {"12", std::nullopt, std::nullopt, false},
        // From here the depth cuts an entry at each step.
        {"13", other, QStringLiteral("Work laptop"), false},
        {"14", other, QStringLiteral("Work laptop"), false},
        {"15", std::nullopt, std::nullopt, false},
        {"16", third, std::nullopt, true},
        {"17", std::nullopt, std::nullopt, false, true},
        {"18", third, std::nullopt, false},
        {"19", third, std::nullopt, false},
        {"20", third, std::nullopt, false},
        // The favourite's last entry leaves.
        {"21", third, std::nullopt, true},
        {"22", third, std::nullopt, false},
        {"23", third, std::nullopt, false},
        // The other device's last entry leaves.
        {"24", third, std::nullopt, true},
        {"25", third, std::nullopt, false},
        {"26", third, std::nullopt, false},
        // This device's last entry leaves.
        {"27", third, std::nullopt, true},
    };
    QSignalSpy chipChanges(model.get(), &HistoryTabModel::chipsChanged);
    QSignalSpy resets(model->rows(), &QAbstractItemModel::modelReset);
    QSignalSpy changedRows(model->rows(), &QAbstractItemModel::dataChanged);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "all devices" : "the other device chosen");
        if (pass == 1) {
            runTask(history().clear());
            add({text("0", "other's first", other, QStringLiteral("Work laptop")), text("00", "own")});
            model->selectSender(0);
            ASSERT_EQ(model->filterFingerprint(), other);
        }
        for (const Step& step : steps) {
            SCOPED_TRACE(step.id);
            ClipboardEntry entry = step.image ? image(step.id, "IMG_x.png", step.fingerprint)
                                              : text(step.id, step.id, step.fingerprint, step.alias);
            entry.alias = step.alias;
            chipChanges.clear();
            changedRows.clear();
            QSignalSpy inserted(model->rows(), &QAbstractItemModel::rowsInserted);
            add({entry});
            if (pass == 0) {
                EXPECT_EQ(chipChanges.count(), step.chipsChange ? 1 : 0);
            }
            if (pass == 0 && !step.chipsChange) {
                EXPECT_LE(inserted.count(), 1);
                EXPECT_EQ(changedRows.count(), 0);
            }
            const auto fresh = rebuilt();
            EXPECT_EQ(model->rows()->rows(), fresh->rows()->rows());
            EXPECT_EQ(model->chips(), fresh->chips());
            EXPECT_EQ(model->selectedSender(), fresh->selectedSender());
            EXPECT_EQ(model->visibleCount(), fresh->visibleCount());
        }
    }
    EXPECT_EQ(resets.count(), 0);
}

} // namespace
} // namespace loomtide::test
