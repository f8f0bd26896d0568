#include "core/clipboard/image_decoder.h"

#include "core/util/fd_io.h"
#include "core/util/log.h"

#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace loomtide {

namespace {

using Clock = std::chrono::steady_clock;

Logger decoderLogger()
{
    return Logger::get(QStringLiteral("ImageDecoder"));
}

std::atomic<ImageDecodeFault> testFault{ImageDecodeFault::none};

QString notAvailableText()
{
    return QStringLiteral("Image decoder not available");
}
QString tooLongText()
{
    return QStringLiteral("Image took too long to decode");
}
QString stoppedText()
{
    return QStringLiteral("Image decoder stopped");
}
QString nonsenseText()
{
    return QStringLiteral("Image decoder gave an invalid answer");
}

// What each format's decode may cost a child, in CPU milliseconds per megapixel it steps through: at
// least 4x what the worse of a full decode and a thumbnail's (decoded scaled, or decoded and scaled
// to 500 pixels) cost a fresh process here, measured on 4000 x 3000 photo-like pictures made by Qt's
// encoders (noise over a gradient; JPEG quality 90, baseline and progressive; WebP quality 90; a GIF
// of 256 colours that does not compress) with CLOCK_PROCESS_CPUTIME_ID, best of three, on the 8-core
// development machine while others built on it (load 20-30, which only raises them): PNG 76, JPEG 96
// (progressive; baseline 50), GIF 30, BMP 60, TIFF 47, WebP 83 ms per megapixel.
constexpr double kPngMsPerMegapixel = 320;
constexpr double kJpegMsPerMegapixel = 400;
constexpr double kGifMsPerMegapixel = 130;
constexpr double kBmpMsPerMegapixel = 240;
constexpr double kTiffMsPerMegapixel = 200;
constexpr double kWebpMsPerMegapixel = 340;
// On top of it for the operations that encode what they decoded: 4x what Qt's PNG encoder at its
// default level cost there (356-463 ms per megapixel of the same pictures; JPEG's costs less).
constexpr double kEncodeMsPerMegapixel = 1900;
// The wall clock is this many times the CPU bound: a busy machine gives a child a part of a core (a
// third, with 24 processes running on the 8 cores).
constexpr double kWallClockPerCpu = 3;

double msPerMegapixel(std::optional<PeerImageFormat> format)
{
    if (!format)
        return std::max({kPngMsPerMegapixel, kJpegMsPerMegapixel, kGifMsPerMegapixel, kBmpMsPerMegapixel,
                         kTiffMsPerMegapixel, kWebpMsPerMegapixel});
    switch (*format) {
    case PeerImageFormat::png:
        return kPngMsPerMegapixel;
    case PeerImageFormat::jpeg:
        return kJpegMsPerMegapixel;
    case PeerImageFormat::gif:
        return kGifMsPerMegapixel;
    case PeerImageFormat::bmp:
        return kBmpMsPerMegapixel;
    case PeerImageFormat::tiff:
        return kTiffMsPerMegapixel;
    case PeerImageFormat::webp:
        return kWebpMsPerMegapixel;
    }
    return kPngMsPerMegapixel;
}

bool encodes(ImageDecodeOp op)
{
    return op == ImageDecodeOp::clipboardPng || op == ImageDecodeOp::pickedClipboardPng ||
           op == ImageDecodeOp::normalizeForSending || op == ImageDecodeOp::convertBmpForSending;
}

std::chrono::milliseconds between(double millis, std::chrono::milliseconds floor, std::chrono::milliseconds cap)
{
    const double bounded = std::min(std::max(millis, double(floor.count())), double(cap.count()));
    return std::chrono::milliseconds(qint64(std::ceil(bounded)));
}

std::chrono::milliseconds cpuFloor(const ImageDecodeLimits& limits, bool clipboard)
{
    return clipboard ? std::min(limits.clipboardCpuFloor, limits.clipboardCpuCap)
                     : std::min(limits.displayCpuFloor, limits.displayCpuCap);
}

std::chrono::milliseconds wallClockFloor(const ImageDecodeLimits& limits, bool clipboard)
{
    return clipboard ? std::min(limits.clipboardWallClockFloor, limits.clipboardWallClockCap)
                     : std::min(limits.displayWallClockFloor, limits.displayWallClockCap);
}

QString formatText(std::optional<PeerImageFormat> format)
{
    return format ? QString::fromLatin1(peerImageFormatName(*format)) : QStringLiteral("other format");
}

// Closes a descriptor when it goes.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

// One message of a child, and the descriptors that came with it (at most one is taken).
struct Message {
    QByteArray bytes;
    Fd fd;
    bool truncated = false;
    bool extraFds = false;
};

// Receives one message; none at the end of the stream or on an error.
std::optional<Message> receive(int socket, qsizetype capacity)
{
    Message out;
    out.bytes.resize(capacity);
    ReceivedMessage got = receiveWithFds(socket, out.bytes.data(), size_t(capacity), MSG_DONTWAIT);
    // The end of the stream is told apart from nothing to read yet by errno.
    if (got.size == 0) errno = 0;
    if (got.size <= 0) return std::nullopt;
    out.bytes.resize(got.size);
    out.truncated = got.truncated;
    for (const int fd : got.fds) {
        if (!out.fd.valid())
            out.fd.reset(fd);
        else {
            ::close(fd);
            out.extraFds = true;
        }
    }
    return out;
}

template <typename Record>
std::optional<Record> recordOf(const QByteArray& bytes)
{
    if (bytes.size() < qsizetype(sizeof(Record))) return std::nullopt;
    Record record;
    std::memcpy(&record, bytes.constData(), sizeof(Record));
    return record;
}

// A memory file's pages, mapped read-only until the last picture over them goes.
struct Mapping {
    void* base = nullptr;
    size_t length = 0;
};

void unmapPixels(void* info)
{
    auto* mapping = static_cast<Mapping*>(info);
    ::munmap(mapping->base, mapping->length);
    delete mapping;
}

bool isIndexed(QImage::Format format)
{
    return format == QImage::Format_Mono || format == QImage::Format_MonoLSB || format == QImage::Format_Indexed8;
}

// The answer's payload, once checked: the data (pixels or bytes), the colour table, the profile and
// the error text.
ImageDecodeResult readAnswer(const ImageDecodeAnswerRecord& record, const char* payload, quint64 payloadBytes,
                             const std::shared_ptr<Mapping>& mapping)
{
    const quint64 colourBytes = quint64(record.colourCount) * 4;
    if (record.errorBytes > kImageDecodeMaxError || record.colourCount > 256 ||
        record.profileBytes > kImageDecodeMaxProfile)
        return ImageDecodeResult::failure(nonsenseText());
    const quint64 expected = record.dataBytes + colourBytes + record.profileBytes + record.errorBytes;
    if (record.dataBytes > (quint64(1) << 34) || expected != payloadBytes)
        return ImageDecodeResult::failure(nonsenseText());
    const char* data = payload;
    const char* colours = data + record.dataBytes;
    const char* profile = colours + colourBytes;
    const char* error = profile + record.profileBytes;

    ImageDecodeResult out;
    out.kind = record.kind;
    switch (record.kind) {
    case ImageDecodeAnswerKind::failure:
        if (record.dataBytes || record.colourCount || record.profileBytes || record.flag > 1)
            return ImageDecodeResult::failure(nonsenseText());
        // Set when the child's CPU time ran out.
        out.flag = record.flag == 1;
        out.error = QString::fromUtf8(error, record.errorBytes);
        if (out.error.isEmpty()) out.error = nonsenseText();
        return out;
    case ImageDecodeAnswerKind::header: {
        if (expected != 0 || record.width <= 0 || record.height <= 0 || record.format > quint8(PeerImageFormat::webp) ||
            record.pixelFormat < 0 || record.pixelFormat >= QImage::NImageFormats)
            return ImageDecodeResult::failure(nonsenseText());
        out.size = QSize(record.width, record.height);
        out.format = PeerImageFormat(record.format);
        out.pixelFormat = QImage::Format(record.pixelFormat);
        return out;
    }
    case ImageDecodeAnswerKind::flag:
        if (expected != 0 || record.flag > 1) return ImageDecodeResult::failure(nonsenseText());
        out.flag = record.flag == 1;
        return out;
    case ImageDecodeAnswerKind::noBytes:
        if (expected != 0) return ImageDecodeResult::failure(nonsenseText());
        return out;
    case ImageDecodeAnswerKind::bytes:
        if (record.colourCount || record.profileBytes || record.errorBytes)
            return ImageDecodeResult::failure(nonsenseText());
        out.bytes = QByteArray(data, qsizetype(record.dataBytes));
        return out;
    case ImageDecodeAnswerKind::image:
        break;
    default:
        return ImageDecodeResult::failure(nonsenseText());
    }

    if (record.errorBytes || record.pixelFormat <= QImage::Format_Invalid ||
        record.pixelFormat >= QImage::NImageFormats || record.width <= 0 || record.height <= 0 ||
        record.width > (1 << 24) || record.height > (1 << 24))
        return ImageDecodeResult::failure(nonsenseText());
    const auto format = QImage::Format(record.pixelFormat);
    const qint64 depth = QImage::toPixelFormat(format).bitsPerPixel();
    const qint64 minimalLine = (qint64(record.width) * depth + 31) / 32 * 4;
    if (depth <= 0 || record.bytesPerLine < minimalLine || record.bytesPerLine % 4 != 0 ||
        record.dataBytes != quint64(record.bytesPerLine) * quint64(record.height))
        return ImageDecodeResult::failure(nonsenseText());
    if (!isIndexed(format) && record.colourCount) return ImageDecodeResult::failure(nonsenseText());
    if (format != QImage::Format_Indexed8 && record.colourCount > 2) return ImageDecodeResult::failure(nonsenseText());
    if (!fitsImageAllocationLimit(QSize(record.width, record.height), format))
        return ImageDecodeResult::failure(nonsenseText());

    QImage image;
    if (mapping) {
        // The pixels stay in the memory file's pages: no copy of a large picture.
        auto* keep = new Mapping(*mapping);
        image = QImage(reinterpret_cast<const uchar*>(data), record.width, record.height, record.bytesPerLine, format,
                       &unmapPixels, keep);
        if (image.isNull()) {
            delete keep;
            return ImageDecodeResult::failure(nonsenseText());
        }
        // The picture owns the mapping now.
        mapping->base = nullptr;
    } else {
        image = QImage(record.width, record.height, format);
        if (image.isNull()) return ImageDecodeResult::failure(QStringLiteral("Out of memory"));
        const qsizetype rowBytes = std::min<qsizetype>(image.bytesPerLine(), record.bytesPerLine);
        for (int y = 0; y < record.height; ++y)
            std::memcpy(image.scanLine(y), data + qsizetype(y) * record.bytesPerLine, size_t(rowBytes));
    }
    if (record.colourCount) {
        QList<QRgb> table(record.colourCount);
        std::memcpy(table.data(), colours, size_t(colourBytes));
        image.setColorTable(table);
    }
    if (record.profileBytes) image.setColorSpace(QColorSpace::fromIccProfile(QByteArray(profile, record.profileBytes)));
    if (record.dotsPerMeterX > 0) image.setDotsPerMeterX(record.dotsPerMeterX);
    if (record.dotsPerMeterY > 0) image.setDotsPerMeterY(record.dotsPerMeterY);
    out.image = std::move(image);
    return out;
}

// The answer message: its record, and the payload in the message or in the memory file it carries.
ImageDecodeResult parseAnswer(Message& message)
{
    const auto record = recordOf<ImageDecodeAnswerRecord>(message.bytes);
    if (!record || message.truncated || message.extraFds || record->magic != kImageDecodeAnswerMagic)
        return ImageDecodeResult::failure(nonsenseText());
    const quint64 payloadBytes = quint64(record->dataBytes) + quint64(record->colourCount) * 4 +
                                 quint64(record->profileBytes) + quint64(record->errorBytes);
    if (!record->payloadInMemoryFile) {
        if (message.fd.valid() || quint64(message.bytes.size()) != sizeof(ImageDecodeAnswerRecord) + payloadBytes)
            return ImageDecodeResult::failure(nonsenseText());
        return readAnswer(*record, message.bytes.constData() + sizeof(ImageDecodeAnswerRecord), payloadBytes, nullptr);
    }
    if (!message.fd.valid() || message.bytes.size() != qsizetype(sizeof(ImageDecodeAnswerRecord)) ||
        payloadBytes == 0 || payloadBytes > (quint64(1) << 34))
        return ImageDecodeResult::failure(nonsenseText());
    // Sealed, so the child can neither shrink the file under the mapping nor write it any more.
    const int seals = ::fcntl(message.fd.get(), F_GET_SEALS);
    const int needed = F_SEAL_SHRINK | F_SEAL_WRITE | F_SEAL_SEAL;
    struct stat info {};
    if (seals < 0 || (seals & needed) != needed || ::fstat(message.fd.get(), &info) != 0 ||
        quint64(info.st_size) < payloadBytes)
        return ImageDecodeResult::failure(nonsenseText());
    void* base = ::mmap(nullptr, size_t(payloadBytes), PROT_READ, MAP_SHARED, message.fd.get(), 0);
    if (base == MAP_FAILED) return ImageDecodeResult::failure(QStringLiteral("Out of memory"));
    auto mapping = std::make_shared<Mapping>(Mapping{base, size_t(payloadBytes)});
    ImageDecodeResult out = readAnswer(*record, static_cast<const char*>(base), payloadBytes, mapping);
    if (mapping->base) ::munmap(mapping->base, mapping->length);
    return out;
}

// The kinds of answer an operation may have.
bool answerFits(ImageDecodeOp op, ImageDecodeAnswerKind kind)
{
    using Kind = ImageDecodeAnswerKind;
    switch (op) {
    case ImageDecodeOp::decode:
        return kind == Kind::image || kind == Kind::failure;
    case ImageDecodeOp::header:
        return kind == Kind::header || kind == Kind::failure;
    case ImageDecodeOp::clipboardPng:
    case ImageDecodeOp::pickedClipboardPng:
        return kind == Kind::bytes || kind == Kind::failure;
    case ImageDecodeOp::normalizeForSending:
    case ImageDecodeOp::convertBmpForSending:
        return kind == Kind::bytes || kind == Kind::noBytes;
    case ImageDecodeOp::alphaTest:
        return kind == Kind::flag;
    }
    return false;
}

} // namespace

QString imageDecodeCancelledText()
{
    return QStringLiteral("Cancelled");
}

ImageDecodeCancel::ImageDecodeCancel() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{}

ImageDecodeCancel::~ImageDecodeCancel()
{
    if (m_fd >= 0) ::close(m_fd);
}

void ImageDecodeCancel::cancel()
{
    if (m_cancelled.exchange(true)) return;
    if (m_fd >= 0) {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_fd, &one, sizeof(one));
    }
    ImageDecoder::instance().wakeWaiting();
}

struct ImageDecoder::State {
    mutable std::mutex mutex;
    std::condition_variable turns;
    ImageDecodeLimits limits;
    int running = 0;
    int runningLarge = 0;
    qint64 reserved = 0;
    qint64 reservedLarge = 0;
    // Tickets of the decodes waiting, clipboard ones first, each class in the order it came: in the
    // lane every picture starts in, and in the large lane.
    std::deque<quint64> waitingClipboard;
    std::deque<quint64> waitingDisplay;
    std::deque<quint64> waitingLargeClipboard;
    std::deque<quint64> waitingLargeDisplay;
    quint64 nextTicket = 1;

    // The helper, started by a thread of its own that lives as long as the process: the helper ends
    // when the thread that started it does.
    std::mutex helperMutex;
    std::condition_variable helperChanged;
    Fd control;
    // Readable once the helper has ended.
    Fd helperProcess;
    pid_t helperPid = 0;
    // Counts the helpers started, so that a decode can tell whether the one it asked has gone.
    quint64 generation = 0;
    bool spawnAsked = false;
    bool spawnDone = false;
    bool failed = false;
    int starts = 0;
    std::thread starter;

    class Turn;

    void starterLoop();
    bool spawnHelper();
    bool helperEnded(quint64 asked);
    ImageDecodeResult runOnce(const ImageDecodeJob& job, bool clipboard,
                              const std::shared_ptr<ImageDecodeCancel>& cancel, bool& helperGone);
};

// One decode's place in the budget: a child of its class's memory, in the first lane or the large one.
class ImageDecoder::State::Turn {
public:
    explicit Turn(State& state, bool clipboard) : m_state(state), m_clipboard(clipboard) {}
    ~Turn() { release(); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

    // Waits for a turn in that lane: a child free and its memory within the budget (and the large
    // lane's share), clipboard conversions first. False when the decode is called off first.
    bool take(bool large, const std::function<bool()>& cancelled)
    {
        State& state = m_state;
        std::unique_lock lock(state.mutex);
        const quint64 ticket = state.nextTicket++;
        auto& line = large ? (m_clipboard ? state.waitingLargeClipboard : state.waitingLargeDisplay)
                           : (m_clipboard ? state.waitingClipboard : state.waitingDisplay);
        line.push_back(ticket);
        const auto myTurn = [&] {
            if (cancelled()) return true;
            const ImageDecodeLimits& limits = state.limits;
            const qint64 needed = m_clipboard ? limits.clipboardBytes : limits.displayBytes;
            const auto& clipboardLine = large ? state.waitingLargeClipboard : state.waitingClipboard;
            const auto& displayLine = large ? state.waitingLargeDisplay : state.waitingDisplay;
            const bool first =
                m_clipboard ? clipboardLine.front() == ticket : clipboardLine.empty() && displayLine.front() == ticket;
            // Alone, a child may always run, whatever the budget says; alone in its lane, a large one.
            const bool fits = first && state.running < std::max(1, limits.children) &&
                              (state.running == 0 || state.reserved + needed <= limits.budgetBytes);
            if (!large) return fits;
            return fits && state.runningLarge < std::max(1, limits.largeChildren) &&
                   (state.runningLarge == 0 || state.reservedLarge + needed <= limits.largeBytes);
        };
        state.turns.wait(lock, myTurn);
        line.erase(std::find(line.begin(), line.end(), ticket));
        state.turns.notify_all();
        if (cancelled()) return false;
        m_limits = state.limits;
        m_memory = m_clipboard ? m_limits.clipboardBytes : m_limits.displayBytes;
        m_large = large;
        m_held = true;
        ++state.running;
        state.reserved += m_memory;
        if (large) {
            ++state.runningLarge;
            state.reservedLarge += m_memory;
        }
        return true;
    }

    // Moves a running turn to the large lane, when that lane has room now and nobody waits for it.
    bool moveToLarge()
    {
        State& state = m_state;
        std::lock_guard lock(state.mutex);
        const ImageDecodeLimits& limits = state.limits;
        if (!state.waitingLargeClipboard.empty() || (!m_clipboard && !state.waitingLargeDisplay.empty()) ||
            state.runningLarge >= std::max(1, limits.largeChildren) ||
            (state.runningLarge > 0 && state.reservedLarge + m_memory > limits.largeBytes))
            return false;
        ++state.runningLarge;
        state.reservedLarge += m_memory;
        m_large = true;
        return true;
    }

    void release()
    {
        if (!m_held) return;
        m_held = false;
        std::lock_guard lock(m_state.mutex);
        --m_state.running;
        m_state.reserved -= m_memory;
        if (m_large) {
            --m_state.runningLarge;
            m_state.reservedLarge -= m_memory;
        }
        m_state.turns.notify_all();
    }

    const ImageDecodeLimits& limits() const { return m_limits; }
    qint64 memory() const { return m_memory; }
    bool large() const { return m_large; }

private:
    State& m_state;
    bool m_clipboard;
    ImageDecodeLimits m_limits;
    qint64 m_memory = 0;
    bool m_large = false;
    bool m_held = false;
};

ImageDecodeBounds imageDecodeBounds(const ImageDecodeLimits& limits, ImageDecodeClass decodeClass, ImageDecodeOp op,
                                    std::optional<PeerImageFormat> format, qint64 pixels)
{
    const bool clipboard = decodeClass == ImageDecodeClass::clipboard;
    ImageDecodeBounds out;
    out.cpu = cpuFloor(limits, clipboard);
    out.wallClock = wallClockFloor(limits, clipboard);
    if (pixels <= 0) return out;
    const double megapixels = double(pixels) / 1e6;
    const double cpu = megapixels * (msPerMegapixel(format) + (encodes(op) ? kEncodeMsPerMegapixel : 0));
    out.cpu = between(cpu, out.cpu, clipboard ? limits.clipboardCpuCap : limits.displayCpuCap);
    out.wallClock = between(cpu * kWallClockPerCpu, out.wallClock,
                            clipboard ? limits.clipboardWallClockCap : limits.displayWallClockCap);
    out.large = pixels > limits.largePixels;
    return out;
}

bool ImageDecoder::State::spawnHelper()
{
    int pair[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return false;
    Fd ours(pair[0]);
    Fd theirs(pair[1]);
    const QByteArray path = QFile::encodeName(helperPath());
    const QByteArray parent = QByteArray::number(qint64(::getpid()));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The helper's end of the socket is its descriptor 3 (dup2 clears close-on-exec).
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), 3);
    char* argv[] = {const_cast<char*>(path.constData()), const_cast<char*>(parent.constData()), nullptr};
    pid_t pid = -1;
    const int status = ::posix_spawn(&pid, path.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (status != 0) {
        decoderLogger().warning(QStringLiteral("Image decoder %1 could not be started: %2")
                                    .arg(QString::fromLocal8Bit(path), QString::fromLocal8Bit(std::strerror(status))));
        return false;
    }
    control = std::move(ours);
    helperProcess.reset(int(::syscall(SYS_pidfd_open, pid, 0)));
    helperPid = pid;
    ++generation;
    // The helper is reaped here, by this thread, when it ends.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return true;
}

void ImageDecoder::State::starterLoop()
{
    std::unique_lock lock(helperMutex);
    for (;;) {
        helperChanged.wait(lock, [this] { return spawnAsked; });
        spawnAsked = false;
        if (!spawnHelper()) failed = true;
        ++starts;
        spawnDone = true;
        helperChanged.notify_all();
    }
}

// Whether the helper a request went to has ended: its socket hung up or its process ended (or another
// has started since). Asked when a child stopped without answering: a helper that was killed ends its
// children, and may still be a moment from the end of its own exit, so its end is waited for briefly.
bool ImageDecoder::State::helperEnded(quint64 asked)
{
    Fd socket;
    Fd process;
    {
        std::lock_guard lock(helperMutex);
        if (asked != generation || !control.valid()) return true;
        socket.reset(::fcntl(control.get(), F_DUPFD_CLOEXEC, 0));
        if (helperProcess.valid()) process.reset(::fcntl(helperProcess.get(), F_DUPFD_CLOEXEC, 0));
    }
    pollfd watched[2] = {{socket.get(), POLLIN, 0}, {process.get(), POLLIN, 0}};
    const auto deadline = Clock::now() + std::chrono::milliseconds(500);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        const int ready = ::poll(watched, 2, int(std::max<qint64>(left, 0)));
        if (ready < 0 && errno == EINTR) continue;
        // The helper never writes on its socket: anything there is its end.
        if (ready <= 0) return false;
        break;
    }
    std::lock_guard lock(helperMutex);
    if (asked == generation) {
        control.reset();
        helperProcess.reset();
        helperPid = 0;
    }
    return true;
}

ImageDecoder::ImageDecoder() : m_state(std::make_unique<State>())
{
    m_state->starter = std::thread([state = m_state.get()] { state->starterLoop(); });
    m_state->starter.detach();
}

ImageDecoder& ImageDecoder::instance()
{
    // Never destroyed: worker threads may still decode while the process ends.
    static ImageDecoder* decoder = new ImageDecoder;
    return *decoder;
}

QString ImageDecoder::helperPath()
{
    const QByteArray configured = qgetenv("LOOMTIDE_IMAGE_HELPER");
    if (!configured.isEmpty()) return QFile::decodeName(configured);
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return QFileInfo(self).absolutePath() + QStringLiteral("/loomtide-image-helper");
}

ImageDecodeLimits ImageDecoder::limits() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->limits;
}

void ImageDecoder::setLimits(const ImageDecodeLimits& limits)
{
    std::lock_guard lock(m_state->mutex);
    m_state->limits = limits;
    m_state->turns.notify_all();
}

void ImageDecoder::setFaultForTesting(ImageDecodeFault fault)
{
    testFault = fault;
}

int ImageDecoder::waitingForTesting() const
{
    std::lock_guard lock(m_state->mutex);
    return int(m_state->waitingClipboard.size() + m_state->waitingDisplay.size() +
               m_state->waitingLargeClipboard.size() + m_state->waitingLargeDisplay.size());
}

int ImageDecoder::runningForTesting() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->running;
}

int ImageDecoder::runningLargeForTesting() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->runningLarge;
}

qint64 ImageDecoder::helperPidForTesting() const
{
    std::lock_guard lock(m_state->helperMutex);
    return m_state->control.valid() ? qint64(m_state->helperPid) : 0;
}

void ImageDecoder::startHelper()
{
    State& state = *m_state;
    std::lock_guard lock(state.helperMutex);
    if (state.failed || state.control.valid() || state.spawnAsked) return;
    state.spawnDone = false;
    state.spawnAsked = true;
    state.helperChanged.notify_all();
}

void ImageDecoder::wakeWaiting()
{
    std::lock_guard lock(m_state->mutex);
    m_state->turns.notify_all();
}

ImageDecodeResult ImageDecoder::run(const ImageDecodeJob& job, ImageDecodeClass decodeClass,
                                    const std::shared_ptr<ImageDecodeCancel>& cancel)
{
    const bool clipboard = decodeClass == ImageDecodeClass::clipboard;
    bool helperGone = false;
    ImageDecodeResult result = m_state->runOnce(job, clipboard, cancel, helperGone);
    // A decode whose helper ended under it is asked once more, of the next helper; one whose child
    // alone ended stays failed.
    if (helperGone) {
        decoderLogger().warning(QStringLiteral("Image decoder ended during a decode; asking it again"));
        result = m_state->runOnce(job, clipboard, cancel, helperGone);
    }
    return result;
}

ImageDecodeResult ImageDecoder::State::runOnce(const ImageDecodeJob& job, bool clipboard,
                                               const std::shared_ptr<ImageDecodeCancel>& cancel, bool& helperGone)
{
    State& state = *this;
    helperGone = false;
    const auto cancelled = [&cancel] { return cancel && cancel->isCancelled(); };
    const auto cancelledResult = [] { return ImageDecodeResult::failure(imageDecodeCancelledText()); };
    const auto failure = [&job](const QString& reason) { return imageDecodeFailure(job.op, reason); };

    // Every picture starts in the first lane; one that declares a large size moves to the large lane,
    // or, while that has no room, waits for it without a child and starts again there.
    Turn turn(state, clipboard);
    if (!turn.take(false, cancelled)) return cancelledResult();

    const QByteArray path = job.path.toUtf8();
    if (quint32(path.size()) > kImageDecodeMaxPath) return failure(QStringLiteral("File name too long"));
    for (;;) {
        const ImageDecodeLimits& limits = turn.limits();
        // The request: the record, the path, the child's answer socket and the image's bytes.
        int pair[2] = {-1, -1};
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return failure(notAvailableText());
        Fd answer(pair[0]);
        Fd childEnd(pair[1]);
        Fd bytesFile;
        if (job.path.isEmpty()) {
            bytesFile.reset(::memfd_create("loomtide-image", MFD_CLOEXEC));
            if (!bytesFile.valid() || !writeAll(bytesFile.get(), job.bytes.constData(), job.bytes.size()))
                return failure(QStringLiteral("Out of memory"));
        }
        ImageDecodeRequestRecord record;
        record.op = job.op;
        record.expectedFormat = job.expected ? quint8(*job.expected) : kAnyImageFormat;
        record.autoTransform = job.autoTransform ? 1 : 0;
        record.fault = quint8(testFault.load());
        record.bytesInMemoryFile = bytesFile.valid() ? 1 : 0;
        record.maxSide = job.maxSide;
        record.requestedWidth = job.requestedSize.width();
        record.requestedHeight = job.requestedSize.height();
        record.allocationLimitMb = QImageReader::allocationLimit();
        record.cpuMillis = qint32(cpuFloor(limits, clipboard).count());
        record.cpuCapMillis = qint32((clipboard ? limits.clipboardCpuCap : limits.displayCpuCap).count());
        record.memoryBytes = turn.memory();
        record.pathBytes = quint32(path.size());
        QByteArray message(reinterpret_cast<const char*>(&record), sizeof(record));
        message += path;

        const auto send = [&](int control) {
            return bytesFile.valid()
                       ? sendWithFds(control, message.constData(), size_t(message.size()),
                                     {childEnd.get(), bytesFile.get()})
                       : sendWithFds(control, message.constData(), size_t(message.size()), {childEnd.get()});
        };
        quint64 asked = 0;
        {
            std::unique_lock lock(state.helperMutex);
            // A helper that ended (or never started) is started again; one that cannot start refuses
            // every image.
            for (int attempt = 0; attempt < 2; ++attempt) {
                if (state.failed) break;
                if (!state.control.valid()) {
                    if (state.starts > 0)
                        decoderLogger().warning(QStringLiteral("Image decoder ended; starting it again"));
                    state.spawnDone = false;
                    state.spawnAsked = true;
                    state.helperChanged.notify_all();
                    state.helperChanged.wait(lock, [&state] { return state.spawnDone; });
                    if (state.failed) break;
                }
                if (send(state.control.get())) break;
                state.control.reset();
                state.helperPid = 0;
            }
            if (state.failed || !state.control.valid()) return failure(notAvailableText());
            asked = state.generation;
        }
        childEnd.reset();
        bytesFile.reset();

        // The child's pidfd first, then its declaration (or its answer), then its answer, each before
        // the wall clock runs out: its floor until the picture is declared, then the picture's own.
        auto wallClock = wallClockFloor(limits, clipboard);
        auto deadline = Clock::now() + wallClock;
        std::optional<ImageDecodeBounds> bounds;
        std::optional<PeerImageFormat> declaredFormat;
        qint64 declaredPixels = 0;
        const auto describe = [&] {
            if (!bounds) return QStringLiteral("nothing declared");
            return QStringLiteral("%1, %2 megapixels")
                .arg(formatText(declaredFormat))
                .arg(double(declaredPixels) / 1e6, 0, 'f', 1);
        };
        Fd child;
        bool waitForLargeLane = false;
        std::optional<ImageDecodeResult> result;
        const qsizetype capacity = qsizetype(sizeof(ImageDecodeAnswerRecord) + kImageDecodeInlineBytes + 1);
        while (!result) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                decoderLogger().warning(QStringLiteral("Image decode ended by its wall clock of %1 ms (%2)")
                                            .arg(wallClock.count())
                                            .arg(describe()));
                result = failure(tooLongText());
                break;
            }
            pollfd watched[2] = {{answer.get(), POLLIN, 0}, {cancel ? cancel->fd() : -1, POLLIN, 0}};
            const int ready = ::poll(watched, 2, int(std::min<qint64>(left, 1000)));
            if (ready < 0 && errno != EINTR) {
                result = failure(stoppedText());
                break;
            }
            if (cancelled()) {
                result = cancelledResult();
                break;
            }
            if (ready <= 0 || !(watched[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            std::optional<Message> got = receive(answer.get(), capacity);
            if (!got) {
                if (errno == EAGAIN && !(watched[0].revents & (POLLHUP | POLLERR))) continue;
                result = failure(stoppedText());
                // Its turn is free: the child has gone.
                turn.release();
                helperGone = state.helperEnded(asked);
                break;
            }
            if (!child.valid()) {
                const auto hello = recordOf<ImageDecodeHelloRecord>(got->bytes);
                if (!hello || got->bytes.size() != qsizetype(sizeof(ImageDecodeHelloRecord)) ||
                    hello->magic != kImageDecodeHelloMagic || !got->fd.valid() || got->extraFds || got->truncated) {
                    result = failure(nonsenseText());
                    break;
                }
                child = std::move(got->fd);
                continue;
            }
            const auto magic = recordOf<quint32>(got->bytes);
            if (magic && *magic == kImageDecodeDeclaredMagic) {
                const auto declared = recordOf<ImageDecodeDeclaredRecord>(got->bytes);
                if (bounds || !declared || got->bytes.size() != qsizetype(sizeof(ImageDecodeDeclaredRecord)) ||
                    got->fd.valid() || got->extraFds || got->truncated ||
                    (declared->format > quint8(PeerImageFormat::webp) && declared->format != kAnyImageFormat)) {
                    result = failure(nonsenseText());
                    break;
                }
                if (declared->format != kAnyImageFormat) declaredFormat = PeerImageFormat(declared->format);
                declaredPixels = declared->pixels;
                bounds = imageDecodeBounds(limits, clipboard ? ImageDecodeClass::clipboard : ImageDecodeClass::display,
                                           job.op, declaredFormat, declaredPixels);
                if (bounds->large && !turn.large() && !turn.moveToLarge()) {
                    waitForLargeLane = true;
                    break;
                }
                ImageDecodeBoundRecord bound;
                bound.cpuMillis = qint32(bounds->cpu.count());
                // A child that has gone meanwhile is seen on its socket.
                sendWithFds(answer.get(), &bound, sizeof(bound), {});
                wallClock = bounds->wallClock;
                deadline = Clock::now() + wallClock;
                continue;
            }
            ImageDecodeResult parsed = parseAnswer(*got);
            // The child's own failures already come in the form of their operation; an answer of the
            // wrong kind is nonsense.
            if (!answerFits(job.op, parsed.kind) || (parsed.failed() && parsed.error == nonsenseText()))
                parsed = failure(nonsenseText());
            else if (parsed.failed() && parsed.flag)
                decoderLogger().warning(QStringLiteral("Image decode ended by its CPU bound of %1 ms (%2)")
                                            .arg(bounds ? bounds->cpu.count() : cpuFloor(limits, clipboard).count())
                                            .arg(describe()));
            result = std::move(parsed);
        }
        // A child that has answered is ending anyway; one that has not is ended now.
        if (child.valid()) ::syscall(SYS_pidfd_send_signal, child.get(), SIGKILL, nullptr, 0);
        if (!waitForLargeLane) return std::move(*result);
        turn.release();
        if (!turn.take(true, cancelled)) return cancelledResult();
    }
}

} // namespace loomtide
