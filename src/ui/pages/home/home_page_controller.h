#pragma once

#include "core/util/async.h"
#include "ui/kit/app_icons.h"
#include "ui/theme/layout_insets.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace loomtide {

class DiscoveryController;
class ServerNotifier;
class UiServices;

// The tabs of the home page, in their order: the index is the page and the navigation destination.
class HomeTabs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Only the tab values are used")
public:
    enum Tab { Clipboard = 0, History, Devices, Settings, About };
    Q_ENUM(Tab)
    static constexpr int kCount = 5;
    // The destination of the wide layout's panel that stands for the server while it is down.
    static constexpr int kServerDestination = kCount;
};

// "HomeTab.clipboard" and so on.
QString homeTabName(int tab);
// The tab's label in the current catalogue.
QString homeTabLabel(int tab);
// The icon of a tab, as unselected or as selected.
Icon homeTabIcon(int tab, bool selected);
// The application icon for the about page at a device pixel ratio: the smallest of 256, 512 and
// 1024 px that covers 256 logical pixels.
QString appIconForPixelRatio(double devicePixelRatio);

// The home page's logic: the tab shown, compact or wide, the floating button of each tab, the
// server-down state and its restart, and files dragged onto the window. QML lays it out.
class HomePageController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The window makes the home page's controller")
    Q_PROPERTY(int tab READ tab NOTIFY tabChanged)
    Q_PROPERTY(double windowWidth READ windowWidth WRITE setWindowWidth NOTIFY windowWidthChanged)
    Q_PROPERTY(bool compact READ compact NOTIFY compactChanged)
    // The bottom bar holds the first three tabs; it marks the clipboard while settings or about is shown.
    Q_PROPERTY(int bottomBarIndex READ bottomBarIndex NOTIFY tabChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)
    Q_PROPERTY(bool historySelectionMode READ historySelectionMode WRITE setHistorySelectionMode NOTIFY
                   historySelectionModeChanged)
    Q_PROPERTY(bool initialised READ initialised NOTIFY serverStateChanged)
    Q_PROPERTY(bool serverDown READ serverDown NOTIFY serverStateChanged)
    Q_PROPERTY(bool fabVisible READ fabVisible NOTIFY fabChanged)
    Q_PROPERTY(loomtide::AppIcons::Icon fabIcon READ fabIcon NOTIFY fabChanged)
    Q_PROPERTY(QString fabToolTip READ fabToolTip NOTIFY fabChanged)
    Q_PROPERTY(QString tabTitle READ tabTitle NOTIFY tabChanged)
    // The label of each tab, in tab order.
    Q_PROPERTY(QStringList tabLabels READ tabLabels NOTIFY tabChanged)
public:
    // The standalone pages the home page pushes over itself.
    enum class StandalonePage { settings, about };
    struct Services {
        // Pushes a standalone page and completes once it is closed.
        std::function<QCoro::Task<>(StandalonePage, QUrl appIcon)> pushPage;
        // Loads an image into the image cache; completes once it has loaded or failed.
        std::function<QCoro::Task<>(QString path)> preloadImage;
        // The window's device pixel ratio.
        std::function<double()> devicePixelRatio;
    };

    HomePageController(UiServices& ui, ServerNotifier& server, DiscoveryController& discovery, Services services,
                       QObject* parent = nullptr);
    ~HomePageController() override;

    int tab() const { return m_tab; }
    double windowWidth() const { return m_windowWidth; }
    void setWindowWidth(double width);
    bool compact() const { return isCompactWidth(m_windowWidth); }
    int bottomBarIndex() const { return m_tab <= HomeTabs::Devices ? m_tab : HomeTabs::Clipboard; }
    bool dragging() const { return m_dragging; }
    bool historySelectionMode() const { return m_historySelectionMode; }
    bool initialised() const { return m_initialised; }
    bool serverDown() const;
    bool fabVisible() const;
    Icon fabIcon() const;
    QString fabToolTip() const;
    QString tabTitle() const { return homeTabLabel(m_tab); }
    QStringList tabLabels() const;

    // Start-up's first-frame work is through: from now on the server indicator follows the server.
    void setInitialised();
    // The history tab's selection mode; ignored once the page is gone.
    void setHistorySelectionMode(bool on);
    // Ends the page: what still runs reports nothing.
    void dispose();

    // A tab by index; another index changes nothing.
    Q_INVOKABLE void selectTab(int index);
    // A destination of the compact drawer (already closed by the page) or of the wide panel.
    Q_INVOKABLE void destinationSelected(int index, bool fromDrawer);
    // The standalone settings page (the compact app bar's button).
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void showServerErrorSheet();
    Q_INVOKABLE void dragEntered();
    Q_INVOKABLE void dragLeft();
    // A drop of any number of files: one error snack bar; the files are not read.
    Q_INVOKABLE void filesDropped(int count);
    Q_INVOKABLE void fabPressed();
    Q_INVOKABLE QString tabLabel(int tab) const { return homeTabLabel(tab); }
    Q_INVOKABLE loomtide::AppIcons::Icon tabIcon(int tab, bool selected) const { return homeTabIcon(tab, selected); }

    // The awaitable forms of the operations above.
    QCoro::Task<> runDestination(int index, bool fromDrawer);
    QCoro::Task<> runServerErrorSheet();

signals:
    void tabChanged();
    void windowWidthChanged();
    void compactChanged();
    void draggingChanged();
    void historySelectionModeChanged();
    void serverStateChanged();
    void fabChanged();
    // The floating button of a tab was pressed; the tab's own page acts on it.
    void fabTriggered(int tab);

private:
    QCoro::Task<> pushStandalone(StandalonePage page);
    // While compact, settings and about give way to the clipboard once the frame is through.
    void settleCompactTab();

    UiServices& m_ui;
    ServerNotifier& m_server;
    DiscoveryController& m_discovery;
    Services m_services;
    Lifetime m_lifetime;
    int m_tab = HomeTabs::Clipboard;
    double m_windowWidth = kCompactWidthBelow;
    bool m_dragging = false;
    bool m_historySelectionMode = false;
    bool m_initialised = false;
    bool m_settleQueued = false;
};

} // namespace loomtide
