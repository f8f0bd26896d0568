/*
 * Keeps the accent colour picked in the dialog in memory, previews it at once and limits how often
 * it is written to the settings. A pick passes through setLive and then storeSoon or storeNow, and
 * both lead to storeLoop, the one coroutine that writes. m_dirty marks a value that may still need
 * writing, m_storing a running loop and m_finished a dialog that has ended. accept, cancel and
 * closed meet in finish, and done follows when the last write has ended, even if it failed. The
 * swatch palette offered to QML is built here too.
 */
#include "color_dialog_model.h"

#include "core/store/app_settings_notifier.h"
#include "ui/pages/settings/settings_page_model.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>

namespace loomtide {

namespace {

// The shades are written as 0xRRGGBB without alpha, which opaque() adds.
struct Swatch {
    const char* name;
    // 50, 100, 200 ... 900; the primary shade is 500.
    std::array<QRgb, 10> shades;
};

// The standard material primary swatches, in their usual order.
constexpr std::array<Swatch, 19> kSwatches = {{
    {"red", {0xFFEBEE, 0xFFCDD2, 0xEF9A9A, 0xE57373, 0xEF5350, 0xF44336, 0xE53935, 0xD32F2F, 0xC62828, 0xB71C1C}},
    {"pink", {0xFCE4EC, 0xF8BBD0, 0xF48FB1, 0xF06292, 0xEC407A, 0xE91E63, 0xD81B60, 0xC2185B, 0xAD1457, 0x880E4F}},
    {"purple", {0xF3E5F5, 0xE1BEE7, 0xCE93D8, 0xBA68C8, 0xAB47BC, 0x9C27B0, 0x8E24AA, 0x7B1FA2, 0x6A1B9A, 0x4A148C}},
    {"deepPurple",
     {0xEDE7F6, 0xD1C4E9, 0xB39DDB, 0x9575CD, 0x7E57C2, 0x673AB7, 0x5E35B1, 0x512DA8, 0x4527A0, 0x311B92}},
    {"indigo", {0xE8EAF6, 0xC5CAE9, 0x9FA8DA, 0x7986CB, 0x5C6BC0, 0x3F51B5, 0x3949AB, 0x303F9F, 0x283593, 0x1A237E}},
    {"blue", {0xE3F2FD, 0xBBDEFB, 0x90CAF9, 0x64B5F6, 0x42A5F5, 0x2196F3, 0x1E88E5, 0x1976D2, 0x1565C0, 0x0D47A1}},
    {"lightBlue", {0xE1F5FE, 0xB3E5FC, 0x81D4FA, 0x4FC3F7, 0x29B6F6, 0x03A9F4, 0x039BE5, 0x0288D1, 0x0277BD, 0x01579B}},
    {"cyan", {0xE0F7FA, 0xB2EBF2, 0x80DEEA, 0x4DD0E1, 0x26C6DA, 0x00BCD4, 0x00ACC1, 0x0097A7, 0x00838F, 0x006064}},
    {"teal", {0xE0F2F1, 0xB2DFDB, 0x80CBC4, 0x4DB6AC, 0x26A69A, 0x009688, 0x00897B, 0x00796B, 0x00695C, 0x004D40}},
    {"green", {0xE8F5E9, 0xC8E6C9, 0xA5D6A7, 0x81C784, 0x66BB6A, 0x4CAF50, 0x43A047, 0x388E3C, 0x2E7D32, 0x1B5E20}},
    {"lightGreen",
     {0xF1F8E9, 0xDCEDC8, 0xC5E1A5, 0xAED581, 0x9CCC65, 0x8BC34A, 0x7CB342, 0x689F38, 0x558B2F, 0x33691E}},
    {"lime", {0xF9FBE7, 0xF0F4C3, 0xE6EE9C, 0xDCE775, 0xD4E157, 0xCDDC39, 0xC0CA33, 0xAFB42B, 0x9E9D24, 0x827717}},
    {"yellow", {0xFFFDE7, 0xFFF9C4, 0xFFF59D, 0xFFF176, 0xFFEE58, 0xFFEB3B, 0xFDD835, 0xFBC02D, 0xF9A825, 0xF57F17}},
    {"amber", {0xFFF8E1, 0xFFECB3, 0xFFE082, 0xFFD54F, 0xFFCA28, 0xFFC107, 0xFFB300, 0xFFA000, 0xFF8F00, 0xFF6F00}},
    {"orange", {0xFFF3E0, 0xFFE0B2, 0xFFCC80, 0xFFB74D, 0xFFA726, 0xFF9800, 0xFB8C00, 0xF57C00, 0xEF6C00, 0xE65100}},
    {"deepOrange",
     {0xFBE9E7, 0xFFCCBC, 0xFFAB91, 0xFF8A65, 0xFF7043, 0xFF5722, 0xF4511E, 0xE64A19, 0xD84315, 0xBF360C}},
    {"brown", {0xEFEBE9, 0xD7CCC8, 0xBCAAA4, 0xA1887F, 0x8D6E63, 0x795548, 0x6D4C41, 0x5D4037, 0x4E342E, 0x3E2723}},
    {"grey", {0xFAFAFA, 0xF5F5F5, 0xEEEEEE, 0xE0E0E0, 0xBDBDBD, 0x9E9E9E, 0x757575, 0x616161, 0x424242, 0x212121}},
    {"blueGrey", {0xECEFF1, 0xCFD8DC, 0xB0BEC5, 0x90A4AE, 0x78909C, 0x607D8B, 0x546E7A, 0x455A64, 0x37474F, 0x263238}},
}};

// Sets the alpha byte that the table leaves out: 0xF44336 becomes 0xFFF44336 before the
// conversion.
QColor opaque(QRgb rgb)
{
    return QColor::fromRgb(qRgba(qRed(rgb), qGreen(rgb), qBlue(rgb), 255));
}

} // namespace

QVariantList accentPalette()
{
    // Built on the first call and kept. Later calls return a copy that shares the same list data.
    static const QVariantList palette = [] {
        QVariantList out;
        for (const Swatch& swatch : kSwatches) {
            QVariantList shades;
            for (QRgb shade : swatch.shades)
                shades << opaque(shade);
            // Index 5 is shade 500, because the row starts with 50 and then goes 100, 200 and so
            // on. For "red" that is 0xF44336.
            out << QVariantMap{{QStringLiteral("name"), QString::fromLatin1(swatch.name)},
                               {QStringLiteral("color"), opaque(swatch.shades[5])},
                               {QStringLiteral("shades"), shades}};
        }
        out << QVariantMap{{QStringLiteral("name"), QStringLiteral("black")},
                           {QStringLiteral("color"), opaque(0x000000)},
                           {QStringLiteral("shades"), QVariantList()}};
        out << QVariantMap{{QStringLiteral("name"), QStringLiteral("white")},
                           {QStringLiteral("color"), opaque(0xFFFFFF)},
                           {QStringLiteral("shades"), QVariantList()}};
        return out;
    }();
    return palette;
}

// m_live is copied from m_opening, so m_opening must stay declared before it in the class.
// m_opening does not change afterwards and is what cancel() returns to.
ColorDialogModel::ColorDialogModel(AppSettingsNotifier& settings, TimeSource& time, std::optional<SystemColors> system,
                                   Preview preview, QObject* parent)
    : QObject(parent), m_settings(settings), m_time(time), m_system(std::move(system)), m_preview(std::move(preview)),
      m_opening(settings.state().primaryColor), m_live(m_opening)
{}

ColorDialogModel::~ColorDialogModel() = default;

QColor ColorDialogModel::color() const
{
    return effectiveAccent(m_live, m_system);
}

// name() gives a form such as "#f44336"; the "#" is dropped and the rest raised, giving "F44336".
QString ColorDialogModel::hex() const
{
    return color().name(QColor::HexRgb).mid(1).toUpper();
}

// Alpha is forced to 255 before the comparison, so a pick that differs only in transparency counts
// as no change and causes neither a preview nor a signal.
void ColorDialogModel::setLive(std::optional<QColor> color)
{
    if (color) color->setAlpha(255);
    if (color == m_live) return;
    m_live = color;
    // The outer optional says that a preview is active, the inner one which colour it shows, empty
    // meaning dynamic. storeLoop passes an empty outer optional to end the preview.
    if (m_preview) m_preview(std::optional<std::optional<QColor>>(m_live));
    emit colorChanged();
}

// Picks after the dialog has ended are ignored, as they would start a preview again after the
// final store.
void ColorDialogModel::pick(const QColor& color, bool final)
{
    if (m_finished || !color.isValid()) return;
    setLive(color);
    if (final)
        storeNow();
    else
        storeSoon();
}

// Accepts exactly six hex digits after trimming: " #1e88e5 " is picked and stored at once, while
// "fff" returns false and changes nothing.
bool ColorDialogModel::pickHex(const QString& text)
{
    static const QRegularExpression code(QStringLiteral("^#?([0-9a-fA-F]{6})$"));
    const QRegularExpressionMatch match = code.match(text.trimmed());
    if (!match.hasMatch()) return false;
    pick(QColor(QLatin1Char('#') + match.captured(1)), true);
    return true;
}

// Stores a waiting value without letting the timer run out. With no timer armed and nothing dirty
// it does nothing.
void ColorDialogModel::release()
{
    if (m_timerArmed || m_dirty) storeNow();
}

// Leaving dynamic mode starts from the default accent, not from the colour that was live before.
void ColorDialogModel::toggleDynamic()
{
    if (m_finished) return;
    setLive(m_live ? std::nullopt : std::optional<QColor>(QColor::fromRgba(kDefaultAccentArgb)));
    storeNow();
}

void ColorDialogModel::copyHex()
{
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(hex());
}

void ColorDialogModel::accept()
{
    finish();
}

// The opening colour must be live again before finish(), which stores m_live; picks made meanwhile
// may already have been written to the settings.
void ColorDialogModel::cancel()
{
    if (m_finished) return;
    setLive(m_opening);
    finish();
}

void ColorDialogModel::closed()
{
    finish();
}

// Takes effect once, so closed() after accept() does nothing more. m_finished is set before the
// store because storeLoop reads it at its end to decide on done, and the loop may end within this
// call.
void ColorDialogModel::finish()
{
    if (m_finished) return;
    m_finished = true;
    storeNow();
}

// An armed timer is not restarted, so a long drag still gets written. With picks at 0, 100 and 200
// ms, the timer set for 250 ms fires once and stores the last of them.
void ColorDialogModel::storeSoon()
{
    m_dirty = true;
    if (m_timerArmed) return;
    m_timerArmed = true;
    m_storeTimer = m_time.singleShot(kStoreInterval, [this] {
        m_timerArmed = false;
        storeNow();
    });
}

// Only one loop runs at a time. If one is already writing, setting m_dirty is enough: the loop
// goes round again and takes the newest colour.
void ColorDialogModel::storeNow()
{
    m_storeTimer.cancel();
    m_timerArmed = false;
    m_dirty = true;
    if (m_storing) return;
    m_storing = true;
    startDetached(storeLoop(), QStringLiteral("Accent colour store"));
}

QCoro::Task<> ColorDialogModel::storeLoop()
{
    const LifetimeRef alive = m_lifetime.ref();
    try {
        while (m_dirty && m_live != m_settings.state().primaryColor) {
            // Cleared before the wait, so that a store requested during the write sets it again.
            // If blue is released while red is being written, the next round writes blue.
            m_dirty = false;
            const std::optional<QColor> value = m_live;
            co_await m_settings.setPrimaryColor(value);
            // The model may be destroyed during the write. alive lives in the coroutine frame and
            // is tested before a member is read.
            if (!alive) co_return;
        }
    } catch (...) {
        // Resetting the flags lets a later pick start a new loop; the failed value is not retried.
        // done is still sent if the dialog has ended, and the error goes on to the detached
        // runner.
        if (alive) {
            m_storing = false;
            m_dirty = false;
            if (m_finished && m_preview) m_preview(std::nullopt);
            if (m_finished) emit done();
        }
        throw;
    }
    // The loop can also stop with m_dirty set, when the settings already hold the live colour.
    // Left set, it would make release() store again.
    m_dirty = false;
    m_storing = false;
    if (m_finished) {
        // The stored colour is the shown one now: the window follows the settings again.
        if (m_preview) m_preview(std::nullopt);
        emit done();
    }
}

} // namespace loomtide
