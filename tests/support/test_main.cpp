#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/util/log.h"

int main(int argc, char** argv)
{
    // Offscreen so tests need no display; a data folder of our own so no test sees real settings.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    qputenv("AVAHI_COMPAT_NOWARN", "1");
#ifdef LOOMTIDE_IMAGE_HELPER_PATH
    // Images decode in the decode helper's children; the tests' binaries do not lie beside it.
    if (qgetenv("LOOMTIDE_IMAGE_HELPER").isEmpty()) qputenv("LOOMTIDE_IMAGE_HELPER", LOOMTIDE_IMAGE_HELPER_PATH);
#endif
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (dataHome.path() + QStringLiteral("/config")).toUtf8());
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Loomtide"));
    QCoreApplication::setApplicationName(QStringLiteral("Loomtide"));
    return RUN_ALL_TESTS();
}
