#pragma once

#include "core/util/ui_services.h"

#include <QImage>
#include <QRect>

namespace loomtide {

// The pixels of sourceRect of the decoded image, mirrored as asked, as the cropper hands them back:
// straight RGBA, rows top to bottom. No pixels for an image that holds none.
CroppedImage cropImage(const QImage& decoded, const QRect& sourceRect, bool mirrorHorizontally, bool mirrorVertically);

} // namespace loomtide
