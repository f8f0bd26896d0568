#pragma once

#include "core/model/device.h"
#include "core/model/file_descriptor.h"
#include "core/model/sending_file.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace loomtide {

// How hard the uploads to one target may push: desktops take more parallel uploads and bigger chunks.
struct UploadProfile {
    int maxParallel = 3;
    bool desktopTarget = false;
    bool operator==(const UploadProfile&) const = default;
};

inline constexpr qint64 kLargeUpload = 64LL * 1024 * 1024;

// (4, true) from a desktop to a desktop, (3, false) whenever a phone takes part.
UploadProfile uploadProfileFor(const Device& target, bool ownIsDesktop);

// Two large files at once are plenty for a phone; otherwise one worker per file up to maxParallel.
int uploadWorkerCount(const UploadProfile& profile, const std::vector<SendingFile>& files);

qint64 uploadChunkSize(const UploadProfile& profile, qint64 fileSize);

// Gathers small chunks until they reach chunkSize; larger chunks pass unchanged.
class StreamRechunker {
public:
    explicit StreamRechunker(qint64 chunkSize) : m_chunkSize(chunkSize) {}
    // The chunks ready to pass on after this one arrived.
    std::vector<QByteArray> push(const QByteArray& chunk);
    // What is left at the end of the stream.
    std::optional<QByteArray> finish();

private:
    qint64 m_chunkSize;
    QByteArray m_buffer;
};

// Every chunk but the last has at least chunkSize bytes.
std::vector<QByteArray> rechunkStream(const std::vector<QByteArray>& chunks, qint64 chunkSize);

} // namespace loomtide
