/*
 * Logs UI requests and answers them from queues filled beforehand, with no real window behind it.
 * Requests that show or change something pass through record(), which also counts down to
 * unmounting the navigator. Queries about the window, theme or navigator read the scripted fields,
 * leave no log entry and do not move the countdown. Dialogs record first and take their answer
 * second, so a countdown that runs out on a dialog ends the navigator context before the caller
 * gets the answer.
 */
#include "harness/recording_ui_services.h"

namespace loomtide {

namespace {
// Uses up one answer per call. A queued none reads the same as an empty queue, which lets a script
// place a dismissal between two real answers.
template <typename T>
std::optional<T> takeAnswer(std::deque<std::optional<T>>& queue)
{
    if (queue.empty()) return std::nullopt;
    auto answer = queue.front();
    queue.pop_front();
    return answer;
}
// The marker keeps an absent text distinct from an empty one in the log.
QString optionalText(const std::optional<QString>& text)
{
    return text ? *text : QStringLiteral("<none>");
}
} // namespace

void RecordingUiServices::record(const QString& name, QStringList args)
{
    m_calls.push_back(Call{name, std::move(args)});
    // With a value of 2, the first call leaves 1 and the second reaches 0 and unmounts. At 0 the
    // first test fails, so the countdown fires once and stays off until it is set again.
    if (unmountAfterCalls > 0 && --unmountAfterCalls == 0) unmount();
}

std::vector<RecordingUiServices::Call> RecordingUiServices::callsNamed(const QString& name) const
{
    std::vector<Call> out;
    for (const auto& call : m_calls)
        if (call.name == name) out.push_back(call);
    return out;
}

void RecordingUiServices::unmount()
{
    m_navigator.end();
}

std::optional<ScreenRef> RecordingUiServices::navigatorContext()
{
    // Having no navigator gives none, while an unmounted one still gives a ref, drawn from the
    // ended lifetime.
    if (!hasNavigator) return std::nullopt;
    return m_navigator.ref();
}

void RecordingUiServices::showErrorSnackBar(const QString& text, std::optional<SnackBarAction> action)
{
    // An error without an action leaves the earlier action in place.
    if (action) lastErrorAction = action;
    record(QStringLiteral("showErrorSnackBar"), action ? QStringList{text, action->label} : QStringList{text});
}

void RecordingUiServices::showInfoSnackBar(const QString& text)
{
    record(QStringLiteral("showInfoSnackBar"), {text});
}

void RecordingUiServices::hideSnackBar()
{
    record(QStringLiteral("hideSnackBar"));
}

void RecordingUiServices::popToFirstRoute(bool keepPairingRequest)
{
    // The false case logs one empty string, not an empty list, so an expected Call needs that
    // argument too.
    record(QStringLiteral("popToFirstRoute"), {keepPairingRequest ? QStringLiteral("keepPairingRequest") : QString()});
}

QCoro::Task<std::optional<bool>> RecordingUiServices::showMessageSheet(const QString& title, const QString& text,
                                                                       const QString& buttonLabel, bool destructive)
{
    record(QStringLiteral("showMessageSheet"),
           {title, text, buttonLabel, destructive ? QStringLiteral("destructive") : QString()});
    co_return takeAnswer(messageSheetAnswers);
}

QCoro::Task<std::optional<bool>> RecordingUiServices::showConfirmDialog(const QString& title,
                                                                        std::optional<QString> text)
{
    record(QStringLiteral("showConfirmDialog"), {title, optionalText(text)});
    co_return takeAnswer(confirmAnswers);
}

QCoro::Task<std::optional<QString>> RecordingUiServices::showTextEditDialog(std::optional<QString> initialText)
{
    record(QStringLiteral("showTextEditDialog"), {optionalText(initialText)});
    co_return takeAnswer(textEditAnswers);
}

QCoro::Task<> RecordingUiServices::pushPairingRequestPage(const FavoriteDevice& candidate)
{
    record(QStringLiteral("pushPairingRequestPage"));
    // The candidate is held by reference, so it must live until the handler's task is done. With
    // no handler the page completes at once.
    if (pairingPageHandler) co_await pairingPageHandler(candidate);
}

QCoro::Task<> RecordingUiServices::showAndFocusWindow()
{
    record(QStringLiteral("showAndFocusWindow"));
    // Updates the flags so that later window queries agree with this call.
    windowVisible = true;
    windowMinimized = false;
    windowFocused = true;
    co_return;
}

QCoro::Task<bool> RecordingUiServices::isWindowMinimized()
{
    co_return windowMinimized;
}
QCoro::Task<bool> RecordingUiServices::isWindowVisible()
{
    co_return windowVisible;
}
QCoro::Task<bool> RecordingUiServices::isWindowFocused()
{
    co_return windowFocused;
}

void RecordingUiServices::selectHomeTab(int index)
{
    record(QStringLiteral("selectHomeTab"), {QString::number(index)});
}
void RecordingUiServices::markClipboardBusy()
{
    record(QStringLiteral("markClipboardBusy"));
}
void RecordingUiServices::clearClipboardBusy()
{
    record(QStringLiteral("clearClipboardBusy"));
}

QCoro::Task<> RecordingUiServices::applySystemBarsStyle(ThemeBrightness brightness)
{
    // The parameter hides the member of the same name; it is only logged, and themeBrightness()
    // keeps its answer.
    record(QStringLiteral("applySystemBarsStyle"),
           {brightness == ThemeBrightness::dark ? QStringLiteral("dark") : QStringLiteral("light")});
    co_return;
}

QCoro::Task<std::optional<CroppedImage>> RecordingUiServices::pushImageCropper(const ImageCropRequest& request)
{
    // Keeps the whole request, as the log holds only its size, such as "800x600", and the hero
    // tag.
    lastCropRequest = request;
    record(QStringLiteral("pushImageCropper"),
           {QStringLiteral("%1x%2").arg(request.imageSize.width()).arg(request.imageSize.height()), request.heroTag});
    co_return takeAnswer(cropperAnswers);
}

} // namespace loomtide
