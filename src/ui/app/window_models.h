#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

Q_MOC_INCLUDE("ui/pages/about/about_page_model.h")
Q_MOC_INCLUDE("ui/pages/clipboard/clipboard_card_model.h")
Q_MOC_INCLUDE("ui/pages/clipboard/clipboard_tab_view_model.h")
Q_MOC_INCLUDE("ui/pages/devices/devices_tab_model.h")
Q_MOC_INCLUDE("ui/pages/history/history_tab_model.h")
Q_MOC_INCLUDE("ui/pages/home/home_page_controller.h")
Q_MOC_INCLUDE("ui/pages/home/home_page_model.h")
Q_MOC_INCLUDE("ui/pages/settings/settings_page_model.h")

namespace loomtide {

class AboutPageModel;
class ClipboardCardModel;
class ClipboardTabViewModel;
class DevicesTabModel;
class HistoryTabModel;
class HomePageController;
class HomePageModel;
class SettingsPageModel;

// The models of the window's home page and its tabs, by type, as its QML reaches them
// ("WindowModels.history"). The window fills it before its QML loads; the models outlive the QML.
class WindowModels : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(loomtide::HomePageModel* home MEMBER home CONSTANT)
    Q_PROPERTY(loomtide::HomePageController* controller MEMBER controller CONSTANT)
    Q_PROPERTY(loomtide::ClipboardTabViewModel* clipboardTab MEMBER clipboardTab CONSTANT)
    Q_PROPERTY(loomtide::ClipboardCardModel* clipboardCard MEMBER clipboardCard CONSTANT)
    Q_PROPERTY(loomtide::HistoryTabModel* history MEMBER history CONSTANT)
    Q_PROPERTY(loomtide::DevicesTabModel* devices MEMBER devices CONSTANT)
    Q_PROPERTY(loomtide::SettingsPageModel* settings MEMBER settings CONSTANT)
    Q_PROPERTY(loomtide::AboutPageModel* about MEMBER about CONSTANT)
public:
    // No default constructor: QML then uses create().
    explicit WindowModels(QObject* parent);

    // The window's models, for the QML engine that asks.
    static WindowModels* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    HomePageModel* home = nullptr;
    HomePageController* controller = nullptr;
    ClipboardTabViewModel* clipboardTab = nullptr;
    ClipboardCardModel* clipboardCard = nullptr;
    HistoryTabModel* history = nullptr;
    DevicesTabModel* devices = nullptr;
    SettingsPageModel* settings = nullptr;
    AboutPageModel* about = nullptr;
};

} // namespace loomtide
