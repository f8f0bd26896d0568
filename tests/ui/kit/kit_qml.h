#pragma once

#include "ui/app/window_scope.h"
#include "ui/kit/qml_module.h"
#include "ui/theme/app_theme.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>

#include <memory>

namespace loomtide::test {

// A QML scene made of the kit, in a window of its own on the offscreen platform. The kit shares its
// module with the window, so the engine carries a window scope with a light theme.
class KitScene {
public:
    explicit KitScene(const QByteArray& body, const QVariantMap& properties = {})
    {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        theme.setThemes(placeholderThemeColors(ThemeBrightness::light), placeholderThemeColors(ThemeBrightness::dark),
                        ThemeBrightness::light);
        scope.theme = &theme;
        WindowScope::install(engine, &scope);
        registerQmlModule(engine);
        for (auto it = properties.cbegin(); it != properties.cend(); ++it)
            engine.rootContext()->setContextProperty(it.key(), it.value());
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport QtQuick.Controls.Material\nimport Loomtide\n" + body, QUrl());
        root.reset(qobject_cast<QQuickItem*>(component.create()));
        error = component.errorString();
        if (!root) return;
        window.resize(640, 480);
        root->setParentItem(window.contentItem());
        root->setSize(QSizeF(640, 480));
        window.show();
    }

    template <typename T = QQuickItem>
    T* find(const char* name) const
    {
        return root ? root->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }

    AppTheme theme{nullptr};
    WindowScope scope;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    QString error;
};

} // namespace loomtide::test
