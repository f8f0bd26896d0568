#pragma once

#include <QObject>

class QQmlEngine;

namespace loomtide {

class AppTheme;
class Navigator;
class RootAppController;
class SnackBarMessenger;
class WelcomeFlow;
class WindowModels;

// The window's objects as its QML reaches them: one scope per engine. The QML singletons (Theme,
// Navigator, SnackBarMessenger, RootApp, WelcomeFlow, WindowModels) are the objects of the scope
// installed on their engine.
struct WindowScope {
    AppTheme* theme = nullptr;
    Navigator* navigator = nullptr;
    SnackBarMessenger* snackBars = nullptr;
    RootAppController* root = nullptr;
    // The welcome pages' services (the singleton WelcomeFlow).
    WelcomeFlow* welcome = nullptr;
    // The home page's and its tabs' models (the singleton WindowModels).
    WindowModels* models = nullptr;

    // The scope must outlive the engine's QML objects.
    static void install(QQmlEngine& engine, WindowScope* scope);
    // The scope installed on the engine; throws when there is none.
    static WindowScope& of(const QQmlEngine* engine);
    // A scope object handed to QML stays owned by C++.
    static QObject* handOver(QObject* object);
};

} // namespace loomtide
