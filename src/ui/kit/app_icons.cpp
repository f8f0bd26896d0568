/*
 * Translates the code points that pages name icons with into drawable glyphs, using one constant
 * table that the lookups search through findIcon(). An icon is drawn in one of two ways: as text,
 * from glyph() and family(), or, for the application's own glyphs, as an image that
 * renderOwnGlyph() makes from an SVG resource. AppIcons offers the table to QML and registers the
 * embedded font when it is constructed.
 */
#include "ui/kit/app_icons.h"

#include <QFile>
#include <QFontDatabase>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QPainter>
#include <QSvgRenderer>

#include <array>

namespace loomtide {

namespace {

Q_LOGGING_CATEGORY(lcIcons, "AppIcons")

using enum IconFont;

// Each icon's glyph here. Outlined and rounded variants that Debian's font lacks come from Material
// Design Icons where the filled glyph would look different; otherwise the nearest glyph of Debian's
// font. Material Design Icons' code points name their own glyphs.
constexpr std::array kIcons{
    IconGlyph{Icon::Add, materialIcons, 0xE145},
    IconGlyph{Icon::ArrowForwardIos, materialIcons, 0xE5E1, true},
    IconGlyph{Icon::ArrowBack, materialIcons, 0xE5C4, true},
    IconGlyph{Icon::BrokenImage, materialIcons, 0xE3AD},
    IconGlyph{Icon::ExpandLess, materialIcons, 0xE5CE},
    IconGlyph{Icon::ExpandMore, materialIcons, 0xE5CF},
    IconGlyph{Icon::Check, materialIcons, 0xE5CA},
    IconGlyph{Icon::CheckBoxOutlineBlank, materialIcons, 0xE835},
    IconGlyph{Icon::CheckCircle, materialIcons, 0xE86C},
    IconGlyph{Icon::Circle, materialIcons, 0xEF4A},
    IconGlyph{Icon::Clear, materialIcons, 0xE14C},
    IconGlyph{Icon::Close, materialIcons, 0xE5CD},
    IconGlyph{Icon::ContentCopy, materialIcons, 0xE14D},
    IconGlyph{Icon::ContentPaste, materialIcons, 0xE14F},
    IconGlyph{Icon::Crop, materialIcons, 0xE3BE},
    IconGlyph{Icon::DragHandle, materialIcons, 0xE25D},
    IconGlyph{Icon::Edit, materialIcons, 0xE3C9},
    IconGlyph{Icon::History, materialIcons, 0xE889},
    IconGlyph{Icon::Image, materialIcons, 0xE3F4},
    IconGlyph{Icon::InfoOutline, materialIcons, 0xE88F},
    IconGlyph{Icon::Link, materialIcons, 0xE157},
    IconGlyph{Icon::Menu, materialIcons, 0xE5D2},
    IconGlyph{Icon::MoreHoriz, materialIcons, 0xE5D3},
    IconGlyph{Icon::MoreVert, materialIcons, 0xE5D4},
    IconGlyph{Icon::PhotoCamera, materialIcons, 0xE412},
    IconGlyph{Icon::Refresh, materialIcons, 0xE5D5},
    IconGlyph{Icon::Search, materialIcons, 0xE8B6},
    IconGlyph{Icon::Settings, materialIcons, 0xE8B8},
    IconGlyph{Icon::Share, materialIcons, 0xE80D},
    IconGlyph{Icon::TextFields, materialIcons, 0xE262},
    IconGlyph{Icon::Tune, materialIcons, 0xE429},
    IconGlyph{Icon::CheckBoxOutlined, materialDesignIcons, 0xF0135},     // checkbox-marked-outline
    IconGlyph{Icon::CheckCircleOutlined, materialIcons, 0xE92D},         // check_circle_outline
    IconGlyph{Icon::CircleOutlined, materialIcons, 0xE836},              // radio_button_unchecked
    IconGlyph{Icon::FilterListOutlined, materialIcons, 0xE152},          // filter_list
    IconGlyph{Icon::InfoOutlined, materialIcons, 0xE88F},                // info_outline
    IconGlyph{Icon::VerifiedUserOutlined, materialDesignIcons, 0xF0CC8}, // shield-check-outline
    IconGlyph{Icon::WarningAmberRounded, materialIcons, 0xF083},         // warning_amber
    IconGlyph{Icon::WarningRounded, materialIcons, 0xE002},              // warning
    IconGlyph{Icon::PlaylistRemove, materialIcons, 0xEB80},
    IconGlyph{Icon::ContentPasteGoOutlined, materialDesignIcons, 0xF0CFA}, // clipboard-arrow-right-outline
    IconGlyph{Icon::ClipboardText, materialDesignIcons, 0xF014D},
    IconGlyph{Icon::TrashCanOutline, materialDesignIcons, 0xF0A7A},
    IconGlyph{Icon::ClipboardTextClockOutline, materialDesignIcons, 0xF18FA},
    IconGlyph{Icon::ClipboardTextOutline, materialDesignIcons, 0xF0A38},
    IconGlyph{Icon::MdiHistory, materialDesignIcons, 0xF02DA},
    IconGlyph{Icon::Devices, materialDesignIcons, 0xF0FB0},
    IconGlyph{Icon::CogOutline, materialDesignIcons, 0xF08BB},
    IconGlyph{Icon::Cog, materialDesignIcons, 0xF0493},
    IconGlyph{Icon::InformationOutline, materialDesignIcons, 0xF02FD},
    IconGlyph{Icon::Information, materialDesignIcons, 0xF02FC},
    IconGlyph{Icon::Android, materialDesignIcons, 0xF0032},
    IconGlyph{Icon::AppleIos, materialDesignIcons, 0xF0037},
    IconGlyph{Icon::Apple, materialDesignIcons, 0xF0035},
    IconGlyph{Icon::MicrosoftWindows, materialDesignIcons, 0xF05B3},
    IconGlyph{Icon::Linux, materialDesignIcons, 0xF033D},
    IconGlyph{Icon::HelpCircleOutline, materialDesignIcons, 0xF0625},
    IconGlyph{Icon::Monitor, materialDesignIcons, 0xF0379},
    IconGlyph{Icon::FlipHorizontal, materialDesignIcons, 0xF10E7},
    IconGlyph{Icon::FlipVertical, materialDesignIcons, 0xF10E8},
    IconGlyph{Icon::Restore, materialDesignIcons, 0xF099B},
    IconGlyph{Icon::CropFree, materialDesignIcons, 0xF019F},
    IconGlyph{Icon::CropSquare, materialDesignIcons, 0xF01A2},
    IconGlyph{Icon::ImageOutline, materialDesignIcons, 0xF0976},
    IconGlyph{Icon::FormatText, materialDesignIcons, 0xF0284},
    IconGlyph{Icon::Counter, materialDesignIcons, 0xF0199},
    IconGlyph{Icon::DeleteSweepOutline, materialDesignIcons, 0xF0C62},
    IconGlyph{Icon::TagOutline, materialDesignIcons, 0xF04FC},
    IconGlyph{Icon::Lan, materialDesignIcons, 0xF0317},
    IconGlyph{Icon::EyeOffOutline, materialDesignIcons, 0xF06D1},
    IconGlyph{Icon::ShieldLockOutline, materialDesignIcons, 0xF0CCC},
    IconGlyph{Icon::TextBoxSearchOutline, materialDesignIcons, 0xF0EAF},
    IconGlyph{Icon::Translate, materialDesignIcons, 0xF05CA},
    IconGlyph{Icon::ThemeLightDark, materialDesignIcons, 0xF050E},
    IconGlyph{Icon::WhiteBalanceSunny, materialDesignIcons, 0xF05A8},
    IconGlyph{Icon::BrightnessAuto, materialDesignIcons, 0xF00E1},
    IconGlyph{Icon::WeatherNight, materialDesignIcons, 0xF0594},
    IconGlyph{Icon::PaletteOutline, materialDesignIcons, 0xF0E0C},
    IconGlyph{Icon::Power, materialDesignIcons, 0xF0425},
    IconGlyph{Icon::Tray, materialDesignIcons, 0xF1294},
    IconGlyph{Icon::HandWaveOutline, materialDesignIcons, 0xF1822},
    IconGlyph{Icon::MessageAlertOutline, materialDesignIcons, 0xF0A04},
    IconGlyph{Icon::Web, materialDesignIcons, 0xF059F},
    IconGlyph{Icon::FileExportOutline, materialDesignIcons, 0xF102E},
    IconGlyph{Icon::CopyFromDevice, own, 0xE900},
    IconGlyph{Icon::ClearHistory, own, 0xE904},
};

// A Qt resource path: the font must be embedded under exactly this name, or loadIconFonts() fails.
constexpr auto kMdiResource = ":/fonts/materialdesignicons-webfont.ttf";

} // namespace

// The span views a constant with static storage, so it stays valid for the whole run.
std::span<const IconGlyph> iconTable()
{
    return kIcons;
}

// Searches by the naming code point, not by the glyph drawn: 0xE245 finds ExpandLess, while its
// glyph 0xE5CE finds nothing. The result points into the constant table, so callers may keep it
// and must not delete it. NoIcon (0) has no entry and gives nullptr.
const IconGlyph* findIcon(int codePoint)
{
    for (const IconGlyph& icon : kIcons)
        if (icon.codePoint() == codePoint) return &icon;
    return nullptr;
}

QString iconFontFamily(IconFont font)
{
    switch (font) {
    case materialIcons:
        return QStringLiteral("Material Icons");
    case materialDesignIcons:
        return QStringLiteral("Material Design Icons");
    // Own glyphs belong to no font, so they fall through to the empty family.
    case own:
        break;
    }
    return QString();
}

// Needs a QGuiApplication, as QFontDatabase does. Registers only Material Design Icons; the
// "Material Icons" family is requested by name and not loaded here.
bool loadIconFonts()
{
    // The static's initialiser runs once, even with several threads calling. A failure is kept
    // too: later calls return false without trying again.
    static const bool loaded = [] {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kMdiResource));
        if (id < 0) {
            qCWarning(lcIcons) << "Could not load the icon font" << kMdiResource;
            return false;
        }
        return true;
    }();
    return loaded;
}

QString ownGlyphPath(int codePoint)
{
    const IconGlyph* icon = findIcon(codePoint);
    if (!icon || icon->font != own) return QString();
    // Writes the code point in hexadecimal, at least four digits wide: 0xE900 gives
    // ":/assets/glyphs/e900.svg". The resource names must be lowercase to match.
    return QStringLiteral(":/assets/glyphs/%1.svg").arg(codePoint, 4, 16, QLatin1Char('0')).toLower();
}

// Draws the SVG first for its coverage, then recolours it in place, so the colours inside the SVG
// do not reach the result.
QImage renderOwnGlyph(int codePoint, int pixels, const QColor& color)
{
    const QString path = ownGlyphPath(codePoint);
    // Covers unknown code points and font icons, whose path is empty, as well as a zero or
    // negative size.
    if (path.isEmpty() || pixels <= 0) return QImage();
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) return QImage();
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels; without this, leftovers would count as part of the
    // shape and be coloured below.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The drawing is scaled to fill the whole square, so an SVG that is not square comes out
    // stretched.
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    // The SVG gives the shape; the caller's colour fills it.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // SourceIn multiplies the colour by the alpha already in the image: an edge pixel at half
    // coverage gets an opaque colour at half opacity, and an empty pixel stays transparent.
    painter.fillRect(image.rect(), color);
    // Painting must have finished before the image is handed to the caller.
    painter.end();
    return image;
}

AppIcons::AppIcons(QObject* parent) : QObject(parent)
{
    // The result is not used: a font that fails to load leaves only the logged warning. The static
    // functions do not load the font, so C++ code using them without an AppIcons object has to
    // call loadIconFonts() itself.
    loadIconFonts();
}

QString AppIcons::fontFamily()
{
    return iconFontFamily(IconFont::materialIcons);
}

QString AppIcons::glyph(int codePoint)
{
    const IconGlyph* icon = findIcon(codePoint);
    if (!icon || icon->font == own) return QString();
    // Many glyphs lie above 0xFFFF and do not fit one QChar. Cog's 0xF0493 becomes the surrogate
    // pair 0xDB81 0xDC93, a text of length 2.
    return QString::fromUcs4(&icon->glyph, 1);
}

QString AppIcons::family(int codePoint)
{
    const IconGlyph* icon = findIcon(codePoint);
    return icon ? iconFontFamily(icon->font) : QString();
}

bool AppIcons::isOwn(int codePoint)
{
    const IconGlyph* icon = findIcon(codePoint);
    return icon && icon->font == own;
}

bool AppIcons::isMirrored(int codePoint)
{
    const IconGlyph* icon = findIcon(codePoint);
    // An unknown code point reads as not mirrored. In the table only ArrowForwardIos and ArrowBack
    // set the flag.
    return icon && icon->mirrored;
}

bool AppIcons::isKnown(int codePoint)
{
    return findIcon(codePoint) != nullptr;
}

QList<int> AppIcons::codePoints()
{
    // Own glyphs are in the list too, so a caller drawing them all needs isOwn() to choose between
    // text and image.
    QList<int> all;
    for (const IconGlyph& icon : kIcons)
        all.append(icon.codePoint());
    return all;
}

QString AppIcons::name(int codePoint)
{
    // The enum has a key for 0 but the table has no such icon; without this check 0 would return
    // "NoIcon".
    if (!findIcon(codePoint)) return QString();
    return QString::fromLatin1(QMetaEnum::fromType<Icon>().valueToKey(codePoint));
}

} // namespace loomtide
