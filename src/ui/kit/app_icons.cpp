#include "ui/kit/app_icons.h"

#include <QFile>
#include <QFontDatabase>
#include <QLoggingCategory>
#include <QPainter>
#include <QSvgRenderer>

#include <array>

namespace loomtide {

namespace {

Q_LOGGING_CATEGORY(lcIcons, "AppIcons")

using enum IconFont;

// Code point as the pages name it (the numbering of the original icon font) → the icon's name →
// its glyph here. Outlined and rounded variants that Debian's font lacks come from Material Design
// Icons where the filled glyph would look different; otherwise the nearest glyph of Debian's font.
constexpr std::array kIcons{
    IconGlyph{0xE047, "add", materialIcons, 0xE145},
    IconGlyph{0xE09C, "arrow_forward_ios", materialIcons, 0xE5E1, true},
    // The back button of pages of their own.
    IconGlyph{0xE092, "arrow_back", materialIcons, 0xE5C4, true},
    IconGlyph{0xE0E1, "broken_image", materialIcons, 0xE3AD},
    // The clipboard card's expand arrow.
    IconGlyph{0xE245, "expand_less", materialIcons, 0xE5CE},
    IconGlyph{0xE246, "expand_more", materialIcons, 0xE5CF},
    IconGlyph{0xE156, "check", materialIcons, 0xE5CA},
    IconGlyph{0xE158, "check_box_outline_blank", materialIcons, 0xE835},
    IconGlyph{0xE159, "check_circle", materialIcons, 0xE86C},
    IconGlyph{0xE163, "circle", materialIcons, 0xEF4A},
    IconGlyph{0xE168, "clear", materialIcons, 0xE14C},
    IconGlyph{0xE16A, "close", materialIcons, 0xE5CD},
    IconGlyph{0xE190, "content_copy", materialIcons, 0xE14D},
    IconGlyph{0xE192, "content_paste", materialIcons, 0xE14F},
    IconGlyph{0xE1A3, "crop", materialIcons, 0xE3BE},
    IconGlyph{0xE206, "drag_handle", materialIcons, 0xE25D},
    IconGlyph{0xE21A, "edit", materialIcons, 0xE3C9},
    IconGlyph{0xE314, "history", materialIcons, 0xE889},
    IconGlyph{0xE332, "image", materialIcons, 0xE3F4},
    IconGlyph{0xE33D, "info_outline", materialIcons, 0xE88F},
    IconGlyph{0xE380, "link", materialIcons, 0xE157},
    IconGlyph{0xE3DC, "menu", materialIcons, 0xE5D2},
    IconGlyph{0xE402, "more_horiz", materialIcons, 0xE5D3},
    IconGlyph{0xE404, "more_vert", materialIcons, 0xE5D4},
    IconGlyph{0xE4B6, "photo_camera", materialIcons, 0xE412},
    IconGlyph{0xE514, "refresh", materialIcons, 0xE5D5},
    IconGlyph{0xE567, "search", materialIcons, 0xE8B6},
    IconGlyph{0xE57F, "settings", materialIcons, 0xE8B8},
    IconGlyph{0xE593, "share", materialIcons, 0xE80D},
    IconGlyph{0xE649, "text_fields", materialIcons, 0xE262},
    IconGlyph{0xE683, "tune", materialIcons, 0xE429},
    IconGlyph{0xEF46, "check_box_outlined", materialDesignIcons, 0xF0135},     // checkbox-marked-outline
    IconGlyph{0xEF48, "check_circle_outlined", materialIcons, 0xE92D},         // check_circle_outline
    IconGlyph{0xEF53, "circle_outlined", materialIcons, 0xE836},               // radio_button_unchecked
    IconGlyph{0xF06E, "filter_list_outlined", materialIcons, 0xE152},          // filter_list
    IconGlyph{0xF128, "info_outlined", materialIcons, 0xE88F},                 // info_outline
    IconGlyph{0xF47D, "verified_user_outlined", materialDesignIcons, 0xF0CC8}, // shield-check-outline
    IconGlyph{0xF02A0, "warning_amber_rounded", materialIcons, 0xF083},        // warning_amber
    IconGlyph{0xF02A1, "warning_rounded", materialIcons, 0xE002},              // warning
    IconGlyph{0xF0551, "playlist_remove", materialIcons, 0xEB80},
    IconGlyph{0xF05D0, "content_paste_go_outlined", materialDesignIcons, 0xF0CFA}, // clipboard-arrow-right-outline
    IconGlyph{0xF014D, "clipboard-text", materialDesignIcons, 0xF014D},
    IconGlyph{0xF0A7A, "trash-can-outline", materialDesignIcons, 0xF0A7A},
    IconGlyph{0xF18FA, "clipboard-text-clock-outline", materialDesignIcons, 0xF18FA},
    // The home page's tabs, unselected and selected.
    IconGlyph{0xF0A38, "clipboard-text-outline", materialDesignIcons, 0xF0A38},
    IconGlyph{0xF02DA, "mdi-history", materialDesignIcons, 0xF02DA},
    IconGlyph{0xF0FB0, "devices", materialDesignIcons, 0xF0FB0},
    IconGlyph{0xF08BB, "cog-outline", materialDesignIcons, 0xF08BB},
    IconGlyph{0xF0493, "cog", materialDesignIcons, 0xF0493},
    IconGlyph{0xF02FD, "information-outline", materialDesignIcons, 0xF02FD},
    IconGlyph{0xF02FC, "information", materialDesignIcons, 0xF02FC},
    // Device types.
    IconGlyph{0xF0032, "android", materialDesignIcons, 0xF0032},
    IconGlyph{0xF0037, "apple-ios", materialDesignIcons, 0xF0037},
    IconGlyph{0xF0035, "apple", materialDesignIcons, 0xF0035},
    IconGlyph{0xF05B3, "microsoft-windows", materialDesignIcons, 0xF05B3},
    IconGlyph{0xF033D, "linux", materialDesignIcons, 0xF033D},
    IconGlyph{0xF0625, "help-circle-outline", materialDesignIcons, 0xF0625},
    IconGlyph{0xF0379, "monitor", materialDesignIcons, 0xF0379},
    // The image cropper's tools.
    IconGlyph{0xF10E7, "flip-horizontal", materialDesignIcons, 0xF10E7},
    IconGlyph{0xF10E8, "flip-vertical", materialDesignIcons, 0xF10E8},
    IconGlyph{0xF099B, "restore", materialDesignIcons, 0xF099B},
    IconGlyph{0xF019F, "crop-free", materialDesignIcons, 0xF019F},
    IconGlyph{0xF01A2, "crop-square", materialDesignIcons, 0xF01A2},
    IconGlyph{0xF0976, "image-outline", materialDesignIcons, 0xF0976},
    // The settings page's tiles and the theme tile's buttons.
    IconGlyph{0xF0284, "format-text", materialDesignIcons, 0xF0284},
    IconGlyph{0xF0199, "counter", materialDesignIcons, 0xF0199},
    IconGlyph{0xF0C62, "delete-sweep-outline", materialDesignIcons, 0xF0C62},
    IconGlyph{0xF04FC, "tag-outline", materialDesignIcons, 0xF04FC},
    IconGlyph{0xF0317, "lan", materialDesignIcons, 0xF0317},
    IconGlyph{0xF06D1, "eye-off-outline", materialDesignIcons, 0xF06D1},
    IconGlyph{0xF0CCC, "shield-lock-outline", materialDesignIcons, 0xF0CCC},
    IconGlyph{0xF0EAF, "text-box-search-outline", materialDesignIcons, 0xF0EAF},
    IconGlyph{0xF05CA, "translate", materialDesignIcons, 0xF05CA},
    IconGlyph{0xF050E, "theme-light-dark", materialDesignIcons, 0xF050E},
    IconGlyph{0xF05A8, "white-balance-sunny", materialDesignIcons, 0xF05A8},
    IconGlyph{0xF00E1, "brightness-auto", materialDesignIcons, 0xF00E1},
    IconGlyph{0xF0594, "weather-night", materialDesignIcons, 0xF0594},
    IconGlyph{0xF0E0C, "palette-outline", materialDesignIcons, 0xF0E0C},
    IconGlyph{0xF0425, "power", materialDesignIcons, 0xF0425},
    IconGlyph{0xF1294, "tray", materialDesignIcons, 0xF1294},
    IconGlyph{0xF1822, "hand-wave-outline", materialDesignIcons, 0xF1822},
    IconGlyph{0xF0A04, "message-alert-outline", materialDesignIcons, 0xF0A04},
    IconGlyph{0xF059F, "web", materialDesignIcons, 0xF059F},
    IconGlyph{0xF102E, "file-export-outline", materialDesignIcons, 0xF102E},
    IconGlyph{0xE900, "copy_from_device", own, 0xE900},
    IconGlyph{0xE904, "clear_history", own, 0xE904},
};

constexpr auto kMdiResource = ":/fonts/materialdesignicons-webfont.ttf";

} // namespace

std::span<const IconGlyph> iconTable()
{
    return kIcons;
}

const IconGlyph* findIcon(int codePoint)
{
    for (const IconGlyph& icon : kIcons)
        if (icon.codePoint == codePoint) return &icon;
    return nullptr;
}

QString iconFontFamily(IconFont font)
{
    switch (font) {
    case materialIcons:
        return QStringLiteral("Material Icons");
    case materialDesignIcons:
        return QStringLiteral("Material Design Icons");
    case own:
        break;
    }
    return QString();
}

bool loadIconFonts()
{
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
    return QStringLiteral(":/assets/glyphs/%1.svg").arg(codePoint, 4, 16, QLatin1Char('0')).toLower();
}

QImage renderOwnGlyph(int codePoint, int pixels, const QColor& color)
{
    const QString path = ownGlyphPath(codePoint);
    if (path.isEmpty() || pixels <= 0) return QImage();
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) return QImage();
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    // The SVG gives the shape; the caller's colour fills it.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    painter.end();
    return image;
}

AppIcons::AppIcons(QObject* parent) : QObject(parent)
{
    loadIconFonts();
}

QString AppIcons::glyph(int codePoint)
{
    const IconGlyph* icon = findIcon(codePoint);
    if (!icon || icon->font == own) return QString();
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
    return icon && icon->mirrored;
}

QList<int> AppIcons::codePoints()
{
    QList<int> all;
    for (const IconGlyph& icon : kIcons)
        all.append(icon.codePoint);
    return all;
}

QString AppIcons::name(int codePoint)
{
    const IconGlyph* icon = findIcon(codePoint);
    return icon ? QString::fromLatin1(icon->name) : QString();
}

} // namespace loomtide
