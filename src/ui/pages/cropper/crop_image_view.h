/*
 * Declares the Qt Quick item that paints the cropper's image from a controller set in QML.
 */
#pragma once

#include "ui/pages/cropper/image_cropper_controller.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace loomtide {

// Draws the cropper's image stretched over the item, mirrored as the controller's flips say.
class CropImageView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        loomtide::ImageCropperController* controller READ controller WRITE setController NOTIFY controllerChanged)
public:
    explicit CropImageView(QQuickItem* parent = nullptr);

    ImageCropperController* controller() const { return m_controller; }
    void setController(ImageCropperController* controller);

signals:
    void controllerChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;

private:
    // Becomes null by itself when the controller is destroyed, and painting then removes the node.
    QPointer<ImageCropperController> m_controller;
    // Kept so that setController can drop exactly this connection.
    QMetaObject::Connection m_flips;
    // Set when the controller or the node is new; cleared once updatePaintNode has uploaded the
    // image.
    bool m_textureStale = true;
};

} // namespace loomtide
