/*
 * Builds one icon from three embedded PNG sizes and sets it both as the application's default and
 * on the given window.
 */
#include "desktop/app_icon.h"

#include <QGuiApplication>
#include <QWindow>

namespace loomtide {

QIcon applicationIcon()
{
    QIcon icon;
    for (const char* size : {"256", "512", "1024"})
        icon.addFile(QStringLiteral(":/assets/img/app_icon-%1.png").arg(QLatin1String(size)));
    return icon;
}

void applyApplicationIcon(QWindow& window)
{
    const QIcon icon = applicationIcon();
    QGuiApplication::setWindowIcon(icon);
    window.setIcon(icon);
}

} // namespace loomtide
