#include "core/util/log.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Loomtide"));
    QCoreApplication::setApplicationName(QStringLiteral("Loomtide"));

    const QStringList arguments = QCoreApplication::arguments().mid(1);
    const bool verbose = arguments.contains(QStringLiteral("-v")) || arguments.contains(QStringLiteral("--verbose"));
    loomtide::LogRoot::setLevel(verbose ? loomtide::LogLevel::All : loomtide::LogLevel::Info);
    loomtide::LogRoot::addListener(loomtide::logRecordPrinter);

    QQmlApplicationEngine engine;
    engine.loadData(QByteArrayLiteral("import QtQuick\nimport QtQuick.Window\n"
                                      "Window { visible: true; width: 820; height: 680; title: \"Loomtide\" }"));
    if (engine.rootObjects().isEmpty()) return 1;
    return app.exec();
}
