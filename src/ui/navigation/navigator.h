#pragma once

#include "core/util/async.h"
#include "ui/navigation/destinations.h"
#include "ui/navigation/page_transition.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QQmlEngine;
class QJSEngine;
class QQuickWindow;

namespace loomtide {

// The window's one stack of routes: pages, dialogs and sheets in the order they were opened, whatever
// their kind (a page opened over a dialog lies above it). Whoever opens a route awaits its result: the
// value it was popped with, or nothing when it was closed otherwise (Escape, the barrier, a drag, the
// stack replaced).
// The QML host ("NavigatorHost") shows what this stack holds and reports what the user closed.
class Navigator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int depth READ depth NOTIFY stackChanged)
    Q_PROPERTY(QString topKind READ topKind NOTIFY stackChanged)
public:
    enum class RouteKind { page, dialog, sheet };
    using Result = std::optional<QVariant>;

    // The name of the incoming pairing request page's route, which a pop to the first route may keep.
    static constexpr const char* kPairingRequestRoute = "PairingRequestPage";

    // No default constructor: QML then uses create() (it would make one of its own otherwise).
    explicit Navigator(QObject* parent);
    ~Navigator() override;

    // The window's navigator, for the QML engine that asks.
    static Navigator* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    // The transition of pages pushed without one: standard, until start-up picks the desktop's.
    static PageTransition defaultPageTransition();
    static void setDefaultPageTransition(PageTransition transition);

    // True once the start route has given way to the home page.
    bool homeShown() const { return m_homeShown; }
    // The page that replaces the start route after the window's first frame.
    void setHome(Destination home);

    // Each route is named after the file it shows ("PairingRequestPage" for ".../PairingRequestPage.qml").
    QCoro::Task<Result> pushPage(QUrl page, QVariantMap properties = {},
                                 std::optional<PageTransition> transition = std::nullopt);
    // A modal dialog over the pages: Escape and the barrier close it with nothing.
    QCoro::Task<Result> showDialog(QUrl dialog, QVariantMap properties = {});
    // A modal bottom sheet, at most 9/16 of the window high: the barrier, Escape and a drag down
    // close it with nothing. The sheet draws its own card.
    QCoro::Task<Result> showAppSheet(QUrl sheet, QVariantMap properties = {});

    // The window's own destinations, each opened the way its kind says (a page pushed, a dialog or a
    // sheet shown); naming one of another kind throws.
    QCoro::Task<Result> pushPage(Destination page, QVariantMap properties = {},
                                 std::optional<PageTransition> transition = std::nullopt);
    QCoro::Task<Result> showDialog(Destination dialog, QVariantMap properties = {});
    QCoro::Task<Result> showAppSheet(Destination sheet, QVariantMap properties = {});

    // Closes the top route with the result (none when the result is undefined). The first route stays.
    Q_INVOKABLE void popPage(const QVariant& result = QVariant());
    // A route closes itself with its answer: only that route, wherever it lies, so a dialog that
    // answers under a page opened after it leaves that page alone. A route already closed is ignored.
    Q_INVOKABLE void close(int routeId, const QVariant& result = QVariant());
    // Escape: closes the top route, whatever its kind, unless it is the first. True when it closed one.
    Q_INVOKABLE bool back();
    // Closes every route above the first; with keepPairingRequest a pairing request page stays
    // (with whatever lies below it).
    void popToFirstRoute(bool keepPairingRequest = false);

    // The host reports a route the user closed (barrier, drag, a popup's own Escape): it completes
    // with nothing. The host has already taken it off the screen.
    Q_INVOKABLE void dismissed(int routeId);
    // The QML host registers itself and gets the start route to show.
    Q_INVOKABLE QVariantMap attachHost(QQuickItem* host);

    // Present while a host shows this navigator; ends when the window goes.
    std::optional<ScreenRef> context() const;
    int depth() const { return static_cast<int>(m_stack.size()); }
    QString topKind() const;
    // The names of the routes from the bottom up.
    QStringList routeNames() const;

signals:
    void routePushed(const QVariantMap& route);
    // Routes to take off the screen, top first.
    void routesPopped(const QVariantList& routes, bool animated);
    // The whole stack is now this one route, shown at once.
    void stackReplaced(const QVariantMap& route);
    void stackChanged();

private:
    struct Route {
        int id = 0;
        RouteKind kind = RouteKind::page;
        PageTransition transition = PageTransition::none;
        QString name;
        QUrl source;
        QVariantMap properties;
        OneShot<Result> done;
    };

    std::shared_ptr<Route> makeRoute(RouteKind kind, PageTransition transition, QUrl source, QVariantMap properties);
    QCoro::Task<Result> open(std::shared_ptr<Route> route);
    static QVariantMap describe(const Route& route);
    // Takes the routes above `keep` off the stack, completes each with the result (the top one) or
    // nothing (the others), and tells the host.
    void popAbove(std::size_t keep, Result topResult, bool animated);
    // Takes one route off the stack (never the first) and completes it with the result.
    void remove(int routeId, Result result, bool animated);
    void replaceWithHome();
    void hostGone();

    std::vector<std::shared_ptr<Route>> m_stack;
    int m_nextId = 1;
    QPointer<QQuickItem> m_host;
    std::optional<Lifetime> m_lifetime;
    QUrl m_homeSource;
    bool m_homeShown = false;
};

} // namespace loomtide
