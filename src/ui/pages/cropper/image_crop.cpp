/*
 * Cuts a rectangle from a decoded image, mirrors the piece if asked and packs it as RGBA bytes
 * with its size.
 */
#include "ui/pages/cropper/image_crop.h"

#include "core/clipboard/image_codec.h"

namespace loomtide {

CroppedImage cropImage(const QImage& decoded, const QRect& sourceRect, bool mirrorHorizontally, bool mirrorVertically)
{
    CroppedImage out;
    const QRect inside = sourceRect.intersected(decoded.rect());
    if (decoded.isNull() || inside.isEmpty()) return out;
    QImage part = decoded.copy(inside);
    // Mirrored after the cut, because sourceRect counts pixels before any flip.
    if (mirrorHorizontally || mirrorVertically) part = part.mirrored(mirrorHorizontally, mirrorVertically);
    out.size = part.size();
    out.rgba = straightRgbaBytes(part);
    return out;
}

} // namespace loomtide
