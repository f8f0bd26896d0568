#include "ui/kit/qml_module.h"
#include "ui/navigation/destinations.h"
#include "ui/navigation/navigator.h"

#include "core/util/error.h"

#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSet>
#include <gtest/gtest.h>

namespace loomtide::test {
namespace {

// Every destination the window opens is a file of the window's module that loads as a component:
// a page file moved or misspelt fails here, not silently at the moment a user opens it.
TEST(Destinations, EveryDestinationLoadsFromTheModule)
{
    QQmlEngine engine;
    registerQmlModule(engine);
    const auto& table = destinationFiles();
    ASSERT_FALSE(table.empty());
    QSet<QString> paths;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const DestinationFile& entry = table[i];
        const QString path = QString::fromLatin1(entry.path);
        SCOPED_TRACE(path.toStdString());
        // The table is in the order of the enumeration, one file per destination.
        EXPECT_EQ(static_cast<std::size_t>(entry.destination), i);
        EXPECT_FALSE(paths.contains(path));
        paths.insert(path);

        const QUrl url = destinationUrl(entry.destination);
        EXPECT_TRUE(QFile::exists(QLatin1Char(':') + url.path())) << url.toString().toStdString();
        QQmlComponent component(&engine, url);
        EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
    }
    EXPECT_TRUE(QFile::exists(QLatin1Char(':') + windowRootUrl().path()));
}

// A destination opened another way than its kind is a mistake of the code: it throws at once.
TEST(Destinations, OpeningOneAsAnotherKindThrows)
{
    Navigator navigator(nullptr);
    EXPECT_THROW((void)navigator.pushPage(Destination::confirmDialog), Error);
    EXPECT_THROW((void)navigator.showDialog(Destination::settingsPage), Error);
    EXPECT_THROW((void)navigator.showAppSheet(Destination::languageDialog), Error);
    EXPECT_EQ(destinationKind(Destination::messageSheet), DestinationKind::sheet);
}

} // namespace
} // namespace loomtide::test
