#pragma once

#include "ui/kit/keyed_list_model.h"
#include "ui/pages/clipboard/device_list_model.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <vector>

namespace loomtide {

struct ClipboardTabRow;

// The rows of the clipboard tab's one scrolling list below its header: the listed devices, the
// other devices' expander, and the other devices while their section is shown. Follows the two
// device lists row by row, so the list makes cards only for rows that come.
class ClipboardTabRows : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(loomtide::DeviceListModel* visibleDevices READ visibleDevices WRITE setVisibleDevices NOTIFY
                   visibleDevicesChanged)
    Q_PROPERTY(
        loomtide::DeviceListModel* otherDevices READ otherDevices WRITE setOtherDevices NOTIFY otherDevicesChanged)
    Q_PROPERTY(bool otherDevicesShown READ otherDevicesShown WRITE setOtherDevicesShown NOTIFY otherDevicesShownChanged)
public:
    enum Kind { Device, Expander, OtherDevice };
    Q_ENUM(Kind)
    // The device lists' roles, and the row's kind.
    enum Role { KindRole = DeviceListModel::SendProgressRole + 1 };

    explicit ClipboardTabRows(QObject* parent = nullptr);
    ~ClipboardTabRows() override;

    DeviceListModel* visibleDevices() const { return m_visible; }
    void setVisibleDevices(DeviceListModel* model);
    DeviceListModel* otherDevices() const { return m_other; }
    void setOtherDevices(DeviceListModel* model);
    bool otherDevicesShown() const { return m_otherShown; }
    void setOtherDevicesShown(bool shown);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void visibleDevicesChanged();
    void otherDevicesChanged();
    void otherDevicesShownChanged();

private:
    void follow(DeviceListModel* model);
    void sync();

    QPointer<DeviceListModel> m_visible;
    QPointer<DeviceListModel> m_other;
    bool m_otherShown = false;
    std::vector<ClipboardTabRow> m_rows;
};

} // namespace loomtide
