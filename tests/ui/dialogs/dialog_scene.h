#pragma once

#include "qml_scene.h"

#include <QSignalSpy>

#include <memory>

namespace loomtide::test {

// The English catalogue of the dialogs' scene, whatever language the process has.
struct EnglishLocale {
    LocaleSettings englishLocale{nullptr, [] { return std::vector<DeviceLocale>{}; }};
};

// One shared dialog or sheet on its own in an offscreen window of the given height (and width),
// with the English catalogue; popped() is recorded.
class DialogScene : private EnglishLocale, public QmlScene {
public:
    explicit DialogScene(const QByteArray& body, int windowHeight = 600, const QVariantMap& properties = {},
                         int windowWidth = 640)
        : QmlScene(englishLocale)
    {
        window.resize(windowWidth, windowHeight);
        window.show();
        // Created in the window, so the dialog sees the window's height from its first binding.
        if (!load(body, QSize(windowWidth, windowHeight), properties)) return;
        // Sized as a route sizes it: its implicit size (a sheet is given its width), following changes.
        if (root->width() <= 0) root->setWidth(root->implicitWidth());
        root->setHeight(root->implicitHeight());
        QObject::connect(root.get(), &QQuickItem::implicitHeightChanged, root.get(),
                         [item = root.get()] { item->setHeight(item->implicitHeight()); });
        if (root->metaObject()->indexOfSignal("popped(QVariant)") >= 0)
            popped = std::make_unique<QSignalSpy>(root.get(), SIGNAL(popped(QVariant)));
        window.requestActivate();
    }

    QPointF centreOf(QQuickItem* item) const
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    }

    std::unique_ptr<QSignalSpy> popped;
};

} // namespace loomtide::test
