#pragma once

#include "core/util/ui_services.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace loomtide {

// The colour roles and text styles the window binds to ("Theme" in QML), light or dark. A fixed
// teal scheme until the theme built from the seed and the system colours arrives.
class AppTheme : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool dark READ dark NOTIFY brightnessChanged)
    Q_PROPERTY(QColor primary READ primary NOTIFY brightnessChanged)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY brightnessChanged)
    Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY brightnessChanged)
    Q_PROPERTY(QColor onPrimaryContainer READ onPrimaryContainer NOTIFY brightnessChanged)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY brightnessChanged)
    Q_PROPERTY(QColor secondaryContainer READ secondaryContainer NOTIFY brightnessChanged)
    Q_PROPERTY(QColor onSecondaryContainer READ onSecondaryContainer NOTIFY brightnessChanged)
    Q_PROPERTY(QColor error READ error NOTIFY brightnessChanged)
    Q_PROPERTY(QColor onError READ onError NOTIFY brightnessChanged)
    Q_PROPERTY(QColor errorContainer READ errorContainer NOTIFY brightnessChanged)
    Q_PROPERTY(QColor onErrorContainer READ onErrorContainer NOTIFY brightnessChanged)
    Q_PROPERTY(QColor surface READ surface NOTIFY brightnessChanged)
    Q_PROPERTY(QColor onSurface READ onSurface NOTIFY brightnessChanged)
    Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY brightnessChanged)
    Q_PROPERTY(QColor surfaceContainerLow READ surfaceContainerLow NOTIFY brightnessChanged)
    Q_PROPERTY(QColor surfaceContainer READ surfaceContainer NOTIFY brightnessChanged)
    Q_PROPERTY(QColor surfaceContainerHigh READ surfaceContainerHigh NOTIFY brightnessChanged)
    Q_PROPERTY(QColor surfaceContainerHighest READ surfaceContainerHighest NOTIFY brightnessChanged)
    Q_PROPERTY(QColor outline READ outline NOTIFY brightnessChanged)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY brightnessChanged)
    Q_PROPERTY(QColor inverseSurface READ inverseSurface NOTIFY brightnessChanged)
    Q_PROPERTY(QColor onInverseSurface READ onInverseSurface NOTIFY brightnessChanged)
    Q_PROPERTY(QColor shadow READ shadow NOTIFY brightnessChanged)
    Q_PROPERTY(QColor fabBackground READ fabBackground NOTIFY brightnessChanged)
    Q_PROPERTY(QColor fabForeground READ fabForeground NOTIFY brightnessChanged)
    Q_PROPERTY(double gradientHeaderOpacity READ gradientHeaderOpacity NOTIFY brightnessChanged)
    Q_PROPERTY(QFont bodyMedium READ bodyMedium CONSTANT)
    Q_PROPERTY(QFont titleMedium READ titleMedium CONSTANT)
    Q_PROPERTY(QFont labelLarge READ labelLarge CONSTANT)
    Q_PROPERTY(QFont headlineSmall READ headlineSmall CONSTANT)
public:
    explicit AppTheme(QObject* parent = nullptr) : QObject(parent) {}

    // The window's theme; QML gets the same object.
    static AppTheme& instance();
    static AppTheme* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    void setBrightness(ThemeBrightness brightness);
    bool dark() const { return m_dark; }

    QColor primary() const { return pick("#006a6a", "#80d5d4"); }
    QColor onPrimary() const { return pick("#ffffff", "#003737"); }
    QColor primaryContainer() const { return pick("#9cf1f0", "#004f4f"); }
    QColor onPrimaryContainer() const { return pick("#002020", "#9cf1f0"); }
    QColor secondary() const { return pick("#4a6363", "#b0cccb"); }
    QColor secondaryContainer() const { return pick("#cce8e7", "#324b4b"); }
    QColor onSecondaryContainer() const { return pick("#051f1f", "#cce8e7"); }
    QColor error() const { return pick("#ba1a1a", "#ffb4ab"); }
    QColor onError() const { return pick("#ffffff", "#690005"); }
    QColor errorContainer() const { return pick("#ffdad6", "#93000a"); }
    QColor onErrorContainer() const { return pick("#410002", "#ffdad6"); }
    QColor surface() const { return pick("#f4fbfa", "#0e1514"); }
    QColor onSurface() const { return pick("#161d1d", "#dde4e3"); }
    QColor onSurfaceVariant() const { return pick("#3f4948", "#bec9c8"); }
    QColor surfaceContainerLow() const { return pick("#eff5f4", "#161d1d"); }
    QColor surfaceContainer() const { return pick("#e9efee", "#1a2121"); }
    QColor surfaceContainerHigh() const { return pick("#e3e9e9", "#252b2b"); }
    QColor surfaceContainerHighest() const { return pick("#dde4e3", "#303636"); }
    QColor outline() const { return pick("#6f7979", "#889392"); }
    QColor outlineVariant() const { return pick("#bec9c8", "#3f4948"); }
    QColor inverseSurface() const { return pick("#2b3231", "#dde4e3"); }
    QColor onInverseSurface() const { return pick("#ecf2f1", "#2b3231"); }
    QColor shadow() const { return QColor(0, 0, 0); }
    QColor fabBackground() const { return m_dark ? primaryContainer() : primary(); }
    QColor fabForeground() const { return m_dark ? onPrimaryContainer() : onPrimary(); }
    double gradientHeaderOpacity() const { return m_dark ? 0.93 : 0.95; }

    QFont bodyMedium() const { return font(14, QFont::Normal); }
    QFont titleMedium() const { return font(16, QFont::Medium); }
    QFont labelLarge() const { return font(14, QFont::Medium); }
    QFont headlineSmall() const { return font(24, QFont::Normal); }

signals:
    void brightnessChanged();

private:
    QColor pick(const char* light, const char* dark) const { return QColor(QLatin1String(m_dark ? dark : light)); }
    static QFont font(int pixelSize, QFont::Weight weight);

    bool m_dark = false;
};

// "Theme" in QML: the window's AppTheme.
struct ThemeSingleton {
    Q_GADGET
    QML_FOREIGN(loomtide::AppTheme)
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
public:
    static AppTheme* create(QQmlEngine* engine, QJSEngine* scriptEngine)
    {
        return AppTheme::create(engine, scriptEngine);
    }
};

} // namespace loomtide
