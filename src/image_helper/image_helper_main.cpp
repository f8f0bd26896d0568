// loomtide-image-helper: decodes the application's images from outside, one child process per image.
// The application starts it once with its socket as descriptor 3 and its own process id as the
// argument. Each request on the socket names an image (a path, or a memory file of its bytes) and
// carries the socket the answer goes to; a child forked for it sets its own limits, decodes, answers
// and ends. The helper ends when the application does.

#include "core/clipboard/image_decode_protocol.h"
#include "core/clipboard/image_decode_work.h"
#include "core/clipboard/peer_image.h"
#include "core/util/fd_io.h"

#include <QBuffer>
#include <QByteArray>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QSemaphore>
#include <QThreadPool>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <memory>
#include <new>
#include <optional>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>
#include <vector>

using namespace loomtide;

namespace {

constexpr int kControlFd = 3;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LOOMTIDE_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define LOOMTIDE_SANITIZED 1
#endif

// A field of /proc/self/status in bytes ("VmSize", "VmData").
qint64 statusBytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix)) return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong() << 10;
    return 0;
}

// The CPU time this process has spent, in milliseconds.
qint64 cpuMillisSpent()
{
    timespec spent{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spent);
    return qint64(spent.tv_sec) * 1000 + spent.tv_nsec / 1000000;
}

// A profiling timer answers "too long" once the CPU time is spent; the CPU limit, in whole seconds,
// stands behind it: its soft limit too answers, its hard one (from the class's cap) ends the child.
void setCpuBound(qint32 cpuMillis, qint32 capMillis)
{
    if (cpuMillis <= 0) return;
    const qint64 left = std::max<qint64>(1, cpuMillis - cpuMillisSpent());
    itimerval timer{};
    timer.it_value.tv_sec = time_t(left / 1000);
    timer.it_value.tv_usec = suseconds_t((left % 1000) * 1000);
    ::setitimer(ITIMER_PROF, &timer, nullptr);
    const rlim_t seconds = rlim_t(cpuMillis / 1000 + 1);
    rlimit cpu{};
    ::getrlimit(RLIMIT_CPU, &cpu);
    if (cpu.rlim_max == RLIM_INFINITY) cpu.rlim_max = rlim_t(std::max(cpuMillis, capMillis) / 1000 + 2);
    cpu.rlim_cur = std::min(seconds, cpu.rlim_max);
    ::setrlimit(RLIMIT_CPU, &cpu);
}

void setLimits(const ImageDecodeRequestRecord& request)
{
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    setCpuBound(request.cpuMillis, request.cpuCapMillis);
    if (request.memoryBytes > 0) {
        // On top of what the helper already maps (its libraries and Qt's); the sanitizers reserve
        // terabytes of address space, so there only the data size can be bounded.
#ifdef LOOMTIDE_SANITIZED
        const rlim_t bytes = rlim_t(statusBytes("VmData") + request.memoryBytes);
        const rlimit memory{bytes, bytes};
        ::setrlimit(RLIMIT_DATA, &memory);
#else
        const rlim_t bytes = rlim_t(statusBytes("VmSize") + request.memoryBytes);
        const rlimit memory{bytes, bytes};
        ::setrlimit(RLIMIT_AS, &memory);
#endif
    }
}

void makeFault(ImageDecodeFault fault)
{
    switch (fault) {
    case ImageDecodeFault::none:
        return;
    case ImageDecodeFault::abort:
        std::abort();
    case ImageDecodeFault::spin: {
        volatile quint64 turns = 0;
        for (;;)
            turns = turns + 1;
    }
    case ImageDecodeFault::sleep:
        for (;;)
            ::pause();
    case ImageDecodeFault::outOfMemory:
        setPeerImageReadHookForTesting([] { throw std::bad_alloc(); });
        return;
    case ImageDecodeFault::exhaustMemory:
        setPeerImageReadHookForTesting([] {
            // The address-space limit ends it; pages left untouched cost no CPU time, which on a busy
            // machine would reach the CPU bound first.
            std::vector<std::unique_ptr<char[]>> held;
            for (;;) {
                held.emplace_back(new char[size_t(16) << 20]);
                held.back()[0] = 1;
            }
        });
        return;
    case ImageDecodeFault::noThreads: {
        // Stacks larger than any address space.
        pthread_attr_t threads;
        ::pthread_attr_init(&threads);
        ::pthread_attr_setstacksize(&threads, size_t(1) << 46);
        ::pthread_setattr_default_np(&threads);
        ::pthread_attr_destroy(&threads);
        return;
    }
    case ImageDecodeFault::dirtyHeap:
        setPeerImageReadHookForTesting([] {
            // Later allocations are carved from the heap these blocks leave dirty: none under 64 MiB gets
            // fresh pages of the kernel, and freeing gives none back to it.
            ::mallopt(M_MMAP_THRESHOLD, 64 << 20);
            ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
            // Four blocks of each size up to 1 MiB: some 8 MiB, more than a test's small pictures take.
            std::vector<void*> blocks;
            for (size_t size = 16; size <= (size_t(1) << 20); size *= 2) {
                for (int copy = 0; copy < 4; ++copy) {
                    void* block = std::malloc(size);
                    if (!block) continue;
                    std::memset(block, kDirtyHeapByte, size);
                    blocks.push_back(block);
                }
            }
            for (void* block : blocks)
                std::free(block);
        });
        return;
    }
}

ImageDecodeAnswerRecord answerRecord(const ImageDecodeResult& result, QByteArray& data, QByteArray& colours,
                                     QByteArray& profile, QByteArray& error)
{
    ImageDecodeAnswerRecord record;
    record.kind = result.kind;
    switch (result.kind) {
    case ImageDecodeAnswerKind::failure:
        error = result.error.toUtf8().left(kImageDecodeMaxError);
        break;
    case ImageDecodeAnswerKind::header:
        record.width = result.size.width();
        record.height = result.size.height();
        record.format = result.format ? quint8(*result.format) : kAnyImageFormat;
        record.pixelFormat = qint32(result.pixelFormat);
        break;
    case ImageDecodeAnswerKind::bytes:
        data = result.bytes;
        break;
    case ImageDecodeAnswerKind::noBytes:
        break;
    case ImageDecodeAnswerKind::flag:
        record.flag = result.flag ? 1 : 0;
        break;
    case ImageDecodeAnswerKind::image: {
        const QImage& image = result.image;
        record.width = image.width();
        record.height = image.height();
        record.bytesPerLine = int(image.bytesPerLine());
        record.pixelFormat = qint32(image.format());
        record.dotsPerMeterX = image.dotsPerMeterX();
        record.dotsPerMeterY = image.dotsPerMeterY();
        data = QByteArray::fromRawData(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
        const QList<QRgb> table = image.colorTable();
        colours = QByteArray(reinterpret_cast<const char*>(table.constData()), table.size() * qsizetype(sizeof(QRgb)));
        if (image.colorSpace().isValid()) profile = image.colorSpace().iccProfile();
        if (profile.size() > qsizetype(kImageDecodeMaxProfile)) profile.clear();
        break;
    }
    }
    record.dataBytes = quint64(data.size());
    record.colourCount = quint32(colours.size() / 4);
    record.profileBytes = quint32(profile.size());
    record.errorBytes = quint32(error.size());
    return record;
}

// The answer as one message, when it is small enough to go in one.
std::optional<QByteArray> inlineAnswer(const ImageDecodeAnswerRecord& record, const QByteArray& data,
                                       const QByteArray& colours, const QByteArray& profile, const QByteArray& error)
{
    const qint64 payload = data.size() + colours.size() + profile.size() + error.size();
    if (payload > qint64(kImageDecodeInlineBytes)) return std::nullopt;
    QByteArray message(reinterpret_cast<const char*>(&record), sizeof(record));
    message += data;
    message += colours;
    message += profile;
    message += error;
    return message;
}

// What the child answers when its CPU time runs out, made before the work starts: the signal's
// handler can only send it.
int timeUpSocket = -1;
QByteArray timeUpAnswer;

void answerTimeUp(int)
{
    ::send(timeUpSocket, timeUpAnswer.constData(), size_t(timeUpAnswer.size()), MSG_NOSIGNAL);
    ::_exit(0);
}

void prepareTimeUp(int socket, ImageDecodeOp op)
{
    QByteArray data;
    QByteArray colours;
    QByteArray profile;
    QByteArray error;
    const ImageDecodeResult failure = imageDecodeFailure(op, QStringLiteral("Image took too long to decode"));
    ImageDecodeAnswerRecord record = answerRecord(failure, data, colours, profile, error);
    // Tells the application that the CPU bound ended this child.
    if (record.kind == ImageDecodeAnswerKind::failure) record.flag = 1;
    timeUpAnswer = inlineAnswer(record, data, colours, profile, error).value_or(QByteArray());
    timeUpSocket = socket;
    struct sigaction action {};
    action.sa_handler = &answerTimeUp;
    ::sigaction(SIGXCPU, &action, nullptr);
    ::sigaction(SIGPROF, &action, nullptr);
}

// What the child answers when a thread cannot start within its limits, made before the work starts:
// without it, Qt's conversions and scaling would wait for work that never runs.
QByteArray noThreadAnswer;

void watchThreadStarts(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if ((type == QtWarningMsg || type == QtCriticalMsg) &&
        message.startsWith(QLatin1String("QThread::start: Thread creation error"))) {
        ::send(timeUpSocket, noThreadAnswer.constData(), size_t(noThreadAnswer.size()), MSG_NOSIGNAL);
        ::_exit(0);
    }
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

void prepareNoThread(ImageDecodeOp op)
{
    QByteArray data;
    QByteArray colours;
    QByteArray profile;
    QByteArray error;
    const ImageDecodeResult failure = imageDecodeFailure(op, QStringLiteral("Out of memory"));
    const ImageDecodeAnswerRecord record = answerRecord(failure, data, colours, profile, error);
    noThreadAnswer = inlineAnswer(record, data, colours, profile, error).value_or(QByteArray());
    qInstallMessageHandler(&watchThreadStarts);
}

// Declares the picture to the application and waits for its CPU bound; a child whose application
// answers anything else ends.
void declare(int socket, const ImageDecodeRequestRecord& request, std::optional<PeerImageFormat> format, qint64 pixels)
{
    ImageDecodeDeclaredRecord declared;
    declared.format = format ? quint8(*format) : kAnyImageFormat;
    declared.pixels = std::max<qint64>(0, pixels);
    if (!sendWithFds(socket, &declared, sizeof(declared), {})) ::_exit(1);
    ImageDecodeBoundRecord bound;
    ssize_t got = -1;
    do
        got = ::recv(socket, &bound, sizeof(bound), 0);
    while (got < 0 && errno == EINTR);
    if (got != ssize_t(sizeof(bound)) || bound.magic != kImageDecodeBoundMagic) ::_exit(1);
    setCpuBound(bound.cpuMillis, request.cpuCapMillis);
}

void answer(int socket, const ImageDecodeResult& result)
{
    QByteArray data;
    QByteArray colours;
    QByteArray profile;
    QByteArray error;
    ImageDecodeAnswerRecord record = answerRecord(result, data, colours, profile, error);
    if (const std::optional<QByteArray> message = inlineAnswer(record, data, colours, profile, error)) {
        sendWithFds(socket, message->constData(), size_t(message->size()), {});
        return;
    }
    const int file = ::memfd_create("loomtide-image-answer", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (file < 0) return;
    for (const QByteArray* part : {&data, &colours, &profile, &error})
        if (!writeAll(file, part->constData(), part->size())) return;
    if (::fcntl(file, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) return;
    record.payloadInMemoryFile = 1;
    sendWithFds(socket, &record, sizeof(record), {file});
}

QByteArray readAllFrom(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size < 0) return QByteArray();
    QByteArray out(qsizetype(info.st_size), Qt::Uninitialized);
    qsizetype at = 0;
    while (at < out.size()) {
        const ssize_t got = ::pread(fd, out.data() + at, size_t(out.size() - at), at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        at += got;
    }
    out.resize(at);
    return out;
}

[[noreturn]] void runChild(pid_t helper, const ImageDecodeRequestRecord& request, const QByteArray& path, int socket,
                           int bytesFile)
{
    // Nothing outlives the helper, and the helper nothing of the application.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != helper) ::_exit(1);
    ::close(kControlFd);
    std::signal(SIGCHLD, SIG_DFL);

    // The application can end this child at any time through its pidfd.
    const int self = int(::syscall(SYS_pidfd_open, ::getpid(), 0));
    ImageDecodeHelloRecord hello;
    hello.pid = ::getpid();
    if (self < 0 || !sendWithFds(socket, &hello, sizeof(hello), {self})) ::_exit(1);
    ::close(self);

    prepareTimeUp(socket, request.op);
    prepareNoThread(request.op);
    // Qt converts and scales large pictures on threads of its own. Under the address-space limit each
    // would reserve a malloc arena of 64 MiB and a stack of the default size: one arena serves them
    // all, and their stacks are small.
    ::mallopt(M_ARENA_MAX, 1);
    pthread_attr_t threads;
    ::pthread_attr_init(&threads);
    ::pthread_attr_setstacksize(&threads, size_t(1) << 20);
    ::pthread_setattr_default_np(&threads);
    ::pthread_attr_destroy(&threads);
    const auto fault = ImageDecodeFault(request.fault);
    if (fault == ImageDecodeFault::noThreads) makeFault(fault);

    ImageDecodeJob job;
    job.op = request.op;
    job.path = QString::fromUtf8(path);
    if (request.expectedFormat <= quint8(PeerImageFormat::webp)) job.expected = PeerImageFormat(request.expectedFormat);
    job.maxSide = request.maxSide;
    job.requestedSize = QSize(request.requestedWidth, request.requestedHeight);
    job.autoTransform = request.autoTransform != 0;
    bool declared = false;
    job.beforePixels = [socket, &request, &declared](std::optional<PeerImageFormat> format, qint64 pixels) {
        if (!std::exchange(declared, true)) declare(socket, request, format, pixels);
    };

    // The job runs on a thread of Qt's pool, started before the limits: Qt's image code then converts
    // and scales on that thread alone, and needs no thread of its own within them. A thread that
    // cannot start is answered at once (watchThreadStarts).
    QSemaphore limitsSet;
    QThreadPool::globalInstance()->setExpiryTimeout(-1);
    QThreadPool::globalInstance()->start([&] {
        limitsSet.acquire();
        // The picture's bytes are read within the limits too: running out there is a failed
        // decode, not an exception leaving the pool's thread.
        ImageDecodeResult result;
        try {
            if (bytesFile >= 0) job.bytes = readAllFrom(bytesFile);
            result = runImageDecodeJob(job);
        } catch (...) {
            result = imageDecodeFailure(job.op, imageJobFailureText());
        }
        answer(socket, result);
        ::_exit(0);
    });
    setLimits(request);
    QImageReader::setAllocationLimit(request.allocationLimitMb);
    if (fault != ImageDecodeFault::noThreads) makeFault(fault);
    limitsSet.release();
    for (;;)
        ::pause();
}

// Loads the image plugins once, so that each child finds them mapped already.
void loadPlugins()
{
    for (const char* format : {"png", "jpeg", "gif", "bmp", "tiff", "webp"}) {
        QBuffer empty;
        empty.open(QIODevice::ReadOnly);
        QImageReader reader(&empty, format);
        reader.setAutoDetectImageFormat(false);
        (void)reader.canRead();
    }
}

bool validOp(ImageDecodeOp op)
{
    return op >= ImageDecodeOp::decode && op <= ImageDecodeOp::alphaTest;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return 2;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != pid_t(std::atoll(argv[1]))) return 1;
    ::syscall(SYS_close_range, kControlFd + 1, ~0U, 0);
    // Children are reaped by the kernel; a closed answer socket is no reason to end.
    std::signal(SIGCHLD, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    loadPlugins();
    const pid_t self = ::getpid();

    QByteArray buffer(qsizetype(sizeof(ImageDecodeRequestRecord) + kImageDecodeMaxPath + 1), Qt::Uninitialized);
    for (;;) {
        const ReceivedMessage message = receiveWithFds(kControlFd, buffer.data(), size_t(buffer.size()));
        // The application has gone.
        if (message.size <= 0) return 0;
        const ssize_t got = message.size;
        const std::vector<int>& fds = message.fds;
        ImageDecodeRequestRecord request;
        bool valid = size_t(got) >= sizeof(request) && !message.truncated;
        if (valid) {
            std::memcpy(&request, buffer.constData(), sizeof(request));
            valid = request.magic == kImageDecodeRequestMagic && validOp(request.op) &&
                    request.pathBytes <= kImageDecodeMaxPath && size_t(got) == sizeof(request) + request.pathBytes &&
                    fds.size() == size_t(1 + request.bytesInMemoryFile);
        }
        if (valid) {
            const QByteArray path(buffer.constData() + sizeof(request), qsizetype(request.pathBytes));
            const pid_t child = ::fork();
            if (child == 0) runChild(self, request, path, fds[0], request.bytesInMemoryFile ? fds[1] : -1);
        }
        for (const int fd : fds)
            ::close(fd);
    }
}
