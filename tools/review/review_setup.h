#pragma once

// What the review programs (tools/*_scene, tools/*_gallery) share: their arguments, the language of
// LANG, an engine for one scene of the window's module, and the real window over a throw-away
// container. Not part of the application.
#include "app/state_container.h"
#include "core/clipboard/memory_clipboard_access.h"
#include "core/store/preferences_store.h"
#include "i18n/locale_settings_applier.h"
#include "i18n/translation_provider.h"
#include "ui/app/main_window.h"
#include "ui/app/window_scope.h"
#include "ui/navigation/window_ui_services.h"
#include "ui/theme/app_theme.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace loomtide::review {

// [--dark] [--rtl] [--check] STATE, as scripts/screenshot passes them.
struct ReviewOptions {
    bool dark = false;
    bool rtl = false;
    // Load offscreen and exit 1 on any QML warning (a test runs it).
    bool check = false;
    QString state;

    static ReviewOptions parse(const QStringList& arguments, const QString& defaultState);
};

// The interface language of LANG (scripts/screenshot --locale), as its tag: zh_Hant.UTF-8 is
// zh-Hant (the device rule would read the platform's zh-Hant-TW as Simplified Chinese). Unset or C
// leaves the language as it is.
void followLang();

// A scene of the window's module: the Material style, the theme light or dark in the current
// language's font, a window scope, the module and "I18n".
class ReviewScene {
public:
    explicit ReviewScene(bool dark);

    void setContextProperty(const QString& name, const QVariant& value);
    // False when nothing could be shown.
    bool load(const QUrl& url);
    bool loadData(const QByteArray& qml);

    AppTheme theme{nullptr};
    WindowScope scope;
    TranslationProvider translations;
    QQmlApplicationEngine engine;
};

// Runs the application; with check, only until the scene has loaded, and exits 1 (saying so) when
// Qt printed any warning since startWarningCheck.
void startWarningCheck();
int runReview(QGuiApplication& app, bool check, const char* what);

// The real window over a real container on a data folder of its own (a fresh one, or the
// application's own where a script has written the preferences), an in-memory clipboard and no
// system colours. The store is open at once, so the program can seed it; the container is made on
// first use, the window (not shown yet) by openWindow().
class ReviewWindow {
public:
    enum class Data { fresh, applications };
    explicit ReviewWindow(Data data = Data::fresh);

    MainWindow& openWindow(ThemeBrightness platformBrightness = ThemeBrightness::light);

    PreferencesStore& store() { return *m_store; }
    StateContainer& container();
    MainWindow& window() { return *m_window; }

    WindowUiServices ui;
    MemoryClipboardAccess clipboard;

private:
    QTemporaryDir m_data;
    LocaleSettingsApplier m_locale;
    std::unique_ptr<PreferencesStore> m_store;
    std::unique_ptr<StateContainer> m_container;
    std::unique_ptr<MainWindow> m_window;
};

} // namespace loomtide::review
