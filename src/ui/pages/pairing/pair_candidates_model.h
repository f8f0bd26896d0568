#pragma once

#include "ui/kit/keyed_list_model.h"

#include <QtQml/qqmlregistration.h>
#include <vector>

namespace loomtide {

// Declared here only: moc cannot read the device record's header.
struct Device;

// The pair picker's rows, keyed by the device's address: a device that comes or goes is one row
// signal, and the rows that stay keep their delegates.
class PairCandidatesModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The pair picker's model makes its rows")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { NameRole = Qt::UserRole + 1, IpRole, FingerprintRole, DeviceTypeRole };

    explicit PairCandidatesModel(QObject* parent = nullptr);
    ~PairCandidatesModel() override;

    int count() const { return static_cast<int>(m_devices.size()); }
    const std::vector<Device>& devices() const { return m_devices; }
    void setDevices(std::vector<Device> devices);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    std::vector<Device> m_devices;
};

} // namespace loomtide
