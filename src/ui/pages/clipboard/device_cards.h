#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace loomtide {

// The device cards' text helpers for QML ("DeviceCards").
class DeviceCards : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // "#" and the last part of the address.
    Q_INVOKABLE static QString shortIpText(const QString& ip);
};

} // namespace loomtide
