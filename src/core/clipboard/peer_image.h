#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QImageReader>
#include <QSize>
#include <QString>
#include <memory>
#include <optional>

class QIODevice;

namespace loomtide {

// The raster formats accepted in images from outside (a peer's push, a history file, the clipboard),
// each recognised by its first bytes. Qt's reader would otherwise pick its decoder by content, and
// its SVG plugin loads the files an image names from this disk.
enum class PeerImageFormat { png, jpeg, gif, bmp, tiff, webp };

// The most leading bytes recognition looks at.
constexpr qsizetype kPeerImageSignatureBytes = 12;

// The format the leading bytes show; none for anything else (SVG, ICO, XPM, text ...).
std::optional<PeerImageFormat> recognizePeerImageFormat(QByteArrayView head);
// The name Qt's image readers know the format by ("png", "jpeg", ...).
QByteArray peerImageFormatName(PeerImageFormat format);

// Whether Qt's readers may allocate a picture of this size and pixel format: the test of
// QImageIOHandler::allocateImage against QImageReader::allocationLimit(), which counts at least
// 32 bits a pixel. Formats that scale while decoding skip Qt's own test, so it is made here first.
bool fitsImageAllocationLimit(QSize size, QImage::Format pixelFormat);

// A share of the memory that the whole-image coefficient buffers of JPEG decodes (progressive or
// multi-scan) may hold at once, across every thread: as much as the allocation limit lets one image
// take, so parallel decodes never hold more than one such image's worth. Taken before such a decode
// (blocking until it is free) and given back when this goes.
class PeerImageDecodeMemory {
public:
    explicit PeerImageDecodeMemory(qint64 bytes);
    ~PeerImageDecodeMemory();
    PeerImageDecodeMemory(const PeerImageDecodeMemory&) = delete;
    PeerImageDecodeMemory& operator=(const PeerImageDecodeMemory&) = delete;

    // The whole budget, in bytes.
    static qint64 budgetBytes();
    // Decodes waiting for their share right now.
    static int waiting();

private:
    int m_units = 0;
};

// The reader's picture, decoded into memory cleared first wherever the header gives its size and pixel
// format (at the size the decoder itself scales to): rows a decoder leaves unwritten come out blank,
// never as what this process held there before. Qt's bitmap reader stops at a truncated file's end and
// leaves its missing rows as it found them; its PNG, TIFF and WebP readers fail such a file, its GIF
// reader fills the screen first and libjpeg writes every row. A null image on failure.
QImage readIntoClearedImage(QImageReader& reader);

// For tests: runs on the decoding thread when a reader starts on an image's header; an exception it
// throws leaves the reader as a decoder's own would.
void setPeerImageReadHookForTesting(void (*hook)());

class PngPixelChunks;

// Reads one image from outside, in this process: only the decode helper's children (image_decoder.h)
// and the walk's own checks use it; the application decodes through decodePeerImage and the helper.
// It recognises the format by its first bytes, walks its container
// (peer_image_walk.h: a PNG reaches the decoder with only the chunks its pixels need, a JPEG of too
// many scans or too large a coefficient buffer is refused, a GIF counts at its logical screen), names
// it to the reader with auto-detection off, reads the header's size and refuses what a full decode
// could not allocate before any pixel is decoded. Thread-safe for use on a worker thread (one reader per
// thread); the device must be open, readable, and outlive the reader.
class PeerImageReader {
public:
    explicit PeerImageReader(QIODevice* device);
    ~PeerImageReader();

    // Recognises the format and reads the header; false when the image is refused or its header is
    // unreadable (errorString says why). Decodes no pixels.
    bool readHeader();
    // After readHeader: the format, the size the picture decodes to (for a GIF its logical screen) and
    // the pixel format the header gives.
    std::optional<PeerImageFormat> format() const { return m_format; }
    QSize size() const { return m_size; }
    QImage::Format pixelFormat() const { return m_pixelFormat; }

    // Decode to this size instead of the full one (none: full size).
    void setScaledSize(QSize size) { m_scaledSize = size; }
    // Apply the orientation the image's metadata gives (off unless set).
    void setAutoTransform(bool apply) { m_autoTransform = apply; }

    // The decoded picture; a null image on failure, errorString then says why.
    QImage read();
    QString errorString() const { return m_error; }

private:
    QIODevice* m_device;
    std::unique_ptr<PngPixelChunks> m_pngChunks;
    std::optional<QImageReader> m_reader;
    std::optional<PeerImageFormat> m_format;
    QSize m_size;
    QImage::Format m_pixelFormat = QImage::Format_Invalid;
    QSize m_scaledSize;
    bool m_autoTransform = false;
    qint64 m_coefficientBytes = 0;
    bool m_headerRead = false;
    QString m_error;
};

// One decode's outcome: the picture, or the reason there is none.
struct PeerImage {
    QImage image;
    QString error;
};

// Inside a catch block of a job that decodes, reads or encodes images: the text of the failure being
// handled (std::bad_alloc gives "Out of memory"). Such jobs run on worker threads, where an exception
// that leaves them ends the application, so each catches everything and reports it as a failure.
QString imageJobFailureText();

// Decodes image bytes from outside in a child of the decode helper (image_decoder.h), at full size, or,
// with maxSide > 0, with the longer side at most maxSide pixels (smaller images as they are), the
// child scaling what cannot scale while decoding. Blocks until the child answers: off the event loop.
PeerImage decodePeerImage(const QByteArray& bytes, int maxSide = 0, bool autoTransform = false);
// The same for a file: only the formats above, whatever the file is named.
PeerImage decodePeerImageFile(const QString& path);

} // namespace loomtide
