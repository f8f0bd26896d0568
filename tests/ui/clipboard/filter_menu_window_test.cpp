#include "../window_fixture.h"

#include "core/store/app_settings_notifier.h"
#include "qml_scene.h"

namespace loomtide::test {
namespace {

using FilterMenuWindowTest = WindowTest;

// In the real window, whose root mirrors right-to-left languages (the menu lives in the window's
// overlay, outside the tab): each entry of the device-type filter holds its check box on the start
// side, 12 px from the entry's start edge, and its label after it, on the left in English and on
// the right in Arabic.
TEST_F(FilterMenuWindowTest, EntriesStartOnTheStartSide)
{
    const auto inWindow = [&](const QString& name) {
        QList<QQuickItem*> found;
        QmlScene::collect(window()->contentItem(), name, found);
        return found;
    };
    for (const AppLocale language : {AppLocale::en, AppLocale::ar}) {
        const bool rightToLeft = language == AppLocale::ar;
        SCOPED_TRACE(rightToLeft ? "Arabic" : "English");
        runTask(container->settings().setLocale(language));
        ASSERT_TRUE(settled());
        QQuickItem* filter = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            for (QQuickItem* item : inWindow(QStringLiteral("deviceTypeFilter")))
                if (item->isVisible()) filter = item;
            return filter != nullptr;
        }));
        click(filter);
        QObject* menu = filter->property("menu").value<QObject*>();
        ASSERT_TRUE(menu);
        ASSERT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); }));
        for (int type = 0; type < 4; ++type) {
            SCOPED_TRACE(type);
            QQuickItem* entry = inWindow(QStringLiteral("deviceTypeEntry%1").arg(type)).value(0);
            ASSERT_TRUE(entry);
            QList<QQuickItem*> checks;
            QmlScene::collect(entry, QStringLiteral("checkIcon"), checks);
            ASSERT_EQ(checks.size(), 1);
            QQuickItem* check = checks.first();
            // The check box and its label, side by side.
            const QList<QQuickItem*> pair = check->parentItem()->childItems();
            ASSERT_EQ(pair.size(), 2);
            QQuickItem* label = pair.at(1);
            // Distances from the entry's start edge, along the reading direction.
            const auto fromStart = [&](const QQuickItem* item) {
                const double left = item->mapToItem(entry, QPointF(0, 0)).x();
                return rightToLeft ? entry->width() - (left + item->width()) : left;
            };
            EXPECT_DOUBLE_EQ(fromStart(check), 12);
            EXPECT_GT(fromStart(label), fromStart(check) + check->width());
            EXPECT_LE(fromStart(label) + label->width(), entry->width() - 12);
        }
        QMetaObject::invokeMethod(menu, "close");
        ASSERT_TRUE(waitUntil([&] { return !menu->property("visible").toBool(); }));
    }
}

} // namespace
} // namespace loomtide::test
