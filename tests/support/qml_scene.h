#pragma once

#include "i18n/locale_settings.h"
#include "i18n/translation_provider.h"
#include "ui/app/window_scope.h"
#include "ui/navigation/snack_bar_messenger.h"
#include "ui/theme/app_theme.h"

#include "qml_warnings.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QVariantMap>
#include <memory>

namespace loomtide::test {

// QML of the window's module in an offscreen window of its own, for every test of the window's
// QML: the engine carries a window scope with the light placeholder theme and a snack bar
// messenger, the module and "I18n" over the given language settings. The test fails when Qt
// printed any warning between the scene's start and its end (its root, window and engine gone),
// unless the test allowed that message. The real window's tests use WindowTest
// (tests/ui/window_fixture.h), which fails on warnings the same way.
class QmlScene {
public:
    explicit QmlScene(LocaleSettings& locale = LocaleSettings::instance());
    // The body loaded in a window of that size, filled and shown.
    QmlScene(const QByteArray& body, QSize size, const QVariantMap& properties = {});
    virtual ~QmlScene();
    QmlScene(const QmlScene&) = delete;
    QmlScene& operator=(const QmlScene&) = delete;

    // The body after "import QtQuick", "import QtQuick.Controls.Material" and "import Loomtide",
    // created in the window, resized first: the root is in the window before its bindings first
    // run. The properties are the root context's. False when nothing was made (error says why).
    bool load(const QByteArray& body, QSize windowSize, const QVariantMap& properties = {});
    void setContextProperty(const QString& name, const QVariant& value);
    void setContextProperty(const QString& name, QObject* value);
    // The root takes the window's size; unlessSized keeps a size the root has given itself.
    void fill(bool unlessSized = false);
    // The window shown and its events handled.
    void show();
    void resize(QSize size);
    void resize(int width) { resize(QSize(width, window.height())); }
    // Events handled, and what loaders dropped deleted.
    static void settle();

    template <typename T = QQuickItem>
    T* find(const char* name) const
    {
        return root ? root->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    // Every item of that name in the visual tree, visible or not (views' delegates have no QObject
    // parent there); from the window's content, popups included, when inWindow.
    QList<QQuickItem*> findAll(const QString& name, bool inWindow = false) const;
    QList<QQuickItem*> findAll(const char* name) const { return findAll(QString::fromLatin1(name)); }
    // The visible ones only.
    QList<QQuickItem*> shownAll(const QString& name) const;
    QList<QQuickItem*> shownAll(const char* name) const { return shownAll(QString::fromLatin1(name)); }
    QQuickItem* shown(const char* name) const { return shownAll(name).value(0); }
    static void collect(QQuickItem* from, const QString& name, QList<QQuickItem*>& out);

    QPoint centreOf(const QQuickItem* item) const;
    // A left click at the item's centre, then its events handled.
    void click(const QQuickItem* item);

    // First: it outlives the engine, and hears what the engine says as it goes.
    QmlWarnings warnings;

private:
    std::unique_ptr<TranslationProvider> m_translations;
    std::unique_ptr<AppTheme> m_theme;
    std::unique_ptr<SnackBarMessenger> m_snackBars;
    WindowScope m_scope;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;

public:
    TranslationProvider& translations;
    AppTheme& theme;
    SnackBarMessenger& snackBars;
    WindowScope& scope;
    QQmlEngine& engine;
    QQuickWindow& window;
    std::unique_ptr<QQuickItem> root;
    // Why load() made nothing.
    QString error;
};

} // namespace loomtide::test
