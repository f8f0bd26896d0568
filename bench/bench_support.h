#pragma once

// Pieces the benchmarks share: resident-memory figures, random body files and the upload route
// that streams a body to a file as an upload receiver does.

#include "network/http/http_server.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <utility>

namespace loomtide::bench {

constexpr qint64 kMiB = 1024 * 1024;

// Resident-memory figures in KiB, {VmHWM, VmRSS}, of this process or of another by its status file;
// -1 where the file cannot be read.
inline std::pair<qint64, qint64> residentMemoryKiB(const QString& statusPath = QStringLiteral("/proc/self/status"))
{
    QFile status(statusPath);
    qint64 hwm = -1;
    qint64 rss = -1;
    if (!status.open(QIODevice::ReadOnly)) return {hwm, rss};
    for (const QByteArray& line : status.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2) continue;
        if (parts[0] == "VmHWM:") hwm = parts[1].toLongLong();
        if (parts[0] == "VmRSS:") rss = parts[1].toLongLong();
    }
    return {hwm, rss};
}

inline double toMiB(qint64 kib)
{
    return static_cast<double>(kib) / 1024.0;
}

// A file of size pseudo-random bytes (seeded by the size, so a size always gives the same bytes).
inline QString makeRandomFile(const QString& dir, qint64 size)
{
    const QString path = dir + QStringLiteral("/body-") + QString::number(size / kMiB) + QStringLiteral("MiB.bin");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the body file");
    std::mt19937_64 random(static_cast<std::uint64_t>(size));
    QByteArray block(4 * kMiB, Qt::Uninitialized);
    for (qint64 written = 0; written < size; written += block.size()) {
        auto* words = reinterpret_cast<std::uint64_t*>(block.data());
        for (qsizetype i = 0; i < block.size() / 8; ++i)
            words[i] = random();
        file.write(block.constData(), std::min<qint64>(block.size(), size - written));
    }
    return path;
}

// POST /upload: the body goes block by block to dir/received.bin, which is removed afterwards;
// the answer is {"bytes":N}.
inline void addUploadRoute(HttpRouter& router, const QString& dir)
{
    router.post(QStringLiteral("/upload"), [dir](HttpRequest& request) -> QCoro::Task<HttpResponse> {
        QFile out(dir + QStringLiteral("/received.bin"));
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            co_return HttpResponse::text(500, QStringLiteral("cannot open the target file"));
        qint64 total = 0;
        for (;;) {
            QByteArray block = co_await request.readBlock();
            if (block.isEmpty()) break;
            if (out.write(block) != block.size())
                co_return HttpResponse::text(500, QStringLiteral("cannot write the target file"));
            total += block.size();
        }
        out.close();
        QFile::remove(out.fileName());
        co_return HttpResponse::json(200, "{\"bytes\":" + QByteArray::number(total) + "}");
    });
}

} // namespace loomtide::bench
