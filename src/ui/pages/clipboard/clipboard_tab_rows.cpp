/*
 * Merges two device lists and an expander row into one flat list model. A replaced list, new rows
 * in a source or a toggled section all lead to sync(), which builds the complete wanted rows and
 * hands them to syncRows with a key for each. The rows are copies, so reading data never touches
 * the source lists, which are watched but not owned.
 */
#include "ui/pages/clipboard/clipboard_tab_rows.h"

#include "ui/pages/clipboard/clipboard_tab_devices.h"

namespace loomtide {

struct ClipboardTabRow {
    ClipboardTabRows::Kind kind = ClipboardTabRows::Device;
    DeviceRow row;

    bool operator==(const ClipboardTabRow&) const = default;
};

namespace {

// No address holds "#": the expander's key is never a device's.
const QString kExpanderKey = QStringLiteral("#expander");

} // namespace

ClipboardTabRows::ClipboardTabRows(QObject* parent) : KeyedListModel(parent)
{
    // Puts the expander row in place before any device list is set.
    sync();
}

// Defaulted here because the header only declares ClipboardTabRow, and destroying the vector needs
// the complete type.
ClipboardTabRows::~ClipboardTabRows() = default;

void ClipboardTabRows::setVisibleDevices(DeviceListModel* model)
{
    if (model == m_visible) return;
    // Otherwise the replaced list would go on triggering sync().
    if (m_visible) disconnect(m_visible, nullptr, this, nullptr);
    m_visible = model;
    follow(model);
    // The rows are brought up to date before the signal, so a listener already finds the new
    // list's devices.
    sync();
    emit visibleDevicesChanged();
}

void ClipboardTabRows::setOtherDevices(DeviceListModel* model)
{
    if (model == m_other) return;
    if (m_other) disconnect(m_other, nullptr, this, nullptr);
    m_other = model;
    follow(model);
    sync();
    emit otherDevicesChanged();
}

void ClipboardTabRows::setOtherDevicesShown(bool shown)
{
    if (shown == m_otherShown) return;
    m_otherShown = shown;
    sync();
    emit otherDevicesShownChanged();
}

void ClipboardTabRows::follow(DeviceListModel* model)
{
    if (!model) return;
    connect(model, &DeviceListModel::rowsSynced, this, &ClipboardTabRows::sync);
    // Queued, so sync() runs from the event loop once the list is gone; its QPointer then reads
    // null and its rows drop out.
    connect(model, &QObject::destroyed, this, &ClipboardTabRows::sync, Qt::QueuedConnection);
}

void ClipboardTabRows::sync()
{
    std::vector<ClipboardTabRow> next;
    const std::size_t visible = m_visible ? m_visible->rows().size() : 0;
    // Zero while the section is closed or has no list, which also guards the m_other access below.
    // With 3 listed and 2 other devices there are 6 rows when shown, 4 when not.
    const std::size_t other = m_otherShown && m_other ? m_other->rows().size() : 0;
    next.reserve(visible + 1 + other);
    if (m_visible)
        for (const DeviceRow& row : m_visible->rows())
            next.push_back({Device, row});
    next.push_back({Expander, {}});
    if (other > 0)
        for (const DeviceRow& row : m_other->rows())
            next.push_back({OtherDevice, row});
    // The kind is not part of a device's key, so a device that changes section keeps the same key.
    syncRows(
        m_rows, std::move(next),
        [](const ClipboardTabRow& row) { return row.kind == Expander ? kExpanderKey : row.row.device.ip; },
        roleNames().keys());
}

int ClipboardTabRows::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant ClipboardTabRows::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const ClipboardTabRow& row = m_rows[static_cast<std::size_t>(index.row())];
    // Answered before the expander check, since kind is the one role the expander has; its
    // DeviceRow is empty and must not pass for a device.
    if (role == KindRole) return static_cast<int>(row.kind);
    if (row.kind == Expander) return {};
    return DeviceListModel::roleValue(row.row, role);
}

QHash<int, QByteArray> ClipboardTabRows::roleNames() const
{
    QHash<int, QByteArray> roles = DeviceListModel::deviceRoleNames();
    // KindRole is numbered right after SendProgressRole, so a device role added beyond that one
    // must not take the same number.
    roles.insert(KindRole, "kind");
    return roles;
}

} // namespace loomtide
