/*
 * Tests that models showing devices tell a view about changes through row insertions, removals,
 * moves and data changes instead of resets. RowMirror rebuilds a list from those signals alone,
 * and a test compares it with the expected addresses and counts, while Qt's model tester watches
 * the model's own consistency. The mirror copies the rows it finds when built and counts from
 * there, so a test builds it just before the change it measures. The same check runs on fixed
 * cases, random rounds, the tab's combined list and the view model over the registry.
 */
#include "clipboard_tab_fixture.h"

#include "core/model/device.h"
#include "ui/pages/clipboard/clipboard_tab_devices.h"
#include "ui/pages/clipboard/clipboard_tab_rows.h"
#include "ui/pages/clipboard/device_list_model.h"
#include "ui/pages/pairing/pair_candidates_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <random>

namespace loomtide::test {
namespace {

// A view that knows a model only through its row signals: it keeps each row's address, and counts
// the rows it had to make (inserted) and the resets. After every change its rows must equal the
// model's.
class RowMirror {
public:
    explicit RowMirror(QAbstractItemModel& model) : m_model(model), m_resets(&model, &QAbstractItemModel::modelReset)
    {
        // The role is looked up by its name, so one mirror fits models that number their roles
        // differently.
        m_ipRole = model.roleNames().key("ip");
        for (int row = 0; row < model.rowCount(); ++row)
            rows << ipAt(row);
        // Both ends of the range are inclusive: a signal for rows 2 to 3 adds 2 to made. The
        // addresses are read during the signal, so the model must already hold the new rows when
        // it sends it.
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model, [this](const QModelIndex&, int a, int b) {
            for (int row = a; row <= b; ++row)
                rows.insert(row, ipAt(row));
            made += b - a + 1;
        });
        // The model has dropped these rows by now, so the mirror cuts them by position and reads
        // nothing back.
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model,
                         [this](const QModelIndex&, int a, int b) { rows.remove(a, b - a + 1); });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, &model,
                         [this](const QModelIndex&, int a, int b, const QModelIndex&, int to) {
                             const QStringList moving = rows.mid(a, b - a + 1);
                             rows.remove(a, b - a + 1);
                             // Qt gives the destination in the numbering before the move, so a
                             // move down must subtract the rows just taken out. Moving row 0 of f,
                             // a, b, c to 4 inserts at 4 - 1 = 3 and gives a, b, c, f; moving row
                             // 3 to 0 needs no correction.
                             const int at = to > a ? to - moving.size() : to;
                             for (int i = 0; i < moving.size(); ++i)
                                 rows.insert(at + i, moving[i]);
                             // Counts signals, not rows: a block moved together is one move.
                             ++moves;
                         });
        // Records the address without touching rows, so a model that swaps a row's device under a
        // mere data change leaves the mirror wrong and fails the comparison.
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                         [this](const QModelIndex& a, const QModelIndex& b) {
                             for (int row = a.row(); row <= b.row(); ++row)
                                 changed << ipAt(row);
                         });
    }
    QString ipAt(int row) const { return m_model.data(m_model.index(row, 0), m_ipRole).toString(); }
    QStringList modelRows() const
    {
        QStringList out;
        for (int row = 0; row < m_model.rowCount(); ++row)
            out << ipAt(row);
        return out;
    }
    int resets() const { return static_cast<int>(m_resets.count()); }

    QStringList rows;
    QStringList changed;
    int made = 0;
    int moves = 0;

private:
    QAbstractItemModel& m_model;
    QSignalSpy m_resets;
    int m_ipRole = 0;
};

// Every field follows from the arguments, so the same address gives an equal device each time. An
// empty alias falls back to the address.
Device deviceAt(const QString& ip, const QString& alias = {})
{
    return Device{ip, 41282, QStringLiteral("fp-") + ip, alias.isEmpty() ? ip : alias, std::nullopt, DeviceType::linux};
}

// Keeps the order of the addresses. Rows built twice for one address are equal, which lets a test
// demand that a pure reorder reports no data change.
std::vector<DeviceRow> deviceRows(const QStringList& ips)
{
    std::vector<DeviceRow> rows;
    for (const QString& ip : ips)
        rows.push_back(DeviceRow{deviceAt(ip), ip, false, std::nullopt, std::nullopt});
    return rows;
}

std::vector<Device> devicesAt(const QStringList& ips)
{
    std::vector<Device> out;
    for (const QString& ip : ips)
        out.push_back(deviceAt(ip));
    return out;
}

// One change from before to after. The rows made must match exactly, while the moves are an upper
// limit, so a diff that needs fewer signals passes too.
struct RowCase {
    const char* what;
    QStringList before;
    QStringList after;
    int made;      // rows the view makes: only the new ones
    int mostMoves; // row moves at most
};

// The move limit is the number of staying rows less the longest run of them already in the right
// order. Reversing four rows keeps one in place and moves 3. In the mixed case a, c and e stay but
// end as e, c, a, so 2 move, while x and y are the 2 rows made.
const std::vector<RowCase> kRowCases = {
    {"arrivals at the end", {"a", "b"}, {"a", "b", "c", "d"}, 2, 0},
    {"arrival between", {"a", "c"}, {"a", "b", "c"}, 1, 0},
    {"first arrivals", {}, {"a", "b", "c"}, 3, 0},
    {"scattered departures", {"a", "b", "c", "d", "e"}, {"b", "d"}, 0, 0},
    {"all gone", {"a", "b", "c"}, {}, 0, 0},
    {"a favourite moves to the front", {"a", "b", "c", "f"}, {"f", "a", "b", "c"}, 0, 1},
    {"the first moves to the end", {"f", "a", "b", "c"}, {"a", "b", "c", "f"}, 0, 1},
    {"two favourites to the front", {"a", "b", "f", "c", "g"}, {"g", "f", "a", "b", "c"}, 0, 2},
    {"reversed", {"a", "b", "c", "d"}, {"d", "c", "b", "a"}, 0, 3},
    {"moves, arrivals and departures together", {"a", "b", "c", "d", "e"}, {"e", "x", "c", "a", "y"}, 2, 2},
};

// Arrivals, departures and new orders reach the view as row signals, never as a reset; rows that
// stay are never made anew. Both lists that show devices diff the same way.
template <typename Model, typename Fill>
void checkRowCases(Fill fill)
{
    for (const RowCase& c : kRowCases) {
        SCOPED_TRACE(c.what);
        Model model;
        // Attached before the first fill so that it checks that one too; in fatal mode an
        // inconsistent model aborts the run.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        fill(model, c.before);
        // Built between the two fills, so the rows of the first fill do not count as made.
        RowMirror mirror(model);
        fill(model, c.after);
        // The model's own rows come first, then the mirror's: if just the second check fails, the
        // data is right and the signals are wrong.
        EXPECT_EQ(mirror.modelRows(), c.after);
        EXPECT_EQ(mirror.rows, c.after);
        EXPECT_EQ(mirror.resets(), 0);
        EXPECT_EQ(mirror.made, c.made);
        EXPECT_LE(mirror.moves, c.mostMoves);
        EXPECT_TRUE(mirror.changed.isEmpty()) << mirror.changed.join(',').toStdString();
    }
}

TEST(DeviceRowsTest, DeviceListChangesByRowSignals)
{
    checkRowCases<DeviceListModel>([](DeviceListModel& m, const QStringList& ips) { m.setRows(deviceRows(ips)); });
}

TEST(DeviceRowsTest, PairCandidatesChangeByRowSignals)
{
    // This model takes bare devices where the other takes finished rows; the lambda hides that
    // difference from the shared check.
    checkRowCases<PairCandidatesModel>(
        [](PairCandidatesModel& m, const QStringList& ips) { m.setDevices(devicesAt(ips)); });
}

// Hundreds of devices coming, going and trading places at random: the view follows through row
// signals alone and makes a card only for each device that arrives.
TEST(DeviceRowsTest, RandomChurnOfHundredsOfDevices)
{
    DeviceListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The model is still empty here, so made counts from the first arrival and can be compared
    // with the total at the end.
    RowMirror mirror(model);
    // A fixed seed, so that a failing round comes back when the test is run again.
    std::mt19937 random(66);
    QStringList ips;
    int next = 0;
    int arrivals = 0;
    for (int round = 0; round < 300; ++round) {
        const int kind = static_cast<int>(random() % 4);
        // A list shorter than three gets arrivals whatever was drawn. This starts the empty list
        // and keeps the size above zero in the other branches, which take a remainder by it.
        if (kind == 0 || ips.size() < 3) {
            const int count = 1 + static_cast<int>(random() % 3);
            for (int i = 0; i < count; ++i)
                ips.insert(static_cast<int>(random() % (ips.size() + 1)),
                           QStringLiteral("10.0.%1.%2").arg(next / 250).arg(next % 250));
            next += count;
            arrivals += count;
        } else if (kind == 1) {
            ips.removeAt(static_cast<int>(random() % ips.size()));
        } else if (kind == 2) {
            // Both positions may be the same, so a round can also hand the model an unchanged
            // list.
            ips.move(static_cast<int>(random() % ips.size()), static_cast<int>(random() % ips.size()));
        } else {
            std::shuffle(ips.begin(), ips.end(), random);
        }
        model.setRows(deviceRows(ips));
        // Stops at the first mismatch, because later rounds build on the mirror's rows and would
        // fail only as a consequence.
        ASSERT_EQ(mirror.rows, ips) << "round " << round;
    }
    EXPECT_EQ(mirror.resets(), 0);
    // A row taken out and inserted again in place of a move would push made above the arrivals.
    EXPECT_EQ(mirror.made, arrivals);
}

// A card whose device changes (a new name, progress) is told as a data change of its row.
TEST(DeviceRowsTest, ChangedDeviceIsADataChange)
{
    DeviceListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRows(deviceRows({"a", "b", "c"}));
    RowMirror mirror(model);
    // The order changes together with the contents: c, renamed, comes to the front and b, with
    // progress, ends last. Row a keeps its contents, so it must not be reported although its
    // position shifts.
    std::vector<DeviceRow> rows = deviceRows({"c", "a", "b"});
    rows[0].name = QStringLiteral("Renamed");
    rows[2].sendProgress = 0.5;
    model.setRows(rows);
    EXPECT_EQ(mirror.rows, (QStringList{"c", "a", "b"}));
    EXPECT_EQ(mirror.made, 0);
    // Sorted because the order of the signals does not matter; a row reported twice would still
    // fail.
    mirror.changed.sort();
    EXPECT_EQ(mirror.changed, (QStringList{"b", "c"}));
    EXPECT_EQ(model.get(0).value("name").toString(), QStringLiteral("Renamed"));
    EXPECT_EQ(mirror.resets(), 0);
}

// The tab's one list: the listed devices, the expander, and the other devices while shown.
TEST(DeviceRowsTest, TabRowsFollowBothListsAndTheSection)
{
    DeviceListModel visible;
    DeviceListModel other;
    ClipboardTabRows rows;
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    rows.setVisibleDevices(&visible);
    rows.setOtherDevices(&other);
    visible.setRows(deviceRows({"a", "b"}));
    // The section is not shown yet, so c adds no row to the combined list.
    other.setRows(deviceRows({"c"}));
    RowMirror mirror(rows);
    const QString expander; // the expander's row carries no address
    // Read from the model itself, as the mirror keeps addresses and could not tell a listed device
    // from one below the expander.
    const auto kinds = [&] {
        QList<int> out;
        for (int row = 0; row < rows.rowCount(); ++row)
            out << rows.data(rows.index(row), ClipboardTabRows::KindRole).toInt();
        return out;
    };
    EXPECT_EQ(mirror.rows, (QStringList{"a", "b", expander}));

    rows.setOtherDevicesShown(true);
    EXPECT_EQ(mirror.rows, (QStringList{"a", "b", expander, "c"}));
    EXPECT_EQ(kinds(), (QList<int>{ClipboardTabRows::Device, ClipboardTabRows::Device, ClipboardTabRows::Expander,
                                   ClipboardTabRows::OtherDevice}));
    EXPECT_EQ(mirror.made, 1);

    // b is hidden now: it goes below the expander (the view model sets the main list first).
    visible.setRows(deviceRows({"a"}));
    // With the main list set first, b has left it before it arrives here, so it is not in both
    // lists at once. It counts as a new row, which takes made from 1 to 2.
    other.setRows(deviceRows({"b", "c"}));
    EXPECT_EQ(mirror.rows, (QStringList{"a", expander, "b", "c"}));
    EXPECT_EQ(kinds(), (QList<int>{ClipboardTabRows::Device, ClipboardTabRows::Expander, ClipboardTabRows::OtherDevice,
                                   ClipboardTabRows::OtherDevice}));
    EXPECT_EQ(mirror.made, 2) << "only b's card is made anew";

    rows.setOtherDevicesShown(false);
    EXPECT_EQ(mirror.rows, (QStringList{"a", expander}));
    // The row d is last in its own list but must land before the expander, not at the end of the
    // combined list.
    visible.setRows(deviceRows({"a", "d"}));
    EXPECT_EQ(mirror.rows, (QStringList{"a", "d", expander}));
    EXPECT_EQ(mirror.resets(), 0);
}

class DeviceRowsTabTest : public ClipboardTabFixture, public ::testing::Test {};

// The clipboard tab's view model over the registry: a device arriving in, or leaving, a list of
// hundreds is one row signal of its list.
TEST_F(DeviceRowsTabTest, RegistryChangesReachTheListAsRows)
{
    std::vector<Device> devices;
    for (int i = 0; i < 300; ++i)
        devices.push_back(device(QStringLiteral("10.1.%1.%2").arg(i / 200).arg(i % 200 + 1), QString::number(i)));
    setDevices(devices);
    DeviceListModel& list = *model->visibleDevices();
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    RowMirror mirror(list);
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);

    devices.push_back(device(QStringLiteral("10.2.0.1"), QStringLiteral("new")));
    setDevices(devices);
    devices.erase(devices.begin() + 150);
    setDevices(devices);
    // Must arrive as a move: sent as a removal and an insertion, it would raise both counts below
    // to 2.
    addFavorite(QStringLiteral("299"), true);

    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(mirror.rows, mirror.modelRows());
    EXPECT_EQ(mirror.rows.value(0), QStringLiteral("10.1.1.100")) << "the favourite leads";
    EXPECT_EQ(mirror.made, 1);
    EXPECT_EQ(mirror.resets(), 0);
}

} // namespace
} // namespace loomtide::test
