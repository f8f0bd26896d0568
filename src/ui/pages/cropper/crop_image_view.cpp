#include "ui/pages/cropper/crop_image_view.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

namespace loomtide {

CropImageView::CropImageView(QQuickItem* parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

void CropImageView::setController(ImageCropperController* controller)
{
    if (controller == m_controller) return;
    disconnect(m_flips);
    m_controller = controller;
    if (controller) m_flips = connect(controller, &ImageCropperController::selectionChanged, this, &QQuickItem::update);
    m_textureStale = true;
    update();
    emit controllerChanged();
}

QSGNode* CropImageView::updatePaintNode(QSGNode* old, UpdatePaintNodeData*)
{
    auto* node = static_cast<QSGImageNode*>(old);
    if (!m_controller || m_controller->displayImage().isNull() || width() <= 0 || height() <= 0) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        m_textureStale = true;
    }
    if (m_textureStale) {
        node->setTexture(window()->createTextureFromImage(m_controller->displayImage()));
        m_textureStale = false;
    }
    node->setRect(boundingRect());
    node->setSourceRect(QRectF(QPointF(0, 0), node->texture()->textureSize()));
    QSGImageNode::TextureCoordinatesTransformMode mirror;
    if (m_controller->flippedHorizontally()) mirror |= QSGImageNode::MirrorHorizontally;
    if (m_controller->flippedVertically()) mirror |= QSGImageNode::MirrorVertically;
    node->setTextureCoordinatesTransform(mirror);
    return node;
}

} // namespace loomtide
