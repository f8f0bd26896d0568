#include "../window_fixture.h"

#include "core/util/network_log_notifier.h"
#include "ui/pages/diagnostics/diagnostics_page_model.h"

#include <QPointer>

namespace loomtide::test {
namespace {

using DiagnosticsWindowTest = WindowTest;

// The settings page's entry: the page opens through the navigator with a model of its own, shows
// the program's log, and closing it completes the entry and ends the model.
TEST_F(DiagnosticsWindowTest, OpensThroughTheNavigatorAndEndsWithItsPage)
{
    container->networkLog().add(QStringLiteral("[UDP] hello"));
    auto closed = std::make_shared<bool>(false);
    startDetached(
        [](MainWindow* window, std::shared_ptr<bool> done) -> QCoro::Task<> {
            co_await window->openNetworkLog();
            *done = true;
        }(mainWindow.get(), closed),
        QStringLiteral("diagnostics"));
    ASSERT_TRUE(waitUntil([&] { return navigator().routeNames().endsWith(QStringLiteral("NetworkLogPage")); }))
        << navigator().routeNames().join(u',').toStdString();
    ASSERT_TRUE(settled());
    QPointer<DiagnosticsPageModel> model = topPage()->property("model").value<DiagnosticsPageModel*>();
    ASSERT_TRUE(model);
    EXPECT_TRUE(model->logText().endsWith(QStringLiteral("] [UDP] hello")));

    pressEscape();
    ASSERT_TRUE(waitUntil([&] { return *closed; }));
    EXPECT_FALSE(navigator().routeNames().contains(QStringLiteral("NetworkLogPage")));
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return model.isNull();
    }));
}

} // namespace
} // namespace loomtide::test
