#include "app/start_up.h"
#include "app/test_hooks.h"
#include "core/clipboard/image_decoder.h"
#include "core/util/async.h"
#include "core/util/error.h"
#include "core/util/log.h"
#include "desktop/exit_sequence.h"
#include "desktop/quit_through_exit.h"

#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// SIGINT and SIGTERM reach the event loop through a socket pair, so the exit sequence runs there.
int g_signalSocket[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalSocket[0], &byte, 1);
}

QCoro::Task<> run(QStringList arguments, std::unique_ptr<loomtide::AppRuntime>& app,
                  std::unique_ptr<loomtide::TestHooks>& hooks)
{
    try {
        std::unique_ptr<loomtide::AppRuntime> started = co_await loomtide::startUp(arguments);
        app = std::move(started);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Loomtide could not start: %s\n", e.what());
        QCoreApplication::exit(1);
        co_return;
    }
    if (!app) {
        // The instance already running on this device was shown instead.
        QCoreApplication::exit(0);
        co_return;
    }
    // The decode helper starts now, so that the first picture does not wait for it.
    loomtide::ImageDecoder::instance().startHelper();
    // Inert unless a test names the hooks' socket.
    hooks = loomtide::TestHooks::fromEnvironment(app->window, app->tray.get());
    loomtide::scheduleFirstFrame(*app);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Loomtide"));
    QCoreApplication::setApplicationName(QStringLiteral("Loomtide"));
    QGuiApplication::setQuitOnLastWindowClosed(false);

    std::unique_ptr<loomtide::AppRuntime> app;
    std::unique_ptr<loomtide::TestHooks> hooks;
    // The session manager's quit at logout goes through the exit too.
    loomtide::QuitThroughExit quitThroughExit([&app] { return app ? app->exit.get() : nullptr; });
    application.installEventFilter(&quitThroughExit);
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalSocket) == 0) {
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        auto* notifier = new QSocketNotifier(g_signalSocket[1], QSocketNotifier::Read, &application);
        QObject::connect(notifier, &QSocketNotifier::activated, &application, [&app] {
            char byte;
            [[maybe_unused]] const ssize_t got = ::read(g_signalSocket[1], &byte, 1);
            if (app) {
                loomtide::startDetached(app->exit->exitApp(), QStringLiteral("Exit"));
            } else {
                QCoreApplication::exit(0);
            }
        });
    }
    loomtide::startDetached(run(QCoreApplication::arguments().mid(1), app, hooks), QStringLiteral("Start-up"));
    const int code = application.exec();
    // Nothing is torn down one by one: ending the process releases sockets, timers and files, and
    // coroutines still parked on sockets must not wake up into half-destroyed objects.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(code);
}
