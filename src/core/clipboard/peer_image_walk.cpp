#include "core/clipboard/peer_image_walk.h"

#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <zlib.h>

namespace loomtide {

namespace image_walk {

// A profile chunk longer than this (name, method byte and zlib stream) cannot inflate to
// kPngMaxProfileBytes except through padding, so it is dropped without being read.
constexpr qint64 kMaxProfileChunkBytes = kPngMaxProfileBytes + (64 << 10);
// libpng refuses larger chunk lengths.
constexpr quint32 kPngMaxChunkLength = 0x7FFFFFFFu;
// The CRC of an empty IEND chunk.
constexpr char kEndChunkCrc[] = "\xAE\x42\x60\x82";

QByteArray readUpTo(QIODevice& device, qint64 count)
{
    QByteArray out;
    while (out.size() < count) {
        const QByteArray part = device.read(count - out.size());
        if (part.isEmpty()) break;
        out += part;
    }
    return out;
}

bool skipExactly(QIODevice& device, qint64 count)
{
    while (count > 0) {
        const qint64 skipped = device.skip(count);
        if (skipped <= 0) return false;
        count -= skipped;
    }
    return true;
}

// A colour profile chunk's data: a name of 1 to 79 bytes, its NUL, method 0 and a zlib stream, which
// must end within kPngMaxProfileBytes.
bool profileInflatesWithinLimit(QByteArrayView data)
{
    const qsizetype nul = data.first(std::min<qsizetype>(data.size(), 80)).indexOf('\0');
    if (nul < 1 || nul + 2 > data.size() || data[nul + 1] != '\0') return false;
    const QByteArrayView stream = data.sliced(nul + 2);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = uInt(stream.size());
    std::array<Bytef, 16384> scratch{};
    qint64 inflated = 0;
    int status = Z_OK;
    while (status == Z_OK && inflated <= kPngMaxProfileBytes) {
        z.next_out = scratch.data();
        z.avail_out = uInt(scratch.size());
        status = inflate(&z, Z_NO_FLUSH);
        inflated += qint64(scratch.size() - z.avail_out);
    }
    inflateEnd(&z);
    return status == Z_STREAM_END && inflated <= kPngMaxProfileBytes;
}

// Reads a device in blocks, byte by byte for the walk, and tells where it stands.
class ByteReader {
public:
    explicit ByteReader(QIODevice& device) : m_device(device) {}

    int next()
    {
        if (m_at == m_size && !fill()) return -1;
        return quint8(m_block[m_at++]);
    }

    bool read(QByteArray& out)
    {
        for (char& byte : out) {
            const int value = next();
            if (value < 0) return false;
            byte = char(value);
        }
        return true;
    }

    bool skip(qint64 count)
    {
        while (count > 0) {
            if (m_at == m_size && !fill()) return false;
            const qint64 taken = std::min<qint64>(count, m_size - m_at);
            m_at += taken;
            count -= taken;
        }
        return true;
    }

    // Moves on to the next 0xFF byte (consumed); false at the end of the data.
    bool skipToMarkerPrefix()
    {
        for (;;) {
            if (m_at == m_size && !fill()) return false;
            const void* found = std::memchr(m_block.constData() + m_at, 0xFF, size_t(m_size - m_at));
            if (found) {
                m_at = qint64(static_cast<const char*>(found) - m_block.constData()) + 1;
                return true;
            }
            m_at = m_size;
        }
    }

private:
    bool fill()
    {
        m_size = std::max<qint64>(0, m_device.read(m_block.data(), m_block.size()));
        m_at = 0;
        return m_size > 0;
    }

    QIODevice& m_device;
    QByteArray m_block = QByteArray(65536, Qt::Uninitialized);
    qint64 m_size = 0;
    qint64 m_at = 0;
};

bool isStartOfFrame(int marker)
{
    // SOF0 to SOF15, less DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool isProgressiveFrame(int marker)
{
    return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
}

qint64 roundUp(qint64 value, qint64 step)
{
    return (value + step - 1) / step * step;
}

// libjpeg's whole-image buffer: per component, its blocks rounded up to whole sampling units, 64
// coefficients of 2 bytes each. Zero for a frame libjpeg refuses anyway.
qint64 coefficientBufferBytes(QByteArrayView frame)
{
    if (frame.size() < 6) return 0;
    const qint64 height = qFromBigEndian<quint16>(frame.data() + 1);
    const qint64 width = qFromBigEndian<quint16>(frame.data() + 3);
    const int components = quint8(frame[5]);
    if (components < 1 || frame.size() < 6 + 3 * components) return 0;
    int maxH = 1;
    int maxV = 1;
    for (int c = 0; c < components; ++c) {
        const int sampling = quint8(frame[6 + 3 * c + 1]);
        maxH = std::max(maxH, sampling >> 4);
        maxV = std::max(maxV, sampling & 0x0F);
    }
    qint64 blocks = 0;
    for (int c = 0; c < components; ++c) {
        const int sampling = quint8(frame[6 + 3 * c + 1]);
        const int h = sampling >> 4;
        const int v = sampling & 0x0F;
        if (h < 1 || h > 4 || v < 1 || v > 4) return 0;
        const qint64 wide = (width * h + maxH * 8 - 1) / (maxH * 8);
        const qint64 high = (height * v + maxV * 8 - 1) / (maxV * 8);
        blocks += roundUp(wide, h) * roundUp(high, v);
    }
    return blocks * 64 * 2;
}

} // namespace image_walk

using namespace image_walk;

bool isPngPixelChunk(QByteArrayView type)
{
    static constexpr const char* kept[] = {"IHDR", "PLTE", "tRNS", "gAMA", "cHRM",
                                           "sRGB", "sBIT", "IDAT", "IEND", "iCCP"};
    return std::any_of(std::begin(kept), std::end(kept), [type](const char* name) { return type == name; });
}

PngPixelChunks::PngPixelChunks(QIODevice* source, QObject* parent) : QIODevice(parent), m_source(source)
{}

qint64 PngPixelChunks::bytesAvailable() const
{
    const qint64 queued = QIODevice::bytesAvailable() + (m_pending.size() - m_pendingAt);
    return m_done ? queued : queued + m_passThrough + m_source->bytesAvailable();
}

qint64 PngPixelChunks::readData(char* data, qint64 maxSize)
{
    qint64 total = 0;
    while (total < maxSize) {
        if (m_pendingAt < m_pending.size()) {
            const qint64 taken = std::min<qint64>(maxSize - total, m_pending.size() - m_pendingAt);
            std::memcpy(data + total, m_pending.constData() + m_pendingAt, size_t(taken));
            m_pendingAt += taken;
            total += taken;
            continue;
        }
        if (m_passThrough > 0) {
            const qint64 got = m_source->read(data + total, std::min(maxSize - total, m_passThrough));
            if (got > 0) {
                m_passThrough -= got;
                total += got;
                continue;
            }
            // Some writers leave off the end chunk's CRC; Qt's reader of a file tolerates that.
            if (m_endChunkSent && m_passThrough <= 4) {
                m_pending = QByteArray(kEndChunkCrc + (4 - m_passThrough), m_passThrough);
                m_pendingAt = 0;
                m_passThrough = 0;
                continue;
            }
            m_done = true;
            break;
        }
        if (!nextChunk()) break;
    }
    return total;
}

bool PngPixelChunks::nextChunk()
{
    if (m_done) return false;
    m_pending.clear();
    m_pendingAt = 0;
    if (!m_signatureSent) {
        m_signatureSent = true;
        m_pending = readUpTo(*m_source, 8);
        if (m_pending.size() < 8) m_done = true;
        return !m_pending.isEmpty();
    }
    while (!m_endChunkSent) {
        const QByteArray header = readUpTo(*m_source, 8);
        if (header.size() < 8) break;
        const quint32 length = qFromBigEndian<quint32>(header.constData());
        const QByteArrayView type = QByteArrayView(header).sliced(4);
        if (length > kPngMaxChunkLength) break;
        if (type == "iCCP") {
            const bool first = !m_profileSeen;
            m_profileSeen = true;
            if (first && length <= kMaxProfileChunkBytes) {
                const QByteArray body = readUpTo(*m_source, qint64(length) + 4);
                if (body.size() < qint64(length) + 4) break;
                if (profileInflatesWithinLimit(QByteArrayView(body).first(length))) {
                    m_pending = header + body;
                    return true;
                }
                continue;
            }
        } else if (isPngPixelChunk(type)) {
            m_pending = header;
            m_passThrough = qint64(length) + 4;
            m_endChunkSent = type == "IEND";
            return true;
        }
        if (!skipExactly(*m_source, qint64(length) + 4)) break;
    }
    m_done = true;
    return false;
}

namespace image_walk {

// The walk itself, from just after SOI; stops at EOI, at the end of the data or at the first scan
// past the limit.
JpegLayout walkJpegSegments(ByteReader& in)
{
    JpegLayout layout;
    bool haveFrame = false;
    int frameComponents = 0;
    int marker = -1;
    for (;;) {
        if (marker < 0) {
            // Between segments: the next marker, after any fill bytes.
            if (!in.skipToMarkerPrefix()) break;
            do
                marker = in.next();
            while (marker == 0xFF);
            if (marker < 0) break;
        }
        const int current = std::exchange(marker, -1);
        if (current == 0xD9 || current == 0xD8) break;
        if (current == 0x00 || current == 0x01 || (current >= 0xD0 && current <= 0xD7)) continue;
        const int high = in.next();
        const int low = in.next();
        if (low < 0) break;
        const int length = high << 8 | low;
        if (length < 2) break;
        if (current != 0xDA && !(isStartOfFrame(current) && !haveFrame)) {
            if (!in.skip(length - 2)) break;
            continue;
        }
        QByteArray segment(length - 2, Qt::Uninitialized);
        if (!in.read(segment)) break;
        if (current != 0xDA) {
            haveFrame = true;
            layout.progressive = isProgressiveFrame(current);
            frameComponents = segment.size() >= 6 ? quint8(segment[5]) : 0;
            layout.coefficientBytes = coefficientBufferBytes(segment);
            continue;
        }
        // libjpeg keeps the whole image's coefficients when the image is progressive or its first
        // scan lacks a component.
        if (++layout.scans == 1 && !layout.progressive) {
            const int scanComponents = segment.isEmpty() ? 0 : quint8(segment[0]);
            if (scanComponents >= frameComponents) layout.coefficientBytes = 0;
        }
        if (layout.scans > kJpegMaxScans) break;
        // The entropy-coded data: FF00 is a data byte, FFD0 to FFD7 are restart markers and further
        // FFs fill; any other marker ends the scan.
        while (marker < 0 && in.skipToMarkerPrefix()) {
            int next = in.next();
            while (next == 0xFF)
                next = in.next();
            if (next < 0) break;
            if (next != 0x00 && (next < 0xD0 || next > 0xD7)) marker = next;
        }
        if (marker < 0) break;
    }
    if (!haveFrame || layout.scans == 0) layout.coefficientBytes = 0;
    return layout;
}

} // namespace image_walk

std::optional<JpegLayout> walkJpeg(QIODevice& device)
{
    if (device.isSequential()) return std::nullopt;
    const qint64 start = device.pos();
    std::optional<JpegLayout> layout;
    {
        ByteReader in(device);
        if (in.next() == 0xFF && in.next() == 0xD8) layout = walkJpegSegments(in);
    }
    if (!device.seek(start)) return std::nullopt;
    return layout;
}

std::optional<QSize> gifLogicalScreen(QByteArrayView head)
{
    if (head.size() < 10) return std::nullopt;
    return QSize(qFromLittleEndian<quint16>(head.data() + 6), qFromLittleEndian<quint16>(head.data() + 8));
}

} // namespace loomtide
