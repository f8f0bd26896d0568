/*
 * Sets up what a picture program needs before its event loop runs: parsed arguments, the locale,
 * and either a lone QML scene or the real window over its container. A scene is wired in its
 * constructor, then takes context properties, then loads. For a checked run, startWarningCheck()
 * must precede the loading, because runReview() turns the flag set by the message handler into the
 * exit code.
 */
#include "review_setup.h"

#include "app/window_wiring.h"
#include "i18n/locale_settings.h"
#include "ui/kit/qml_module.h"
#include "ui/theme/theme_colors.h"

#include <QCoro/QCoroTask>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>

namespace loomtide::review {

ReviewOptions ReviewOptions::parse(const QStringList& arguments, const QString& defaultState)
{
    // Drops the program name. The flags are then taken out wherever they stand, and the first
    // argument left is the state.
    QStringList rest = arguments.mid(1);
    ReviewOptions options;
    options.dark = rest.removeAll(QStringLiteral("--dark")) > 0;
    options.rtl = rest.removeAll(QStringLiteral("--rtl")) > 0;
    options.check = rest.removeAll(QStringLiteral("--check")) > 0;
    options.state = rest.value(0, defaultState);
    return options;
}

void followLang()
{
    const QString lang = qEnvironmentVariable("LANG").section(u'.', 0, 0);
    if (lang.isEmpty() || lang == QLatin1String("C")) return;
    // Waits for the change to finish, so a caller can read the new locale straight away.
    QCoro::waitFor(LocaleSettings::instance().setLocaleFromTag(QString(lang).replace(u'_', u'-')));
}

ReviewScene::ReviewScene(bool dark)
{
    // Qt Quick Controls needs its style chosen before any QML that imports it is loaded.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    theme.setThemes(buildAppTheme(ThemeBrightness::light), buildAppTheme(ThemeBrightness::dark),
                    dark ? ThemeBrightness::dark : ThemeBrightness::light);
    theme.setLocale(LocaleSettings::instance().currentLocale());
    scope.theme = &theme;
    WindowScope::install(engine, &scope);
    registerQmlModule(engine);
    translations.install(engine);
}

void ReviewScene::setContextProperty(const QString& name, const QVariant& value)
{
    engine.rootContext()->setContextProperty(name, value);
}

bool ReviewScene::load(const QUrl& url)
{
    engine.load(url);
    // The engine's load() returns nothing, so a missing root object is the sign of failure.
    return !engine.rootObjects().isEmpty();
}

bool ReviewScene::loadData(const QByteArray& qml)
{
    engine.loadData(qml);
    return !engine.rootObjects().isEmpty();
}

namespace {

bool g_warned = false;
QtMessageHandler g_previous = nullptr;

void recordWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg) g_warned = true;
    g_previous(type, context, message);
}

} // namespace

void startWarningCheck()
{
    // Call this once: a second call would store recordWarnings as its own predecessor, and it
    // would then call itself without end.
    g_previous = qInstallMessageHandler(recordWarnings);
}

int runReview(QGuiApplication& app, bool check, const char* what)
{
    if (!check) return app.exec();
    // A zero timer fires only once exec() is running, so the exit call reaches a live event loop.
    QTimer::singleShot(0, &app, [] { QCoreApplication::exit(g_warned ? 1 : 0); });
    const int code = app.exec();
    if (code != 0) std::fprintf(stderr, "QML warnings while loading %s\n", what);
    return code;
}

ReviewWindow::ReviewWindow(Data data)
{
    if (data == Data::fresh) {
        PreferencesStore::OpenOptions options;
        options.folder = m_data.path();
        options.computerName = [] { return QStringLiteral("Desk"); };
        m_store = QCoro::waitFor(PreferencesStore::open(m_locale, options));
    } else {
        m_store = QCoro::waitFor(PreferencesStore::open(m_locale));
    }
}

StateContainer& ReviewWindow::container()
{
    if (!m_container) {
        // The overrides point to members declared before m_container, which therefore outlive it.
        ContainerOverrides overrides;
        overrides.uiServices = &ui;
        overrides.persistence = m_store.get();
        overrides.clipboard = &clipboard;
        overrides.systemColors = std::optional<SystemColors>();
        m_container = std::make_unique<StateContainer>(std::move(overrides));
    }
    return *m_container;
}

MainWindow& ReviewWindow::openWindow(ThemeBrightness platformBrightness)
{
    // container() creates the container if nobody has asked for it yet. window() may be used only
    // after this call.
    m_window = createMainWindow(container(), ui, platformBrightness);
    return *m_window;
}

} // namespace loomtide::review
