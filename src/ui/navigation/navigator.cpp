/*
 * Keeps the window's routes in one vector, bottom first, and tells the QML host about changes by
 * signals. Opening a route pushes it, announces it and suspends the caller on the route's one-shot
 * answer. Closing goes the other way: the route leaves the vector, the signals go out, then the
 * waiter is answered. A host must be attached before a route can open; it starts with a
 * placeholder that replaceWithHome exchanges for the page given to setHome.
 */
#include "ui/navigation/navigator.h"

#include "core/util/error.h"
#include "core/util/log.h"
#include "ui/app/window_scope.h"

#include <QFileInfo>
#include <QJSValue>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

namespace loomtide {

namespace {

// Shared by all navigators of the process and read when a page is pushed, so a change affects
// later pushes only.
PageTransition g_defaultTransition = PageTransition::standard;

const Logger& navigatorLog()
{
    static const Logger logger(QStringLiteral("Navigator"));
    return logger;
}

QString kindName(Navigator::RouteKind kind)
{
    switch (kind) {
    case Navigator::RouteKind::page:
        return QStringLiteral("page");
    case Navigator::RouteKind::dialog:
        return QStringLiteral("dialog");
    case Navigator::RouteKind::sheet:
        return QStringLiteral("sheet");
    }
    return QStringLiteral("page");
}

// Undefined and null from QML pop with nothing.
Navigator::Result resultOf(const QVariant& value)
{
    QVariant plain = value;
    // QML may wrap its value in a QJSValue, which is itself a valid variant even when it holds
    // undefined. Unwrapped, undefined becomes an invalid variant and null a null one, so the next
    // test catches both; false and 0 still count as answers.
    if (plain.metaType() == QMetaType::fromType<QJSValue>()) plain = plain.value<QJSValue>().toVariant();
    if (!plain.isValid() || plain.isNull()) return std::nullopt;
    return plain;
}

// A destination opened the wrong way is a mistake of the code, caught by the first test that opens it.
void requireKind(Destination destination, DestinationKind kind)
{
    if (destinationKind(destination) != kind)
        throw Error(QStringLiteral("%1 is not opened that way").arg(destinationUrl(destination).fileName()));
}

// Closes every popup shown under the item that is not a route's own (menus, the drawer, tool tips):
// they lie outside the stack and would stay drawn over the route that opens now.
void closeStrayPopups(QQuickItem* item, const QObject* routeOwner)
{
    // Two walks are needed: a popup is a QObject child of the item that declares it but no visual
    // child, while nested items are reached through childItems(). The class is matched by name
    // because QQuickPopup is not in Qt's public headers.
    for (QObject* child : item->children()) {
        if (child->inherits("QQuickPopup") && child->parent() != routeOwner && child->property("visible").toBool())
            QMetaObject::invokeMethod(child, "close");
    }
    for (QQuickItem* child : item->childItems())
        closeStrayPopups(child, routeOwner);
}

} // namespace

Navigator::Navigator(QObject* parent) : QObject(parent)
{}

Navigator::~Navigator()
{
    // Whoever still waits for a route hears that it closed; nobody waits forever.
    for (const auto& route : m_stack)
        route->done.answer(std::nullopt);
}

Navigator* Navigator::create(QQmlEngine* engine, QJSEngine*)
{
    return static_cast<Navigator*>(WindowScope::handOver(WindowScope::of(engine).navigator));
}

PageTransition Navigator::defaultPageTransition()
{
    return g_defaultTransition;
}

void Navigator::setDefaultPageTransition(PageTransition transition)
{
    g_defaultTransition = transition;
}

// Only stores the address. It has to be set before the first frame, since replaceWithHome does
// nothing without it and setting it later does not call that again.
void Navigator::setHome(Destination home)
{
    m_homeSource = destinationUrl(home);
}

std::shared_ptr<Navigator::Route> Navigator::makeRoute(RouteKind kind, PageTransition transition, QUrl source,
                                                       QVariantMap properties)
{
    auto route = std::make_shared<Route>();
    // Numbers are not used twice within a navigator, so a late close() or dismissed() for a route
    // already gone cannot hit a newer one.
    route->id = m_nextId++;
    route->kind = kind;
    route->transition = transition;
    // Taken before the source is moved away below. popToFirstRoute compares this name with
    // kPairingRequestRoute, so renaming that page's file means changing the constant too.
    route->name = QFileInfo(source.path()).completeBaseName();
    route->source = std::move(source);
    route->properties = std::move(properties);
    return route;
}

QVariantMap Navigator::describe(const Route& route)
{
    return QVariantMap{
        {QStringLiteral("id"), route.id},
        {QStringLiteral("kind"), kindName(route.kind)},
        {QStringLiteral("transition"), pageTransitionName(route.transition)},
        {QStringLiteral("name"), route.name},
        {QStringLiteral("source"), route.source},
        {QStringLiteral("properties"), route.properties},
    };
}

QCoro::Task<Navigator::Result> Navigator::pushPage(QUrl page, QVariantMap properties,
                                                   std::optional<PageTransition> transition)
{
    return open(
        makeRoute(RouteKind::page, transition.value_or(g_defaultTransition), std::move(page), std::move(properties)));
}

QCoro::Task<Navigator::Result> Navigator::showDialog(QUrl dialog, QVariantMap properties)
{
    return open(makeRoute(RouteKind::dialog, PageTransition::fade, std::move(dialog), std::move(properties)));
}

QCoro::Task<Navigator::Result> Navigator::showAppSheet(QUrl sheet, QVariantMap properties)
{
    return open(makeRoute(RouteKind::sheet, PageTransition::slide, std::move(sheet), std::move(properties)));
}

QCoro::Task<Navigator::Result> Navigator::pushPage(Destination page, QVariantMap properties,
                                                   std::optional<PageTransition> transition)
{
    // This overload is no coroutine, so a wrong kind throws at the call itself, before a route is
    // made, and not at the caller's co_await.
    requireKind(page, DestinationKind::page);
    return pushPage(destinationUrl(page), std::move(properties), transition);
}

QCoro::Task<Navigator::Result> Navigator::showDialog(Destination dialog, QVariantMap properties)
{
    requireKind(dialog, DestinationKind::dialog);
    return showDialog(destinationUrl(dialog), std::move(properties));
}

QCoro::Task<Navigator::Result> Navigator::showAppSheet(Destination sheet, QVariantMap properties)
{
    requireKind(sheet, DestinationKind::sheet);
    return showAppSheet(destinationUrl(sheet), std::move(properties));
}

// A QCoro task runs at once up to its first wait, so the route is on the stack when the call
// returns, even if the caller does not await it yet.
QCoro::Task<Navigator::Result> Navigator::open(std::shared_ptr<Route> route)
{
    if (!m_host) {
        navigatorLog().warning(QStringLiteral("No window to show %1").arg(route->name));
        co_return std::nullopt;
    }
    if (QQuickWindow* window = m_host->window()) closeStrayPopups(window->contentItem(), m_host);
    // The waiter and the description are taken now because the route is moved into the stack next.
    // The copy must share its state with the route's own OneShot, through which the answer is
    // given.
    OneShot<Result> done = route->done;
    const QVariantMap described = describe(*route);
    m_stack.push_back(std::move(route));
    emit stackChanged();
    emit routePushed(described);
    // Nothing of this object is touched after the wait: the navigator may be gone by then.
    Result result = co_await done.wait();
    co_return result;
}

void Navigator::popPage(const QVariant& result)
{
    if (m_stack.size() <= 1) return;
    popAbove(m_stack.size() - 1, resultOf(result), true);
}

bool Navigator::back()
{
    if (m_stack.size() <= 1) return false;
    popAbove(m_stack.size() - 1, std::nullopt, true);
    return true;
}

void Navigator::popToFirstRoute(bool keepPairingRequest)
{
    // With home, PairingRequestPage and a dialog on the stack, keep starts at 3, drops to 2 past
    // the dialog and stops at the pairing page, so only the dialog closes. Without the flag it
    // drops to 1.
    std::size_t keep = m_stack.size();
    while (keep > 1 && !(keepPairingRequest && m_stack[keep - 1]->name == QLatin1String(kPairingRequestRoute)))
        --keep;
    popAbove(keep, std::nullopt, true);
}

void Navigator::popAbove(std::size_t keep, Result topResult, bool animated)
{
    if (keep >= m_stack.size()) return;
    // The copied pointers keep the routes alive after the resize, as they are still described and
    // answered below.
    std::vector<std::shared_ptr<Route>> popped(m_stack.begin() + static_cast<std::ptrdiff_t>(keep), m_stack.end());
    m_stack.resize(keep);
    QVariantList described;
    for (auto it = popped.rbegin(); it != popped.rend(); ++it)
        described << describe(**it);
    emit stackChanged();
    emit routesPopped(described, animated);
    // Waiters resume from the event loop, after the host has started taking the routes away.
    for (auto it = popped.rbegin(); it != popped.rend(); ++it)
        (*it)->done.answer(it == popped.rbegin() ? std::move(topResult) : std::nullopt);
}

void Navigator::close(int routeId, const QVariant& result)
{
    remove(routeId, resultOf(result), true);
}

void Navigator::dismissed(int routeId)
{
    remove(routeId, std::nullopt, false);
}

void Navigator::remove(int routeId, Result result, bool animated)
{
    const auto it = std::find_if(m_stack.begin(), m_stack.end(), [routeId](const auto& r) { return r->id == routeId; });
    // The first route never closes; a route closed already is gone.
    if (it == m_stack.end() || it == m_stack.begin()) return;
    // Holds the route past the erase, which destroys the stack's own pointer to it.
    std::shared_ptr<Route> route = *it;
    m_stack.erase(it);
    emit stackChanged();
    emit routesPopped(QVariantList{describe(*route)}, animated);
    route->done.answer(std::move(result));
}

QVariantMap Navigator::attachHost(QQuickItem* host)
{
    m_host = host;
    // Starts a new lifetime in place of any former host's; clearing m_homeShown lets the home page
    // replace this host's start route as well.
    m_lifetime.emplace();
    m_homeShown = false;
    if (host) connect(host, &QObject::destroyed, this, &Navigator::hostGone);
    for (const auto& route : m_stack)
        route->done.answer(std::nullopt);
    auto start = makeRoute(RouteKind::page, PageTransition::none, QUrl(), {});
    // Named by hand, because its empty source yields an empty name.
    start->name = QStringLiteral("StartupRoute");
    m_stack = {start};
    emit stackChanged();

    // The start route gives way to the home page after the window's first frame; a window that
    // starts hidden draws none, so there it happens on the next turn of the event loop.
    QQuickWindow* window = host ? host->window() : nullptr;
    if (window) {
        // The slot has to disconnect itself, but the connection exists only once connect() has
        // returned, so both share it through a pointer. The call is queued because frameSwapped
        // can come from the render thread.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(
            window, &QQuickWindow::frameSwapped, this,
            [this, connection] {
                disconnect(*connection);
                replaceWithHome();
            },
            Qt::QueuedConnection);
    }
    // Covers a missing, destroyed or hidden window. If the frame signal arrives as well,
    // m_homeShown lets only the first of the two calls take effect.
    QTimer::singleShot(0, this, [this, shown = QPointer<QQuickWindow>(window)] {
        if (!shown || !shown->isVisible()) replaceWithHome();
    });
    return describe(*start);
}

void Navigator::replaceWithHome()
{
    if (m_homeShown || !m_host || m_homeSource.isEmpty()) return;
    m_homeShown = true;
    auto home = makeRoute(RouteKind::page, PageTransition::none, m_homeSource, {});
    // Routes opened over the start route before this moment are replaced too, and their waiters
    // get nothing.
    std::vector<std::shared_ptr<Route>> replaced = std::exchange(m_stack, {home});
    emit stackChanged();
    emit stackReplaced(describe(*home));
    for (const auto& route : replaced)
        route->done.answer(std::nullopt);
}

void Navigator::hostGone()
{
    m_host = nullptr;
    m_lifetime.reset();
    // The host and the stack are cleared before anyone is told, so a waiter that reacts by opening
    // another route gets nothing back until a new host is attached. No routesPopped is sent, as no
    // host is left to show it.
    std::vector<std::shared_ptr<Route>> closed = std::exchange(m_stack, {});
    emit stackChanged();
    for (const auto& route : closed)
        route->done.answer(std::nullopt);
}

std::optional<ScreenRef> Navigator::context() const
{
    if (!m_lifetime) return std::nullopt;
    return m_lifetime->ref();
}

QString Navigator::topKind() const
{
    return m_stack.empty() ? QString() : kindName(m_stack.back()->kind);
}

QStringList Navigator::routeNames() const
{
    QStringList names;
    for (const auto& route : m_stack)
        names << route->name;
    return names;
}

} // namespace loomtide
