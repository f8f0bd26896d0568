#pragma once

#include "i18n/translation_provider.h"
#include "ui/app/window_scope.h"
#include "ui/kit/qml_module.h"
#include "ui/theme/app_theme.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>

#include <memory>

namespace loomtide::test {

// One shared dialog or sheet on its own in an offscreen window of the given height (and width),
// with the English catalogue; popped() is recorded.
class DialogScene {
public:
    explicit DialogScene(const QByteArray& body, int windowHeight = 600, const QVariantMap& properties = {},
                         int windowWidth = 640)
        : provider(settings)
    {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        // The dialogs share the window's module, whose theme needs a window scope.
        theme.setThemes(placeholderThemeColors(ThemeBrightness::light), placeholderThemeColors(ThemeBrightness::dark),
                        ThemeBrightness::light);
        scope.theme = &theme;
        WindowScope::install(engine, &scope);
        registerQmlModule(engine);
        provider.install(engine);
        for (auto it = properties.cbegin(); it != properties.cend(); ++it)
            engine.rootContext()->setContextProperty(it.key(), it.value());
        window.resize(windowWidth, windowHeight);
        window.show();
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport QtQuick.Controls.Material\nimport Loomtide\n" + body, QUrl());
        // Created in the window, so the dialog sees the window's height from its first binding.
        QObject* created = component.beginCreate(engine.rootContext());
        root.reset(qobject_cast<QQuickItem*>(created));
        if (root) root->setParentItem(window.contentItem());
        component.completeCreate();
        error = component.errorString();
        if (!root) return;
        // Sized as a route sizes it: its implicit size (a sheet is given its width), following changes.
        if (root->width() <= 0) root->setWidth(root->implicitWidth());
        root->setHeight(root->implicitHeight());
        QObject::connect(root.get(), &QQuickItem::implicitHeightChanged, root.get(),
                         [item = root.get()] { item->setHeight(item->implicitHeight()); });
        if (root->metaObject()->indexOfSignal("popped(QVariant)") >= 0)
            popped = std::make_unique<QSignalSpy>(root.get(), SIGNAL(popped(QVariant)));
        window.requestActivate();
    }

    template <typename T = QQuickItem>
    T* find(const char* name) const
    {
        return root ? root->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }

    QPointF centreOf(QQuickItem* item) const
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    }

    LocaleSettings settings{nullptr, [] { return std::vector<DeviceLocale>{}; }};
    TranslationProvider provider;
    AppTheme theme{nullptr};
    WindowScope scope;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    std::unique_ptr<QSignalSpy> popped;
    QString error;
};

} // namespace loomtide::test
