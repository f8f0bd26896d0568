#pragma once

#include "ui/kit/keyed_list_model.h"

#include <QtQml/qqmlregistration.h>
#include <vector>

namespace loomtide {

// Declared here only: moc cannot read the device records' headers.
struct DeviceRow;

// Device cards for a QML list, keyed by the device's address: an arrival, a departure or a new
// order reaches the view as row signals, and a progress tick redraws a card without making it anew.
class DeviceListModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The clipboard tab's view model makes its device lists")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        IpRole = Qt::UserRole + 1,
        PortRole,
        FingerprintRole,
        NameRole,
        DeviceTypeRole,
        IconRole,
        PairedRole,
        // Fractions 0..1, or -1 while no transfer with the device exists.
        ReceiveProgressRole,
        SendProgressRole,
    };

    explicit DeviceListModel(QObject* parent = nullptr);
    ~DeviceListModel() override;

    int count() const;
    const std::vector<DeviceRow>& rows() const { return m_rows; }
    void setRows(std::vector<DeviceRow> rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // One role of a row, and the roles by name: shared with the lists built over these rows.
    static QVariant roleValue(const DeviceRow& row, int role);
    static QHash<int, QByteArray> deviceRoleNames();

    // A row's values by role name, for tests and QML ("name", "ip", ...).
    Q_INVOKABLE QVariantMap get(int row) const;

signals:
    void countChanged();
    // After setRows changed any row.
    void rowsSynced();

private:
    std::vector<DeviceRow> m_rows;
};

} // namespace loomtide
