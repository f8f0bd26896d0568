/*
 * Draws the clipboard model's image, decoded on a worker thread to suit the item's decode size and
 * pixel ratio. Changes to the model, its content, the decode size or the window lead to reload,
 * which cancels the running decode and starts another if needed. Each reload that goes ahead takes
 * a new request number, and a result is accepted only if its number is still current. Accepted
 * pictures are then fitted into the item and painted.
 */
#include "ui/pages/clipboard/clipboard_card_image.h"

#include "core/clipboard/image_decoder.h"
#include "ui/pages/clipboard/clipboard_card_model.h"

#include <QFutureWatcher>
#include <QPainter>
#include <QQuickWindow>
#include <QtConcurrent/QtConcurrentRun>

namespace loomtide {

ClipboardCardImage::ClipboardCardImage(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

ClipboardCardImage::~ClipboardCardImage()
{
    // The worker runs a static function on its own copies, so it may finish after the item is
    // gone; cancelling just spares the work.
    if (m_decoding) m_decoding->cancel();
}

QImage ClipboardCardImage::decodeForDisplay(const QByteArray& bytes, int maxSide,
                                            const std::shared_ptr<ImageDecodeCancel>& cancel)
{
    // On a worker thread, waiting for a child of the decode helper, which scales the picture to the
    // size shown: a failure shows as a broken image.
    try {
        ImageDecodeJob job;
        job.bytes = bytes;
        job.maxSide = maxSide;
        job.autoTransform = true;
        return ImageDecoder::instance().run(job, ImageDecodeClass::display, cancel).image;
    } catch (...) {
        qWarning("Clipboard image not decoded: %s", qPrintable(imageJobFailureText()));
        return QImage();
    }
}

void ClipboardCardImage::setModel(ClipboardCardModel* model)
{
    if (m_model == model) return;
    // Drops the old model's connection, so its later changes no longer cause reloads here.
    disconnect(m_contentConnection);
    m_model = model;
    if (m_model)
        m_contentConnection = connect(m_model, &ClipboardCardModel::contentChanged, this, &ClipboardCardImage::reload);
    emit modelChanged();
    reload();
}

void ClipboardCardImage::setDecodeSize(int size)
{
    if (m_decodeSize == size) return;
    m_decodeSize = size;
    emit decodeSizeChanged();
    // The decode size is not part of reload's comparison, so the stored revision is reset to force
    // a new decode.
    m_loadedRevision = -1;
    reload();
}

void ClipboardCardImage::setSmoothScaling(bool smooth)
{
    if (m_smooth == smooth) return;
    m_smooth = smooth;
    emit smoothScalingChanged();
    update();
}

void ClipboardCardImage::setStatus(Status status)
{
    if (m_status == status) return;
    m_status = status;
    emit statusChanged();
}

void ClipboardCardImage::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickPaintedItem::itemChange(change, value);
    // The device pixel ratio is known once the item is in a window.
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged) reload();
}

void ClipboardCardImage::reload()
{
    if (!m_model || !m_model->hasImage()) {
        // Raising the number makes a decode that finishes despite the cancel count as outdated, so
        // it cannot bring back a removed picture.
        ++m_request;
        if (m_decoding) m_decoding->cancel();
        m_loadedRevision = -1;
        m_image = QImage();
        setStatus(Empty);
        updatePaintedRect();
        update();
        return;
    }
    const double ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Both values are stored before decoding, so an image that failed is not tried again until one
    // of them changes.
    if (m_loadedRevision == m_model->imageRevision() && m_loadedRatio == ratio) return;
    m_loadedRevision = m_model->imageRevision();
    m_loadedRatio = ratio;
    // Logical size to device pixels: 500 at a ratio of 1.5 gives 750.
    const int maxSide = static_cast<int>(m_decodeSize * ratio);
    const int request = ++m_request;
    // The picture on its way is no longer wanted.
    if (m_decoding) m_decoding->cancel();
    m_decoding = std::make_shared<ImageDecodeCancel>();
    // While an earlier picture is still shown, the status stays as it was.
    if (m_image.isNull()) setStatus(Decoding);
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, request] {
        // Deleted later because this runs inside the watcher's own signal.
        watcher->deleteLater();
        // A newer image is on its way: this one is no longer shown.
        if (request != m_request) return;
        // A worker's exception would be rethrown here, on the interface thread.
        try {
            m_image = watcher->result();
        } catch (...) {
            m_image = QImage();
        }
        setStatus(m_image.isNull() ? Failed : Ready);
        updatePaintedRect();
        update();
    });
    // Set after connecting, so a decode that ends quickly cannot finish unnoticed. The bytes are
    // copied into the task, and the worker never touches the model.
    watcher->setFuture(
        QtConcurrent::run(&ClipboardCardImage::decodeForDisplay, m_model->imageBytes(), maxSide, m_decoding));
}

void ClipboardCardImage::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    updatePaintedRect();
}

void ClipboardCardImage::updatePaintedRect()
{
    QRectF rect;
    if (!m_image.isNull() && width() > 0 && height() > 0) {
        // A 1000 by 500 picture in a 200 by 200 item becomes 200 by 100, placed at 0, 50.
        const QSizeF size = QSizeF(m_image.size()).scaled(boundingRect().size(), Qt::KeepAspectRatio);
        rect = QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    }
    if (rect == m_paintedRect) return;
    m_paintedRect = rect;
    emit paintedRectChanged();
}

void ClipboardCardImage::paint(QPainter* painter)
{
    if (m_image.isNull() || m_paintedRect.isEmpty()) return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform, m_smooth);
    painter->drawImage(m_paintedRect, m_image);
}

} // namespace loomtide
