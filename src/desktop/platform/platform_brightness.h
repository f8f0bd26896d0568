#pragma once

#include "core/model/theme_mode.h"
#include "core/util/ui_services.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <functional>
#include <optional>

namespace loomtide {

// The desktop's light or dark preference, followed while the app runs: the portal's color-scheme
// setting, read at start and then taken from its SettingChanged signal; where the portal states no
// preference, the lightness of the application palette, re-read on each palette change.
class PlatformBrightness : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool dark READ isDark NOTIFY brightnessChanged)
public:
    explicit PlatformBrightness(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    ThemeBrightness brightness() const { return m_brightness; }
    bool isDark() const { return m_brightness == ThemeBrightness::dark; }

    // Reads the portal's current preference. Never fails: without a portal the palette decides.
    QCoro::Task<> start();

signals:
    void brightnessChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void update();

    QDBusConnection m_bus;
    // The portal's stated preference; none while it states none.
    std::optional<ThemeBrightness> m_portal;
    // A change signal arrived: a start-up read answering later holds an older value.
    bool m_changeSeen = false;
    ThemeBrightness m_brightness;
};

// While the theme mode is "system", hands each new platform brightness to the window frame; under
// "light" and "dark" the frame keeps the theme's. Ends with the context object.
void followPlatformBrightness(PlatformBrightness& platform, QObject* context, std::function<ThemeMode()> themeMode,
                              std::function<void(ThemeBrightness)> setFrame);

} // namespace loomtide
