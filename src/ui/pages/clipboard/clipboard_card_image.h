#pragma once

#include "ui/pages/clipboard/clipboard_card_model.h"

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace loomtide {

class ImageDecodeCancel;

// The clipboard's image as the card shows it: decoded off the interface thread at the size it is
// drawn (never at full resolution), scaled to fit and centred. The previous picture stays while a
// new one decodes; an image that does not decode reports `failed`, and the view shows its icon.
class ClipboardCardImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(loomtide::ClipboardCardModel* model READ model WRITE setModel NOTIFY modelChanged)
    // Logical pixels along the longer side the picture is decoded for (times the device pixel ratio).
    Q_PROPERTY(int decodeSize READ decodeSize WRITE setDecodeSize NOTIFY decodeSizeChanged)
    Q_PROPERTY(bool smoothScaling READ smoothScaling WRITE setSmoothScaling NOTIFY smoothScalingChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    // Where the picture is drawn inside the item (for its shadow and its pointer area).
    Q_PROPERTY(QRectF paintedRect READ paintedRect NOTIFY paintedRectChanged)
public:
    enum Status { Empty, Decoding, Ready, Failed };
    Q_ENUM(Status)

    explicit ClipboardCardImage(QQuickItem* parent = nullptr);
    ~ClipboardCardImage() override;

    ClipboardCardModel* model() const { return m_model; }
    void setModel(ClipboardCardModel* model);
    int decodeSize() const { return m_decodeSize; }
    void setDecodeSize(int size);
    bool smoothScaling() const { return m_smooth; }
    void setSmoothScaling(bool smooth);
    Status status() const { return m_status; }
    QRectF paintedRect() const { return m_paintedRect; }
    // The decoded picture (for tests).
    QImage image() const { return m_image; }

    void paint(QPainter* painter) override;

    // Decodes encoded image bytes so that the longer side is at most maxSide pixels (kept smaller
    // images as they are); a null image when the bytes are no accepted image, too large or too costly
    // to decode, or the decode was cancelled.
    static QImage decodeForDisplay(const QByteArray& bytes, int maxSide,
                                   const std::shared_ptr<ImageDecodeCancel>& cancel = nullptr);

signals:
    void modelChanged();
    void decodeSizeChanged();
    void smoothScalingChanged();
    void statusChanged();
    void paintedRectChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void reload();
    void setStatus(Status status);
    void updatePaintedRect();

    QPointer<ClipboardCardModel> m_model;
    QMetaObject::Connection m_contentConnection;
    int m_decodeSize = 500;
    bool m_smooth = true;
    Status m_status = Empty;
    QImage m_image;
    QRectF m_paintedRect;
    int m_loadedRevision = -1;
    double m_loadedRatio = 0;
    int m_request = 0;
    std::shared_ptr<ImageDecodeCancel> m_decoding;
};

} // namespace loomtide
