#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QtGlobal>
#include <optional>

// What the application and its decode helper (loomtide-image-helper) say to each other. Both are
// built from the same sources, so the records travel as they are laid out in memory; the application
// still checks every answer as it would a peer's bytes, since a child that a file has taken over may
// write anything.
namespace loomtide {

// What a child is asked to do with one image from outside.
enum class ImageDecodeOp : quint8 {
    // The picture (scaled when asked).
    decode = 1,
    // Only the format, the size and the pixel format the header gives.
    header,
    // The picture re-encoded as PNG for the clipboard.
    clipboardPng,
    // The same for a file the user picked: any format this machine reads, as its name says.
    pickedClipboardPng,
    // The send-side conversions of image_for_sending.h.
    normalizeForSending,
    convertBmpForSending,
    // Whether the image decodes and some pixel is not fully opaque.
    alphaTest,
};

// Faults a child makes on purpose, for tests of the limits.
// dirtyHeap leaves the child's free memory full of kDirtyHeapByte before the image is read; noThreads:
// no thread can start in it.
enum class ImageDecodeFault : quint8 { none = 0, abort, spin, sleep, outOfMemory, exhaustMemory, dirtyHeap, noThreads };
constexpr char kDirtyHeapByte = char(0xA5);

// "No expected format" in a request.
constexpr quint8 kAnyImageFormat = 0xFF;

constexpr quint32 kImageDecodeRequestMagic = 0x4C544952;  // "LTIR"
constexpr quint32 kImageDecodeAnswerMagic = 0x4C544941;   // "LTIA"
constexpr quint32 kImageDecodeHelloMagic = 0x4C544948;    // "LTIH"
constexpr quint32 kImageDecodeDeclaredMagic = 0x4C544944; // "LTID"
constexpr quint32 kImageDecodeBoundMagic = 0x4C544942;    // "LTIB"

// The most path bytes a request carries.
constexpr quint32 kImageDecodeMaxPath = 4096;
// Answers up to this size travel in the message itself; larger ones in a memory file.
constexpr quint64 kImageDecodeInlineBytes = 64 << 10;
// The most an error text may take.
constexpr quint32 kImageDecodeMaxError = 1024;
// The most a colour profile may take (the walk lets through 1 MiB inflated).
constexpr quint32 kImageDecodeMaxProfile = 4 << 20;

// Sent on the helper's socket with the child's answer socket and, when the image travels as bytes,
// a memory file holding them. The path follows the record.
struct ImageDecodeRequestRecord {
    quint32 magic = kImageDecodeRequestMagic;
    ImageDecodeOp op = ImageDecodeOp::decode;
    quint8 expectedFormat = kAnyImageFormat;
    quint8 autoTransform = 0;
    quint8 fault = 0;
    quint8 bytesInMemoryFile = 0;
    quint8 reserved[3] = {};
    qint32 maxSide = 0;
    qint32 requestedWidth = -1;
    qint32 requestedHeight = -1;
    qint32 allocationLimitMb = 0;
    // The CPU time the child may spend before it has declared its picture (the class's floor), and
    // the most any bound given later may be (its class's cap).
    qint32 cpuMillis = 0;
    qint32 cpuCapMillis = 0;
    qint64 memoryBytes = 0;
    quint32 pathBytes = 0;
};

// The child's first message, with a pidfd of itself, so the application can end it at any time.
struct ImageDecodeHelloRecord {
    quint32 magic = kImageDecodeHelloMagic;
    qint32 pid = 0;
};

// Sent by a child once it has read its picture's header, before it decodes a pixel: the format and
// the pixels the decoder will step through (0: the header gives none). It then waits for its bound.
struct ImageDecodeDeclaredRecord {
    quint32 magic = kImageDecodeDeclaredMagic;
    quint8 format = kAnyImageFormat;
    quint8 reserved[3] = {};
    qint64 pixels = 0;
};

// The application's reply to a declaration: the CPU time the child may spend in all, counted from
// its start.
struct ImageDecodeBoundRecord {
    quint32 magic = kImageDecodeBoundMagic;
    qint32 cpuMillis = 0;
};

// What an answer carries besides its texts.
enum class ImageDecodeAnswerKind : quint8 { failure = 0, image, header, bytes, noBytes, flag };

// The child's answer. A failure's flag is 1 when the child's CPU time ran out. Its payload follows (in the message, or
// in a memory file sent with it): the error text, the colour table, the colour profile, then the pixels (bytesPerLine x
// height) or the bytes.
struct ImageDecodeAnswerRecord {
    quint32 magic = kImageDecodeAnswerMagic;
    ImageDecodeAnswerKind kind = ImageDecodeAnswerKind::failure;
    quint8 flag = 0;
    quint8 format = kAnyImageFormat;
    quint8 payloadInMemoryFile = 0;
    qint32 width = 0;
    qint32 height = 0;
    qint32 bytesPerLine = 0;
    qint32 pixelFormat = 0;
    qint32 dotsPerMeterX = 0;
    qint32 dotsPerMeterY = 0;
    quint32 errorBytes = 0;
    quint32 colourCount = 0;
    quint32 profileBytes = 0;
    quint64 dataBytes = 0;
};

} // namespace loomtide
