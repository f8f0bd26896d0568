#pragma once

#include "core/util/ui_services.h"
#include "ui/pages/cropper/crop_selection.h"

#include <QImage>
#include <QObject>
#include <QRect>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace loomtide {

// The decoded image the cropper works on, and a smaller copy to draw.
struct CropperImage {
    QImage image;
    QImage display;
};

// The cropper page's logic: the selection over the decoded image (moved and resized by handles,
// shaped by the aspect, flipped, reset) and the crop itself, which is cut from the decoded pixels.
// QML only lays it out and forwards the pointer.
class ImageCropperController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The window makes the cropper's controller")
    Q_PROPERTY(int imageWidth READ imageWidth CONSTANT)
    Q_PROPERTY(int imageHeight READ imageHeight CONSTANT)
    Q_PROPERTY(QString heroTag READ heroTag CONSTANT)
    Q_PROPERTY(QRect selection READ selection NOTIFY selectionChanged)
    Q_PROPERTY(int aspect READ aspect NOTIFY selectionChanged)
    Q_PROPERTY(bool flippedHorizontally READ flippedHorizontally NOTIFY selectionChanged)
    Q_PROPERTY(bool flippedVertically READ flippedVertically NOTIFY selectionChanged)
    Q_PROPERTY(bool pristine READ pristine NOTIFY selectionChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)
    Q_PROPERTY(int minimumSide READ minimumSide WRITE setMinimumSide NOTIFY minimumSideChanged)
public:
    enum Aspect { Free = 0, Square, Original };
    Q_ENUM(Aspect)
    enum Handle { Body = 0, Left, Top, Right, Bottom, TopLeft, TopRight, BottomLeft, BottomRight };
    Q_ENUM(Handle)

    // The longest side of the copy that is drawn; the crop always uses the decoded pixels.
    static constexpr int kDisplaySide = 2048;

    // Decodes the bytes (any format the image codec reads) and makes the drawn copy; none when
    // they do not decode. Safe off the event loop.
    static std::optional<CropperImage> prepare(const QByteArray& bytes);

    ImageCropperController(CropperImage image, const ImageCropRequest& request, QObject* parent = nullptr);

    int imageWidth() const { return m_image.image.width(); }
    int imageHeight() const { return m_image.image.height(); }
    QString heroTag() const { return m_heroTag; }
    QRect selection() const { return m_selection.rect(); }
    int aspect() const { return static_cast<int>(m_selection.aspect()); }
    bool flippedHorizontally() const { return m_selection.flippedHorizontally(); }
    bool flippedVertically() const { return m_selection.flippedVertically(); }
    bool pristine() const { return m_selection.isPristine(); }
    bool dragging() const { return m_dragStart.has_value(); }
    int minimumSide() const { return m_selection.minimumSide(); }
    void setMinimumSide(int side);
    const QImage& displayImage() const { return m_image.display; }
    const CropSelection& cropSelection() const { return m_selection; }

    // A pointer drag of one handle: delta is how far the pointer went since beginDrag, in image pixels.
    Q_INVOKABLE void beginDrag(int handle);
    Q_INVOKABLE void dragTo(double dx, double dy);
    Q_INVOKABLE void endDrag();
    // Keyboard: moves the selection, or with resize grows and shrinks it from its bottom-right corner.
    Q_INVOKABLE void nudge(int dx, int dy, bool resize);
    Q_INVOKABLE void setAspect(int aspect);
    Q_INVOKABLE void flipHorizontally();
    Q_INVOKABLE void flipVertically();
    Q_INVOKABLE void reset();

    // Cuts the selection from the decoded image and keeps it as the page's answer.
    Q_INVOKABLE void accept();
    // The page takes the controller with it when it goes.
    Q_INVOKABLE void adopt(QObject* page);

    CroppedImage crop() const;
    // Filled by accept(); shared so the opener can read it after the page is gone.
    std::shared_ptr<std::optional<CroppedImage>> answer() const { return m_answer; }

signals:
    void selectionChanged();
    void draggingChanged();
    void minimumSideChanged();

private:
    void changeSelection(const std::function<void(CropSelection&)>& change);

    CropperImage m_image;
    QString m_heroTag;
    CropSelection m_selection;
    std::optional<QRect> m_dragStart;
    CropHandle m_dragHandle = CropHandle::body;
    std::shared_ptr<std::optional<CroppedImage>> m_answer = std::make_shared<std::optional<CroppedImage>>();
};

} // namespace loomtide
