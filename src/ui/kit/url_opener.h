#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QQmlEngine;
class QJSEngine;

namespace loomtide {

// Opens a link outside the application. The app uses the desktop's browser and mail program; tests
// put a recording opener in its place, so no test ever starts a browser.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // True when the platform accepted the link.
    virtual bool openUrl(const QUrl& url) = 0;
};

// QDesktopServices: the system's handler for the link's scheme.
class DesktopUrlOpener : public UrlOpener {
public:
    bool openUrl(const QUrl& url) override;
};

// Only web and mail links leave the application; file, script and custom schemes never do.
bool isOpenableLink(const QUrl& url);

// The opener in use (the desktop's until replaced).
UrlOpener& urlOpener();
// Replaces the opener in use; null restores the desktop's. Returns the one it replaces.
std::shared_ptr<UrlOpener> setUrlOpener(std::shared_ptr<UrlOpener> opener);

// Every link of the window opens through here ("Links" in QML): Links.open(url).
class Links : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // Opens a web or mail link with the opener in use; anything else is refused. False when refused
    // or when the platform could not open it (callers ignore links that do not open).
    Q_INVOKABLE static bool open(const QUrl& url);
};

} // namespace loomtide
