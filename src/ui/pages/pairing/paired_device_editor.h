#pragma once

// Hidden from moc: it predefines "linux", a name of DeviceType, and cannot read the enumeration.
#ifndef Q_MOC_RUN
#include "core/model/favorite_device.h"
#endif

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace loomtide {

// The paired device dialog's state over one favourite: its name (shown or being edited), the two
// permissions and the hide flag. Only the OK of the dialog hands a changed favourite back.
class PairedDeviceEditor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The pairing screens make the editor")
    Q_PROPERTY(QString name READ name NOTIFY changed)
    // The name as the title shows it (see peerNameForDisplay).
    Q_PROPERTY(QString shownName READ shownName NOTIFY changed)
    Q_PROPERTY(bool hasCustomName READ hasCustomName NOTIFY changed)
    Q_PROPERTY(bool editing READ editing NOTIFY changed)
    Q_PROPERTY(QString fieldText READ fieldText WRITE setFieldText NOTIFY changed)
    Q_PROPERTY(bool allowCopy READ allowCopy WRITE setAllowCopy NOTIFY changed)
    Q_PROPERTY(bool allowPaste READ allowPaste WRITE setAllowPaste NOTIFY changed)
    Q_PROPERTY(bool hideDevice READ hideDevice WRITE setHideDevice NOTIFY changed)
public:
    explicit PairedDeviceEditor(FavoriteDevice favorite, QObject* parent = nullptr);

    QString name() const { return m_name; }
    QString shownName() const;
    bool hasCustomName() const { return m_hasCustomName; }
    bool editing() const { return m_editing; }
    QString fieldText() const { return m_fieldText; }
    void setFieldText(const QString& text);
    bool allowCopy() const { return m_allowCopy; }
    void setAllowCopy(bool on);
    bool allowPaste() const { return m_allowPaste; }
    void setAllowPaste(bool on);
    bool hideDevice() const { return m_hideDevice; }
    void setHideDevice(bool on);

    Q_INVOKABLE void startEditing();
    // Enter or the done button: a blank field gives the device's own name back.
    Q_INVOKABLE void finishEditing();
    // The favourite the OK button hands back; a name still being edited counts as typed.
    FavoriteDevice result();

signals:
    void changed();

private:
    void takeField(bool resetField);

    FavoriteDevice m_favorite;
    QString m_name;
    bool m_hasCustomName = false;
    bool m_editing = false;
    QString m_fieldText;
    bool m_allowCopy = true;
    bool m_allowPaste = true;
    bool m_hideDevice = false;
};

} // namespace loomtide
