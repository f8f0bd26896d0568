#pragma once

#include "core/clipboard/image_decode_work.h"

#include <atomic>
#include <chrono>
#include <memory>

// Images from outside are decoded by children of a helper process, never in this one: no code in a
// process can stop a decoder that has started, or bound what it allocates, but the kernel can end a
// process. The helper (loomtide-image-helper, next to the application) is started once and kept; it
// forks one child per decode, which sets its own limits of memory and CPU time, decodes and answers.
namespace loomtide {

// What a decode is for: clipboard conversions go first and get more time and memory; the card's and
// the history's pictures are bounded tighter.
enum class ImageDecodeClass { clipboard, display };

// The one budget of every child at once, and the bounds in time of each.
struct ImageDecodeLimits {
    // Children at a time: as many as pictures decoded in the app's own process before.
    int children = 4;
    // Their memory together, and each child's own (beyond what the helper itself maps). A picture's
    // child holds a full picture of Qt's allocation limit (128 MiB) and its scaled copy; a clipboard
    // conversion's also a converted copy or its encoder's buffers.
    qint64 budgetBytes = qint64(768) << 20;
    qint64 clipboardBytes = qint64(512) << 20;
    qint64 displayBytes = qint64(192) << 20;
    // Pictures that declare more pixels than this wait and run in a lane of their own, of at most
    // largeChildren children and largeBytes of the budget (one alone may always run), so that small
    // ones never wait behind them.
    qint64 largePixels = qint64(16) << 20;
    int largeChildren = 2;
    qint64 largeBytes = qint64(384) << 20;
    // CPU time and wall-clock time of one child: a floor until its picture is declared (and for one
    // whose header gives nothing), then its format's rate per megapixel it declares, between the
    // floor and the cap. A picture's are short, so that a costly row does not hold the rows after it.
    std::chrono::milliseconds clipboardCpuFloor{10000};
    std::chrono::milliseconds clipboardCpuCap{60000};
    std::chrono::milliseconds clipboardWallClockFloor{30000};
    std::chrono::milliseconds clipboardWallClockCap{180000};
    std::chrono::milliseconds displayCpuFloor{1500};
    std::chrono::milliseconds displayCpuCap{14000};
    std::chrono::milliseconds displayWallClockFloor{12000};
    std::chrono::milliseconds displayWallClockCap{42000};
};

// The bounds of one child once its picture is declared, and its lane.
struct ImageDecodeBounds {
    std::chrono::milliseconds cpu{0};
    std::chrono::milliseconds wallClock{0};
    bool large = false;
};

// The bounds of a job of this class and operation whose picture declares this format (none: outside
// the accepted formats) and this many pixels stepped through (0 or less: the header gives none).
ImageDecodeBounds imageDecodeBounds(const ImageDecodeLimits& limits, ImageDecodeClass decodeClass, ImageDecodeOp op,
                                    std::optional<PeerImageFormat> format, qint64 pixels);

// Calls off one decode: while it waits for its turn it leaves the line, while it runs its child is
// ended. Thread-safe.
class ImageDecodeCancel {
public:
    ImageDecodeCancel();
    ~ImageDecodeCancel();
    ImageDecodeCancel(const ImageDecodeCancel&) = delete;
    ImageDecodeCancel& operator=(const ImageDecodeCancel&) = delete;

    void cancel();
    bool isCancelled() const { return m_cancelled; }
    // Readable once cancelled.
    int fd() const { return m_fd; }

private:
    std::atomic_bool m_cancelled{false};
    int m_fd = -1;
};

// The text of a decode that was called off.
QString imageDecodeCancelledText();

// The application's side of the helper: one per process, thread-safe. Each run blocks its thread
// until the child has answered, so it is called from worker threads (or from a test).
class ImageDecoder {
public:
    static ImageDecoder& instance();

    // Runs the job in a child within the limits of its class. A child that hits a limit, crashes or
    // answers nonsense is a failed decode (imageDecodeFailure), as is every job while the helper
    // cannot be started. A cancelled job fails with imageDecodeCancelledText().
    ImageDecodeResult run(const ImageDecodeJob& job, ImageDecodeClass decodeClass,
                          const std::shared_ptr<ImageDecodeCancel>& cancel = nullptr);

    ImageDecodeLimits limits() const;
    void setLimits(const ImageDecodeLimits& limits);

    // For tests: every child from now on makes this fault.
    static void setFaultForTesting(ImageDecodeFault fault);
    // For tests: decodes waiting for their turn, children running, and those of them in the large lane.
    int waitingForTesting() const;
    int runningForTesting() const;
    int runningLargeForTesting() const;
    // For tests: the helper's process id (0 while it is not running).
    qint64 helperPidForTesting() const;

    // The helper's path: LOOMTIDE_IMAGE_HELPER when set, else loomtide-image-helper beside this program.
    static QString helperPath();

    // Starts the helper, without waiting for it, unless it runs already or cannot start.
    void startHelper();

    // Wakes the decodes waiting for their turn (a cancel may concern one of them).
    void wakeWaiting();

private:
    ImageDecoder();
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace loomtide
