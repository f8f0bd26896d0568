/*
 * Gives a QML engine the models object held by the scope installed on it, instead of constructing
 * one.
 */
#include "ui/app/window_models.h"

#include "ui/app/window_scope.h"

namespace loomtide {

WindowModels::WindowModels(QObject* parent) : QObject(parent)
{}

WindowModels* WindowModels::create(QQmlEngine* engine, QJSEngine*)
{
    return static_cast<WindowModels*>(WindowScope::handOver(WindowScope::of(engine).models));
}

} // namespace loomtide
