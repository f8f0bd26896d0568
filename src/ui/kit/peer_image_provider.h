#pragma once

#include <QQuickAsyncImageProvider>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <QUrl>

class QQmlEngine;

namespace loomtide {

// Serves image files from outside (received history images) to QML `Image` items, which cannot be
// told a format: decoded by peer_image.h's rules (only the accepted raster formats, nothing a full
// decode could not allocate) in children of the decode helper within the pictures' limits of time
// and memory, waited for on a pool of its own, and scaled to the requested size by the child. A
// refused, broken or too costly file ends in an error, so the item's status is Image.Error; a
// request QML cancels (its row scrolled away) leaves the line or ends its child.
class PeerImageProvider : public QQuickAsyncImageProvider {
public:
    PeerImageProvider();
    ~PeerImageProvider() override;

    QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;

    // The URL an `Image` loads a local file by through this provider.
    static QUrl urlFor(const QString& path);
    // The local path such a URL's id names.
    static QString pathFor(const QString& id);
    // The size a picture of this full size is decoded at for an item's requested size: the full size
    // without a request; one requested side scales the picture to it; both fit it inside them. The
    // aspect ratio is kept, and a picture may grow, as an `Image` with PreserveAspectFit does.
    static QSize decodeSize(QSize full, QSize requested);

    // Adds the provider to the engine once.
    static void install(QQmlEngine& engine);

private:
    QThreadPool m_pool;
};

} // namespace loomtide
