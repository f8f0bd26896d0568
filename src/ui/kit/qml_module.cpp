#include "ui/kit/qml_module.h"

#include "ui/kit/app_icons.h"
#include "ui/kit/peer_image_provider.h"

#include <QQmlEngine>

void qml_register_types_Loomtide();

namespace loomtide {

void registerQmlModule(QQmlEngine& engine)
{
    static const bool registered = [] {
        qml_register_types_Loomtide();
        loadIconFonts();
        return true;
    }();
    (void)registered;
    // Qt 6.4 does not look below qrc:/qt/qml by itself (6.5 does).
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    PeerImageProvider::install(engine);
}

} // namespace loomtide
