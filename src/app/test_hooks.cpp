/*
 * Answers questions about the running window and tray over a local socket, one request per line. A
 * complete line goes from onReadable to answer, which picks the reader for it, except "stall",
 * which changes the meter and so is handled apart from the const readers. Window items are
 * gathered by a recursive walk that carries the clip area and opacity down the tree. A repeating
 * timer on the same event loop measures how late it fires, and the request handler shares its
 * last-tick time so that answering is not counted as a stall.
 */
#include "app/test_hooks.h"

#include "core/util/log.h"
#include "desktop/tray.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace loomtide {

namespace {

// Built on the first call rather than at program start, so it does not depend on the order of
// static initialisation.
const Logger& hooksLog()
{
    static const Logger logger(QStringLiteral("TestHooks"));
    return logger;
}

// A request line longer than this is not one of ours.
constexpr qsizetype kMaxRequest = 4096;

// The stall meter's period: short enough to see a stall of a few frames.
constexpr int kMeterPeriodMs = 5;

// Each value is rounded by itself, so an edge can differ by a pixel from the real one: x 10.4 and
// width 20.4 give 10 and 20, while the right edge at 30.8 would round to 31.
QJsonObject rectJson(const QRectF& r)
{
    return {{QStringLiteral("x"), qRound(r.x())},
            {QStringLiteral("y"), qRound(r.y())},
            {QStringLiteral("w"), qRound(r.width())},
            {QStringLiteral("h"), qRound(r.height())}};
}

// Compact JSON escapes line breaks inside strings, so an object stays on one line even when a text
// or title holds several.
QByteArray line(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// The attached LayoutMirroring reads the effective value, inherited ones included.
bool mirrored(QQuickItem* item)
{
    // Climbs until an item yields a value. An item without a QML context, or whose context cannot
    // evaluate the expression, defers to its parent; when none can answer, the result is false.
    for (; item; item = item->parentItem()) {
        QQmlContext* context = qmlContext(item);
        if (!context) continue;
        QQmlExpression expression(context, item, QStringLiteral("LayoutMirroring.enabled"));
        bool undefined = false;
        const QVariant value = expression.evaluate(&undefined);
        if (!expression.hasError() && !undefined) return value.toBool();
    }
    return false;
}

// Writes an item before its children. Items without an objectName produce no output, but their
// clip and opacity still affect what is reported below them.
void collect(QQuickItem* item, const QRectF& visibleArea, qreal opacity, QByteArray& out)
{
    // Ends the whole branch, since children of an invisible item are not visible either. An item
    // with opacity 0 is still visible in this sense and is listed with opacity 0.
    if (!item->isVisible()) return;
    // Opacity multiplies down the tree: a 0.5 item inside a 0.5 parent is reported as 0.25.
    opacity *= item->opacity();
    const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QRectF shown = scene.intersected(visibleArea);
    if (!item->objectName().isEmpty()) {
        QJsonObject object = rectJson(scene);
        object.insert(QStringLiteral("name"), item->objectName());
        // Buttons and texts say "text"; the project's rows and chips "label", its marquee "value", a
        // delegate of a plain list "modelData".
        for (const char* property : {"text", "label", "value", "modelData"}) {
            // The first property with non-empty text wins, so an item with an empty "text" and a
            // "label" of "Send" reports "Send".
            const QVariant text = item->property(property);
            if (!text.isValid() || !text.canConvert<QString>() || text.toString().isEmpty()) continue;
            object.insert(QStringLiteral("text"), text.toString());
            break;
        }
        object.insert(QStringLiteral("shown"), rectJson(shown));
        object.insert(QStringLiteral("opacity"), qRound(opacity * 100) / 100.0);
        object.insert(QStringLiteral("rtl"), mirrored(item));
        object.insert(QStringLiteral("type"), QString::fromLatin1(item->metaObject()->className()));
        out += line(object);
    }
    // What a clipping item cuts away is not seen, whatever its children say.
    const QRectF childArea = item->clip() ? shown : visibleArea;
    // The clip area narrows with depth. In a clipping list that ends at y 100, a row from 80 to
    // 120 keeps its full height of 40 in the scene rect but only 20 in "shown".
    for (QQuickItem* child : item->childItems())
        collect(child, childArea, opacity, out);
}

} // namespace

// Null means that the hooks are off or that listening failed; in the second case the half-built
// object is destroyed here with its server.
std::unique_ptr<TestHooks> TestHooks::fromEnvironment(QQuickWindow* window, DesktopTray* tray)
{
    const QString path = qEnvironmentVariable("LOOMTIDE_TEST_HOOKS");
    if (path.isEmpty()) return nullptr;
    std::unique_ptr<TestHooks> hooks(new TestHooks(window, tray));
    if (!hooks->listen(path)) return nullptr;
    return hooks;
}

TestHooks::TestHooks(QQuickWindow* window, DesktopTray* tray) : m_window(window), m_tray(tray)
{}

TestHooks::~TestHooks() = default;

bool TestHooks::listen(const QString& path)
{
    m_server = new QLocalServer(this);
    // The access option takes effect when the socket is created, so it has to be set before
    // listen().
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left by a process that crashed would otherwise make listen() fail with the
    // address in use.
    QLocalServer::removeServer(path);
    if (!m_server->listen(path)) {
        hooksLog().warning(QStringLiteral("Cannot listen at %1: %2").arg(path, m_server->errorString()));
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &TestHooks::onConnection);
    hooksLog().info(QStringLiteral("Listening at ") + path);
    m_meter = new QTimer(this);
    m_meter->setTimerType(Qt::PreciseTimer);
    m_meter->setInterval(kMeterPeriodMs);
    connect(m_meter, &QTimer::timeout, this, &TestHooks::measureLateness);
    // The clock starts before the timer, because the first tick is measured against a last-tick
    // time of 0.
    m_clock.start();
    m_meter->start();
    return true;
}

void TestHooks::onConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied. Each socket
    // deletes itself on disconnecting; one still open goes with the server, its parent.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadable(socket); });
    }
}

void TestHooks::onReadable(QLocalSocket* socket)
{
    // One readyRead may bring several requests, or only part of one; a part stays buffered until
    // the rest arrives.
    while (socket->canReadLine()) {
        // A stall before the request counts; the time of the answer itself does not.
        measureLateness();
        const QByteArray request = socket->readLine(kMaxRequest).trimmed();
        socket->write((request == "stall" ? takeStall() : answer(request)) + "end\n");
        // Restarts the measurement after the answer, so that a slow screenshot does not show up as
        // lateness at the next tick.
        m_lastTickNs = m_clock.nsecsElapsed();
    }
    // No complete line is left at this point, so the remaining bytes are one unfinished request.
    // Dropping the connection keeps that buffer from growing without limit.
    if (socket->bytesAvailable() > kMaxRequest) socket->disconnectFromServer();
}

QByteArray TestHooks::answer(const QByteArray& request) const
{
    if (request == "items") return items();
    if (request == "window") return windowState();
    if (request == "tray") return trayState();
    if (request.startsWith("shot ")) return screenshot(QString::fromUtf8(request.mid(5)));
    return "error: unknown request\n";
}

// Lateness is the time since the last tick minus the period: a tick 30 ms after the previous one
// counts as 25 ms late. A call between ticks gives a negative value, which the maximum ignores.
void TestHooks::measureLateness()
{
    const qint64 now = m_clock.nsecsElapsed();
    m_longestNs = std::max(m_longestNs, now - m_lastTickNs - qint64{kMeterPeriodMs} * 1'000'000);
    m_lastTickNs = now;
}

// Reading also resets, so each answer covers only the span since the previous one.
QByteArray TestHooks::takeStall()
{
    const qint64 now = m_clock.nsecsElapsed();
    const QByteArray out = line({{QStringLiteral("longest_ms"), static_cast<double>(m_longestNs) / 1e6},
                                 {QStringLiteral("span_ms"), static_cast<double>(now - m_sinceNs) / 1e6}});
    m_longestNs = 0;
    m_sinceNs = now;
    return out;
}

QByteArray TestHooks::items() const
{
    QByteArray out;
    // With no visible window the list is empty and the client receives just the "end" line, not an
    // error.
    if (!m_window || !m_window->isVisible()) return out;
    // From the root, so popups and dialogs in the overlay are listed too.
    QQuickItem* root = m_window->contentItem();
    while (root->parentItem())
        root = root->parentItem();
    collect(root, QRectF(QPointF(0, 0), m_window->size()), 1.0, out);
    return out;
}

QByteArray TestHooks::windowState() const
{
    if (!m_window) return "error: no window\n";
    // The id is sent as decimal text, which keeps it exact where a JSON number would be read as a
    // double.
    return line({{QStringLiteral("id"), QString::number(m_window->winId())},
                 {QStringLiteral("visible"), m_window->isVisible()},
                 {QStringLiteral("active"), m_window->isActive()},
                 {QStringLiteral("w"), m_window->width()},
                 {QStringLiteral("h"), m_window->height()},
                 {QStringLiteral("title"), m_window->title()}});
}

QByteArray TestHooks::trayState() const
{
    QJsonArray entries;
    if (m_tray) {
        for (const auto& [key, label] : m_tray->menuEntries())
            entries.append(QJsonObject{{QStringLiteral("key"), key}, {QStringLiteral("text"), label}});
    }
    // The open menu, with each entry where it shows on the screen.
    QJsonArray shown;
    // Open menus are found among the application's top-level widgets, independently of the tray
    // pointer, so an open submenu is listed as well.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* menu = qobject_cast<QMenu*>(widget);
        if (!menu || !menu->isVisible()) continue;
        for (QAction* action : menu->actions()) {
            QRect r = menu->actionGeometry(action);
            // Action geometry is relative to the menu: an entry at (0, 24) in a menu at (300, 500)
            // is reported at (300, 524), its size unchanged.
            r.moveTopLeft(menu->mapToGlobal(r.topLeft()));
            QJsonObject entry = rectJson(r);
            entry.insert(QStringLiteral("text"), action->text());
            shown.append(entry);
        }
    }
    return line({{QStringLiteral("shown"), m_tray && m_tray->isShown()},
                 {QStringLiteral("entries"), entries},
                 {QStringLiteral("menu"), shown}});
}

// The path is used as sent, and the image format follows from its suffix. The picture is rendered
// and saved before the answer is written, so the file is complete when the client reads "ok".
QByteArray TestHooks::screenshot(const QString& path) const
{
    if (!m_window || !m_window->isVisible()) return "error: no window shown\n";
    const QImage image = m_window->grabWindow();
    if (image.isNull() || !image.save(path)) return "error: cannot save " + path.toUtf8() + '\n';
    return "ok\n";
}

} // namespace loomtide
