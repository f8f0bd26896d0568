/*
 * Turns the clipboard state, the tab's flags and two stored settings into what the card displays,
 * and starts the card's actions as detached coroutines. The getters compute their answers on
 * demand; beyond its collaborators and lifetime the model keeps only the last announced expansion,
 * the last image and an image counter. Changes arrive through the connections made in the
 * constructor and leave as the model's own signals. A coroutine that needs the model again after a
 * wait first asks a lifetime reference held in its own frame, because the card may be gone by
 * then.
 */
#include "ui/pages/clipboard/clipboard_card_model.h"

#include "core/clipboard/clipboard_state_notifier.h"
#include "core/clipboard/image_picking.h"
#include "core/clipboard/system_clipboard.h"
#include "core/store/app_settings_notifier.h"
#include "core/util/platform.h"
#include "core/util/shell_bridge.h"
#include "i18n/catalog_message_texts.h"
#include "i18n/catalog_summary_texts.h"
#include "i18n/locale_settings.h"
#include "ui/navigation/window_ui_services.h"
#include "ui/pages/clipboard/clipboard_tab_view_model.h"

namespace loomtide {

namespace {} // namespace

ClipboardCardModel::ClipboardCardModel(Dependencies deps, Services services, QObject* parent)
    : QObject(parent), m_deps(deps), m_services(std::move(services))
{
    // Both are read before the connections are made, so the first change is compared with the
    // state at construction and an image already there is not counted as new.
    m_lastExpanded = expanded();
    m_lastImage = clipboard().image;
    connect(&m_deps.clipboard, &StateNotifierBase::changed, this, &ClipboardCardModel::clipboardChanged);
    if (ClipboardTabViewModel* tab = m_deps.tab) {
        // Expansion goes through a filter because the card's value also depends on content; busy
        // is passed on as it is.
        connect(tab, &ClipboardTabViewModel::cardExpandedChanged, this, &ClipboardCardModel::tabExpandedChanged);
        connect(tab, &ClipboardTabViewModel::busyChanged, this, &ClipboardCardModel::busyChanged);
    }
    connect(&m_deps.settings, &StateNotifierBase::changed, this, &ClipboardCardModel::optionsChanged);
    // The summary comes from the catalogue.
    connect(&LocaleSettings::instance(), &LocaleSettings::catalogChanged, this, &ClipboardCardModel::contentChanged);
}

ClipboardCardModel::~ClipboardCardModel() = default;

const ClipboardState& ClipboardCardModel::clipboard() const
{
    return m_deps.clipboard.state();
}

void ClipboardCardModel::clipboardChanged()
{
    // Compared by value, and losing the image counts too. Starting empty, the sequence A, A, none,
    // A gives revisions 1, 1, 2, 3.
    if (clipboard().image != m_lastImage) {
        m_lastImage = clipboard().image;
        ++m_imageRevision;
    }
    // Sent after the counter has moved, since this signal also announces imageRevision and a
    // binding reads it at once.
    emit contentChanged();
    // Content alone can flip expanded(): when the clipboard empties while the tab's flag is set,
    // the card goes from true to false without a signal from the tab.
    tabExpandedChanged();
}

void ClipboardCardModel::tabExpandedChanged()
{
    if (m_lastExpanded == expanded()) return;
    m_lastExpanded = expanded();
    emit expandedChanged();
}

bool ClipboardCardModel::expanded() const
{
    // Content only masks the tab's flag here and does not reset it.
    return m_deps.tab && m_deps.tab->cardExpanded() && hasContent();
}

bool ClipboardCardModel::busy() const
{
    return m_deps.tab && m_deps.tab->busy();
}

QString ClipboardCardModel::summary() const
{
    return clipboard().describe(CatalogSummaryTexts());
}

ClipboardCardModel::PrimaryAction ClipboardCardModel::primaryAction() const
{
    const ClipboardState& state = clipboard();
    // The order decides: content with an image is Crop even if it carries text as well, and
    // content that is neither an image nor text ends as EditUnavailable.
    if (!state.hasContent()) return Add;
    if (state.image) return Crop;
    if (state.isText()) return Edit;
    return EditUnavailable;
}

Icon ClipboardCardModel::primaryIcon() const
{
    switch (primaryAction()) {
    case Add:
        return Icon::Add;
    case Crop:
        return Icon::Crop;
    case Edit:
    case EditUnavailable:
        return Icon::Edit;
    }
    // Reached only by a value outside the enumerators; the cases above cover all four.
    return Icon::Edit;
}

bool ClipboardCardModel::primaryEnabled() const
{
    switch (primaryAction()) {
    case Add:
    case Edit:
        return true;
    case Crop:
        // Without a crop service the button keeps its crop icon but is disabled; runCrop makes the
        // same test for callers that come another way.
        return static_cast<bool>(m_services.cropImage);
    case EditUnavailable:
        return false;
    }
    return false;
}

bool ClipboardCardModel::cameraOffered() const
{
    // Only phones have the camera entry; there is no camera path on the desktop.
    return false;
}

bool ClipboardCardModel::preserveFormatting() const
{
    return m_deps.settings.state().preserveFormatting;
}

bool ClipboardCardModel::saveHistory() const
{
    return m_deps.settings.state().saveHistory;
}

void ClipboardCardModel::setExpanded(bool expanded)
{
    // Only passes the wish to the tab. The card's own signal follows when the tab reports a
    // change, and expanded() stays false while there is no content.
    if (m_deps.tab) m_deps.tab->setCardExpanded(expanded);
}

void ClipboardCardModel::primary()
{
    switch (primaryAction()) {
    case Add:
        openActionsSheet();
        break;
    case Edit:
        editText();
        break;
    case Crop:
        crop();
        break;
    case EditUnavailable:
        break;
    }
}

void ClipboardCardModel::editText()
{
    // Started detached so the caller returns at once; code that must wait for the end awaits the
    // run form instead.
    startDetached(runEditText(), QStringLiteral("edit the clipboard text"), clipboardLogger());
}

void ClipboardCardModel::clear()
{
    startDetached(runClear(), QStringLiteral("clear the clipboard"), clipboardLogger());
}

void ClipboardCardModel::crop()
{
    startDetached(runCrop(), QStringLiteral("crop the clipboard image"), clipboardLogger());
}

void ClipboardCardModel::openActionsSheet()
{
    startDetached(runActionsSheet(), QStringLiteral("clipboard actions sheet"), clipboardLogger());
}

void ClipboardCardModel::openOptionsSheet()
{
    startDetached(runOptionsSheet(), QStringLiteral("clipboard options sheet"), clipboardLogger());
}

void ClipboardCardModel::setPreserveFormatting(bool on)
{
    // Nothing is stored in the model: the getter reads the settings state, so the new value shows
    // once the settings notifier holds it and reports the change.
    startDetached(m_deps.settings.setPreserveFormatting(on), QStringLiteral("store preserve formatting"),
                  clipboardLogger());
}

void ClipboardCardModel::setSaveHistory(bool on)
{
    startDetached(m_deps.settings.setSaveHistory(on), QStringLiteral("store save history"), clipboardLogger());
}

QCoro::Task<> ClipboardCardModel::runEditText()
{
    const std::optional<ScreenRef> context = m_deps.ui.navigatorContext();
    if (!context) co_return;
    // Named, not temporaries of the co_await: g++ 12 destroys those twice.
    const std::optional<QString> initialText = clipboard().textPreview();
    const ScreenRef screen = *context;
    co_await m_deps.systemClipboard.editClipboardText(screen, initialText);
}

QCoro::Task<> ClipboardCardModel::runClear()
{
    const std::optional<ScreenRef> context = m_deps.ui.navigatorContext();
    if (!context) co_return;
    const ScreenRef card = m_lifetime.ref();
    const ScreenRef screen = *context;
    co_await m_deps.systemClipboard.clearClipboard(screen);
    // The reference is a local of the coroutine, so it can be asked even after the model is
    // destroyed; setExpanded reads m_deps and must not run then.
    if (card.isAlive()) setExpanded(false);
}

QCoro::Task<> ClipboardCardModel::runCrop()
{
    // The cropper may be opened again while a cropped image is still being written.
    if (!m_services.cropImage || !clipboard().image) co_return;
    // A copy, because clipboard() returns a reference to the notifier's live state, which can
    // change while the cropper is open.
    const ClipboardState shown = clipboard();
    const ScreenRef card = m_lifetime.ref();
    co_await m_services.cropImage(shown, card);
}

QCoro::Task<> ClipboardCardModel::runActionsSheet()
{
    const ScreenRef card = m_lifetime.ref();
    Navigator& navigator = m_deps.ui.navigator();
    QVariantMap properties;
    properties.insert(QStringLiteral("model"), QVariant::fromValue(this));
    properties.insert(QStringLiteral("cameraOffered"), cameraOffered());
    const Navigator::Result chosen = co_await navigator.showAppSheet(Destination::clipboardActionsSheet, properties);
    // The sheet is closed: its entry runs now, reported through the navigator's current screen.
    if (!card.isAlive() || !chosen) co_return;
    // An answer other than the two below runs nothing, and a sheet closed without an answer has
    // already returned above.
    const QString entry = chosen->toString();
    if (entry == kAddText) {
        co_await runAddText();
    } else if (entry == kAddImage) {
        co_await runAddImage();
    }
}

QCoro::Task<> ClipboardCardModel::runOptionsSheet()
{
    Navigator& navigator = m_deps.ui.navigator();
    QVariantMap properties;
    properties.insert(QStringLiteral("model"), QVariant::fromValue(this));
    const Navigator::Result closed = co_await navigator.showAppSheet(Destination::clipboardOptionsSheet, properties);
    Q_UNUSED(closed);
}

QCoro::Task<> ClipboardCardModel::runAddText()
{
    co_await runEditText();
}

QCoro::Task<> ClipboardCardModel::runAddImage()
{
    const ScreenRef card = m_lifetime.ref();
    // Kept as a named local until the wait ends: a coroutine lambda reads its captures from the
    // closure object, so destroying that early would leave `this` and card dangling inside the
    // task.
    const std::function<QCoro::Task<>()> pick = [this, card]() -> QCoro::Task<> {
        if (card.isAlive()) co_await pickImageToClipboard();
    };
    co_await runWhilePicking(pick);
}

QCoro::Task<> ClipboardCardModel::pickImageToClipboard()
{
    if (!m_services.pickImageFile) co_return;
    const ScreenRef card = m_lifetime.ref();
    // Taken as a local reference so that the messages after the waits can be shown without reading
    // a member of a model that may be gone.
    UiServices& ui = m_deps.ui;
    try {
        const std::optional<QString> path = co_await m_services.pickImageFile();
        // A cancelled dialog and a vanished card both end here, before m_deps is read again.
        if (!path || !card.isAlive()) co_return;
        const std::optional<ScreenRef> context = ui.navigatorContext();
        // Whether the desktop took it or not, the clipboard watch shows what is there now.
        const QString file = *path;
        const bool copied = co_await m_deps.shell.copyPickedImage(file);
        Q_UNUSED(copied);
        // Depends on the screen noted before the copy, not on the card, so the message still
        // appears if only the card went away meanwhile.
        if (context && context->isAlive()) ui.showInfoSnackBar(CatalogMessageTexts().copiedToClipboard());
    } catch (const std::exception& e) {
        if (card.isAlive()) ui.showErrorSnackBar(errorText(e));
    }
}

} // namespace loomtide
