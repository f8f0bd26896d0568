/*
 * Paints the controller's image through one scene graph image node. Changes on the item or
 * controller only request an update; updatePaintNode then creates, refreshes or removes the node.
 * The texture is uploaded again only for a new controller or a new node, while flips just change
 * how it is sampled.
 */
#include "ui/pages/cropper/crop_image_view.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

namespace loomtide {

CropImageView::CropImageView(QQuickItem* parent) : QQuickItem(parent)
{
    // Without this flag Qt Quick never calls updatePaintNode.
    setFlag(ItemHasContents, true);
}

void CropImageView::setController(ImageCropperController* controller)
{
    if (controller == m_controller) return;
    // Otherwise the previous controller would go on requesting repaints.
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
        // The item owns up to this point the node it returned earlier, so it deletes it before
        // reporting that there is nothing to draw.
        delete node;
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        // The node then deletes its texture when a new one replaces it or when it is destroyed
        // itself.
        node->setOwnsTexture(true);
        m_textureStale = true;
    }
    if (m_textureStale) {
        // Mipmaps keep a large picture shown small free of jagged edges.
        node->setTexture(
            window()->createTextureFromImage(m_controller->displayImage(), QQuickWindow::TextureHasMipmaps));
        m_textureStale = false;
    }
    const QSize texture = node->texture()->textureSize();
    // A tiny picture blown up shows its pixels as they are, so the user sees exactly what is cut.
    const bool magnified = width() >= 2.0 * texture.width();
    // For a texture 100 pixels wide, an item 200 wide uses nearest and one 199 wide uses linear
    // filtering.
    node->setFiltering(magnified ? QSGTexture::Nearest : QSGTexture::Linear);
    node->setMipmapFiltering(magnified ? QSGTexture::None : QSGTexture::Linear);
    node->setRect(boundingRect());
    node->setSourceRect(QRectF(QPointF(0, 0), texture));
    // Default constructed flags are empty, which means no mirroring.
    QSGImageNode::TextureCoordinatesTransformMode mirror;
    if (m_controller->flippedHorizontally()) mirror |= QSGImageNode::MirrorHorizontally;
    if (m_controller->flippedVertically()) mirror |= QSGImageNode::MirrorVertically;
    node->setTextureCoordinatesTransform(mirror);
    return node;
}

} // namespace loomtide
