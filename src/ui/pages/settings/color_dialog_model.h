#pragma once

#include "core/model/system_colors.h"
#include "core/util/async.h"
#include "core/util/time_source.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace loomtide {

class AppSettingsNotifier;

// The palette of the colour dialog: the 19 standard primary swatches, then black and white. Each
// entry is {name, color, shades: [colors]} (black and white have no shades).
QVariantList accentPalette();

// The colour dialog's state. Every pick recolours the window at once from memory; the preferences
// file is written at most every kStoreInterval while the pointer moves and at once on release,
// OK, Cancel and close, so a drag over the wheel does not rewrite it for every pointer event.
class ColorDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The settings page makes the colour dialog's model")
    Q_PROPERTY(QColor color READ color NOTIFY colorChanged)
    Q_PROPERTY(QString hex READ hex NOTIFY colorChanged)
    // No colour stored: the accent follows the system.
    Q_PROPERTY(bool dynamic READ dynamic NOTIFY colorChanged)
    Q_PROPERTY(QVariantList palette READ palette CONSTANT)
public:
    static constexpr Millis kStoreInterval{250};

    using Preview = std::function<void(std::optional<std::optional<QColor>>)>;

    ColorDialogModel(AppSettingsNotifier& settings, TimeSource& time, std::optional<SystemColors> system,
                     Preview preview, QObject* parent = nullptr);
    ~ColorDialogModel() override;

    QColor color() const;
    QString hex() const;
    bool dynamic() const { return !m_live.has_value(); }
    QVariantList palette() const { return accentPalette(); }
    std::optional<QColor> opening() const { return m_opening; }
    std::optional<QColor> live() const { return m_live; }
    bool finished() const { return m_finished; }

    // A pick while the pointer moves (stored soon) or when it ends (stored now).
    Q_INVOKABLE void pick(const QColor& color, bool final = true);
    // A hex code typed into the code field (RRGGBB, with or without "#"); false when it is none.
    Q_INVOKABLE bool pickHex(const QString& text);
    Q_INVOKABLE void release();
    Q_INVOKABLE void toggleDynamic();
    Q_INVOKABLE void copyHex();
    // OK keeps the live colour; Cancel restores the opening one; any other close keeps it.
    Q_INVOKABLE void accept();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void closed();

signals:
    void colorChanged();
    // Stored and no further store pending, after the dialog closed.
    void done();

private:
    void setLive(std::optional<QColor> color);
    void storeSoon();
    void storeNow();
    QCoro::Task<> storeLoop();
    void finish();

    AppSettingsNotifier& m_settings;
    TimeSource& m_time;
    std::optional<SystemColors> m_system;
    Preview m_preview;
    std::optional<QColor> m_opening;
    std::optional<QColor> m_live;
    TimerHandle m_storeTimer;
    bool m_timerArmed = false;
    bool m_dirty = false;
    bool m_storing = false;
    bool m_finished = false;
    Lifetime m_lifetime;
};

} // namespace loomtide
