#pragma once

#include "ui/kit/app_icons.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace loomtide {

// Declared here only: moc cannot read the enumeration (it predefines one of its names as a macro).
enum class DeviceType;

// The platform name a screen shows for a device type: "Android", "iOS", "Mac", "Windows", "Linux",
// "Unknown", "This Device" (the same in every language).
QString deviceTypeDisplayName(DeviceType type);
// The icon that device rows, chips and the pairing screens show for a device type.
Icon deviceTypeIcon(DeviceType type);

// The two above for QML ("DeviceTypes"), by the type's index; an index out of range is unknown.
class DeviceTypes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit DeviceTypes(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE static QString name(int type);
    Q_INVOKABLE static loomtide::AppIcons::Icon icon(int type);
};

} // namespace loomtide
