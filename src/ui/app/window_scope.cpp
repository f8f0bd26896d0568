/*
 * Ties a window's C++ objects to its QML engine through a dynamic property holding a plain
 * pointer, so install() must run before of() is called for that engine.
 */
#include "ui/app/window_scope.h"

#include "core/util/error.h"

#include <QQmlEngine>

namespace loomtide {

namespace {
const char* const kScopeProperty = "loomtideWindowScope";
}

void WindowScope::install(QQmlEngine& engine, WindowScope* scope)
{
    engine.setProperty(kScopeProperty, QVariant::fromValue(static_cast<void*>(scope)));
}

WindowScope& WindowScope::of(const QQmlEngine* engine)
{
    auto* scope = engine ? static_cast<WindowScope*>(engine->property(kScopeProperty).value<void*>()) : nullptr;
    if (!scope) throw Error(QStringLiteral("The window's QML needs the window's scope"));
    return *scope;
}

QObject* WindowScope::handOver(QObject* object)
{
    // Without this the QML engine could take ownership of a parentless object and delete it.
    QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    return object;
}

} // namespace loomtide
