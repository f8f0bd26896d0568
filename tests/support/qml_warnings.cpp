#include "qml_warnings.h"

#include <QMutex>
#include <QtGlobal>
#include <algorithm>
#include <vector>

namespace loomtide::test {

// One handler for the process, installed before any test runs and kept: a test that puts in a
// handler of its own for a while (to keep messages it causes on purpose quiet) replaces this one
// then, whichever tests ran before it, and puts it back after.
struct QmlWarningsRegistry {
    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }
    static std::vector<QmlWarnings*>& live()
    {
        static std::vector<QmlWarnings*> list;
        return list;
    }
    static QtMessageHandler& previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }

    // Not the window's fault, and not heard outside the tests: the offscreen platform cannot bring a
    // window forward; and the tests share one process, where the real window sets the style that
    // an earlier scene has already set (Qt 6.4 complains even when the style is the same).
    static bool notTheWindows(const QString& message)
    {
        return message == QLatin1String("This plugin does not support raise()") ||
               message == QLatin1String("ERROR: QQuickStyle::setStyle() must be called before loading QML that "
                                        "imports Qt Quick Controls 2.");
    }

    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type != QtDebugMsg && type != QtInfoMsg && !notTheWindows(message)) {
            QMutexLocker lock(&mutex());
            for (QmlWarnings* collector : live())
                collector->add(message);
        }
        if (QtMessageHandler next = previous()) next(type, context, message);
    }

    static bool install()
    {
        previous() = qInstallMessageHandler(&QmlWarningsRegistry::handle);
        return true;
    }

    static void enter(QmlWarnings* collector)
    {
        QMutexLocker lock(&mutex());
        live().push_back(collector);
    }

    static void leave(QmlWarnings* collector)
    {
        QMutexLocker lock(&mutex());
        auto& list = live();
        list.erase(std::remove(list.begin(), list.end(), collector), list.end());
    }
};

namespace {
const bool g_installed = QmlWarningsRegistry::install();
} // namespace

QmlWarnings::QmlWarnings()
{
    QmlWarningsRegistry::enter(this);
}

QmlWarnings::~QmlWarnings()
{
    QmlWarningsRegistry::leave(this);
}

QStringList QmlWarnings::list() const
{
    QMutexLocker lock(&QmlWarningsRegistry::mutex());
    return m_warnings;
}

void QmlWarnings::clear()
{
    QMutexLocker lock(&QmlWarningsRegistry::mutex());
    m_warnings.clear();
}

void QmlWarnings::allow(const QString& part)
{
    QMutexLocker lock(&QmlWarningsRegistry::mutex());
    m_allowed << part;
}

// Called with the registry's lock held.
void QmlWarnings::add(const QString& message)
{
    for (const QString& part : m_allowed)
        if (message.contains(part)) return;
    m_warnings << message;
}

} // namespace loomtide::test
