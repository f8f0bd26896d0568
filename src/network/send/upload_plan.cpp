/*
 * Decides how a push is split up: a profile chosen from the two devices sets how many files go at
 * once and how large their chunks are. The rechunker separately merges small pieces of a stream
 * into larger ones, keeping the byte order.
 */
#include "network/send/upload_plan.h"

#include <algorithm>

namespace loomtide {

UploadProfile uploadProfileFor(const Device& target, bool ownIsDesktop)
{
    const bool phone = target.deviceType == DeviceType::android || target.deviceType == DeviceType::ios;
    // The larger profile needs a desktop on both sides; a phone sending to a desktop gets the
    // smaller one.
    if (ownIsDesktop && !phone) return UploadProfile{4, true};
    return UploadProfile{3, false};
}

// Gives 0 for an empty list, so the caller must raise it to at least 1. Outside the desktop
// profile, one large file among five lowers the count from 3 to 2.
int uploadWorkerCount(const UploadProfile& profile, const std::vector<SendingFile>& files)
{
    const int count = static_cast<int>(files.size());
    if (count <= 1) return count;
    const bool large =
        std::any_of(files.begin(), files.end(), [](const SendingFile& f) { return f.file.size >= kLargeUpload; });
    if (large && !profile.desktopTarget) return std::min(count, 2);
    return std::min(profile.maxParallel, count);
}

qint64 uploadChunkSize(const UploadProfile& profile, qint64 fileSize)
{
    constexpr qint64 kKiB = 1024;
    constexpr qint64 kMiB = 1024 * kKiB;
    if (profile.desktopTarget) {
        if (fileSize < kMiB) return 512 * kKiB;
        if (fileSize < 20 * kMiB) return kMiB;
        return 1536 * kKiB;
    }
    if (fileSize < kMiB) return 128 * kKiB;
    if (fileSize < 10 * kMiB) return 256 * kKiB;
    return 512 * kKiB;
}

// Chunk size is a minimum, not an exact size: with 4, pieces of 3, 2, 5 and 1 bytes come out as 5
// and 5, and finish() gives the last 1.
std::vector<QByteArray> StreamRechunker::push(const QByteArray& chunk)
{
    std::vector<QByteArray> out;
    if (chunk.size() >= m_chunkSize) {
        // Buffered bytes came earlier, so they go out first even when they are short.
        if (!m_buffer.isEmpty()) {
            out.push_back(m_buffer);
            m_buffer.clear();
        }
        out.push_back(chunk);
        return out;
    }
    m_buffer.append(chunk);
    if (m_buffer.size() >= m_chunkSize) {
        out.push_back(m_buffer);
        m_buffer.clear();
    }
    return out;
}

std::optional<QByteArray> StreamRechunker::finish()
{
    if (m_buffer.isEmpty()) return std::nullopt;
    QByteArray rest = m_buffer;
    m_buffer.clear();
    return rest;
}

std::vector<QByteArray> rechunkStream(const std::vector<QByteArray>& chunks, qint64 chunkSize)
{
    StreamRechunker rechunker(chunkSize);
    std::vector<QByteArray> out;
    for (const QByteArray& chunk : chunks) {
        std::vector<QByteArray> ready = rechunker.push(chunk);
        out.insert(out.end(), ready.begin(), ready.end());
    }
    if (std::optional<QByteArray> rest = rechunker.finish()) out.push_back(*rest);
    return out;
}

} // namespace loomtide
