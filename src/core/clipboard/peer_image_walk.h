#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QSize>
#include <optional>

// Cheap, bounded walks over the containers of images from outside, made before Qt's decoders see
// them: the decoders trust what a file says about its own chunks and scans.
namespace loomtide {

// The most an embedded PNG colour profile may inflate to and still reach the decoder.
constexpr qint64 kPngMaxProfileBytes = 1 << 20;
// The most scans a JPEG may have; libjpeg decodes every one, with no limit of its own.
constexpr int kJpegMaxScans = 100;

// Whether a chunk of this type reaches the PNG decoder (the iCCP profile only while it inflates to at
// most kPngMaxProfileBytes): the ones the pixels need.
bool isPngPixelChunk(QByteArrayView type);

// A PNG as its decoder should see it: a read-only sequential device over the PNG on source (from its
// signature on) that passes on only IHDR, PLTE, tRNS, gAMA, cHRM, sRGB, sBIT, IDAT, IEND and the first
// iCCP if it inflates to at most kPngMaxProfileBytes. Text, metadata and animation chunks are skipped
// unread, so none is inflated and none is carried into a re-encode; their CRCs are not checked, and
// nothing after IEND is read. Filtered while read: no more than one chunk header (or the one profile)
// is held, whatever the file's size. The source must stay open and outlive this device.
class PngPixelChunks : public QIODevice {
public:
    explicit PngPixelChunks(QIODevice* source, QObject* parent = nullptr);

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    // Queues the next chunk that passes; false at the end of the stream.
    bool nextChunk();

    QIODevice* m_source;
    // Bytes handed out before any more come from the source: a chunk's header, or a whole profile.
    QByteArray m_pending;
    qsizetype m_pendingAt = 0;
    // Bytes of the current chunk still to copy straight from the source (its data and CRC).
    qint64 m_passThrough = 0;
    bool m_signatureSent = false;
    bool m_profileSeen = false;
    bool m_endChunkSent = false;
    bool m_done = false;
};

// What the segments of a JPEG show, walked by their lengths up to the first EOI (phones append a
// second JPEG after it). Counting stops at kJpegMaxScans + 1.
struct JpegLayout {
    int scans = 0;
    bool progressive = false;
    // The bytes of the whole-image coefficient buffer libjpeg keeps for a progressive or multi-scan
    // image, full size whatever the decoded size; 0 when the image decodes without one.
    qint64 coefficientBytes = 0;
};

// Walks the JPEG on a random-access device from its position, and puts the device back there; none
// when the device cannot be read or repositioned.
std::optional<JpegLayout> walkJpeg(QIODevice& device);

// The logical screen of a GIF, which is what Qt's decoder allocates (the header size Qt reports is the
// first frame's); none when the bytes are too few, empty when the screen says 0 x 0.
std::optional<QSize> gifLogicalScreen(QByteArrayView head);

} // namespace loomtide
