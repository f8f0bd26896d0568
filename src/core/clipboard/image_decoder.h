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

// The one budget of every child at once.
struct ImageDecodeLimits {
    // Children at a time: as many as pictures decoded in the app's own process before.
    int children = 4;
    // Their memory together, and each child's own (beyond what the helper itself maps). A picture's
    // child holds a full picture of Qt's allocation limit (128 MiB) and its scaled copy; a clipboard
    // conversion's also a converted copy or its encoder's buffers.
    qint64 budgetBytes = qint64(768) << 20;
    qint64 clipboardBytes = qint64(512) << 20;
    qint64 displayBytes = qint64(192) << 20;
    // CPU time of one child. A picture's is short, so that a costly row does not hold the rows after
    // it for long: an ordinary picture the size Qt may allocate decodes in well under a second.
    std::chrono::milliseconds clipboardCpu{10000};
    std::chrono::milliseconds displayCpu{1500};
    // Wall-clock time of one child, after which it is ended from here.
    std::chrono::milliseconds clipboardWallClock{20000};
    std::chrono::milliseconds displayWallClock{4000};
};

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
    // For tests: decodes waiting for their turn, and children running.
    int waitingForTesting() const;
    int runningForTesting() const;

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
