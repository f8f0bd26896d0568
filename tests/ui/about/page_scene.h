#pragma once

#include "i18n/translation_provider.h"
#include "ui/app/window_scope.h"
#include "ui/kit/qml_module.h"
#include "ui/theme/app_theme.h"

#include "run_task.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>

#include <memory>

namespace loomtide::test {

// One page of the window's module filling an offscreen window, with the process's catalogue; the
// context properties are handed to the page's QML. Every warning of the engine is kept.
class PageScene {
public:
    PageScene(const QByteArray& body, QSize size, const QVariantMap& properties = {})
    {
        // The style is the process's, set before the first Qt Quick Controls QML loads.
        static const bool styled = [] {
            QQuickStyle::setStyle(QStringLiteral("Material"));
            return true;
        }();
        Q_UNUSED(styled);
        theme.setThemes(placeholderThemeColors(ThemeBrightness::light), placeholderThemeColors(ThemeBrightness::dark),
                        ThemeBrightness::light);
        scope.theme = &theme;
        WindowScope::install(engine, &scope);
        registerQmlModule(engine);
        provider.install(engine);
        QObject::connect(&engine, &QQmlEngine::warnings, &engine, [this](const QList<QQmlError>& list) {
            for (const auto& w : list)
                warnings << w.toString();
        });
        for (auto it = properties.cbegin(); it != properties.cend(); ++it)
            engine.rootContext()->setContextProperty(it.key(), it.value());
        window.resize(size);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Loomtide\n" + body, QUrl());
        QObject* created = component.beginCreate(engine.rootContext());
        root.reset(qobject_cast<QQuickItem*>(created));
        if (root) {
            root->setParentItem(window.contentItem());
            root->setSize(size);
        }
        component.completeCreate();
        error = component.errorString();
        window.show();
        drainEvents();
    }

    void resize(QSize size)
    {
        window.resize(size);
        root->setSize(size);
        drainEvents();
    }

    template <typename T = QQuickItem>
    T* find(const char* name) const
    {
        return root ? root->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    // Every item of that name in the visual tree (views' delegates have no QObject parent there).
    QList<QQuickItem*> findAll(const char* name) const
    {
        QList<QQuickItem*> out;
        if (root) collect(root.get(), QString::fromLatin1(name), out);
        return out;
    }
    static void collect(QQuickItem* item, const QString& name, QList<QQuickItem*>& out)
    {
        if (item->objectName() == name && !out.contains(item)) out << item;
        for (QQuickItem* child : item->childItems())
            collect(child, name, out);
    }
    QQuickItem* shown(const char* name) const
    {
        for (auto* item : findAll(name))
            if (item->isVisible()) return item;
        return nullptr;
    }

    TranslationProvider provider;
    AppTheme theme{nullptr};
    WindowScope scope;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    QString error;
    QStringList warnings;
};

} // namespace loomtide::test
