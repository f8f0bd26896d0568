#pragma once

#include <QByteArray>
#include <QImage>

namespace loomtide {

// zlib level of the clipboard's PNG: the clipboard is memory, so speed counts, not size.
constexpr int kClipboardPngDeflateLevel = 1;

// The picture as a PNG for the clipboard, encoded afresh from its pixels, fast: 8-bit colour (with
// alpha or without) is filtered by its row above and deflated at kClipboardPngDeflateLevel, in bands
// of rows on several threads when the picture is large (one zlib stream all the same); other pixel
// formats go through Qt's writer at that level. The colour profile and resolution travel along. Empty
// when the encoder fails.
QByteArray encodeClipboardPng(const QImage& image);

} // namespace loomtide
