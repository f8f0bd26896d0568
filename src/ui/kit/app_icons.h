#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <span>

namespace loomtide {

// The table for QML ("AppIcons"): the icons by name, and what AppIcon needs to draw one.
class AppIcons : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
public:
    // Every icon the window shows ("AppIcons.MoreHoriz" in QML). Each value is the code point the
    // pages name the icon with (the numbering of the original icon font); the table in
    // app_icons.cpp gives each its glyph.
    enum class Icon {
        NoIcon = 0,
        Add = 0xE047,
        ArrowForwardIos = 0xE09C,
        // The back button of pages of their own.
        ArrowBack = 0xE092,
        BrokenImage = 0xE0E1,
        // The clipboard card's expand arrow.
        ExpandLess = 0xE245,
        ExpandMore = 0xE246,
        Check = 0xE156,
        CheckBoxOutlineBlank = 0xE158,
        CheckCircle = 0xE159,
        Circle = 0xE163,
        Clear = 0xE168,
        Close = 0xE16A,
        ContentCopy = 0xE190,
        ContentPaste = 0xE192,
        Crop = 0xE1A3,
        DragHandle = 0xE206,
        Edit = 0xE21A,
        History = 0xE314,
        Image = 0xE332,
        InfoOutline = 0xE33D,
        Link = 0xE380,
        Menu = 0xE3DC,
        MoreHoriz = 0xE402,
        MoreVert = 0xE404,
        PhotoCamera = 0xE4B6,
        Refresh = 0xE514,
        Search = 0xE567,
        Settings = 0xE57F,
        Share = 0xE593,
        TextFields = 0xE649,
        Tune = 0xE683,
        CheckBoxOutlined = 0xEF46,
        CheckCircleOutlined = 0xEF48,
        CircleOutlined = 0xEF53,
        FilterListOutlined = 0xF06E,
        InfoOutlined = 0xF128,
        VerifiedUserOutlined = 0xF47D,
        WarningAmberRounded = 0xF02A0,
        WarningRounded = 0xF02A1,
        PlaylistRemove = 0xF0551,
        ContentPasteGoOutlined = 0xF05D0,
        ClipboardText = 0xF014D,
        TrashCanOutline = 0xF0A7A,
        ClipboardTextClockOutline = 0xF18FA,
        // The home page's tabs, unselected and selected.
        ClipboardTextOutline = 0xF0A38,
        MdiHistory = 0xF02DA,
        Devices = 0xF0FB0,
        CogOutline = 0xF08BB,
        Cog = 0xF0493,
        InformationOutline = 0xF02FD,
        Information = 0xF02FC,
        // Device types.
        Android = 0xF0032,
        AppleIos = 0xF0037,
        Apple = 0xF0035,
        MicrosoftWindows = 0xF05B3,
        Linux = 0xF033D,
        HelpCircleOutline = 0xF0625,
        Monitor = 0xF0379,
        // The image cropper's tools.
        FlipHorizontal = 0xF10E7,
        FlipVertical = 0xF10E8,
        Restore = 0xF099B,
        CropFree = 0xF019F,
        CropSquare = 0xF01A2,
        ImageOutline = 0xF0976,
        // The settings page's tiles and the theme tile's buttons.
        FormatText = 0xF0284,
        Counter = 0xF0199,
        DeleteSweepOutline = 0xF0C62,
        TagOutline = 0xF04FC,
        Lan = 0xF0317,
        EyeOffOutline = 0xF06D1,
        ShieldLockOutline = 0xF0CCC,
        TextBoxSearchOutline = 0xF0EAF,
        Translate = 0xF05CA,
        ThemeLightDark = 0xF050E,
        WhiteBalanceSunny = 0xF05A8,
        BrightnessAuto = 0xF00E1,
        WeatherNight = 0xF0594,
        PaletteOutline = 0xF0E0C,
        Power = 0xF0425,
        Tray = 0xF1294,
        HandWaveOutline = 0xF1822,
        MessageAlertOutline = 0xF0A04,
        Web = 0xF059F,
        FileExportOutline = 0xF102E,
        // The application's own glyphs, drawn from SVG.
        CopyFromDevice = 0xE900,
        ClearHistory = 0xE904,
    };
    Q_ENUM(Icon)

    explicit AppIcons(QObject* parent = nullptr);

    // The family of Material Icons, the font most icons come from.
    static QString fontFamily();
    // The glyph for a code point as named; an empty text for own glyphs and unknown code points.
    Q_INVOKABLE static QString glyph(int codePoint);
    // The font family of a code point's glyph; empty for own glyphs and unknown code points.
    Q_INVOKABLE static QString family(int codePoint);
    Q_INVOKABLE static bool isOwn(int codePoint);
    Q_INVOKABLE static bool isMirrored(int codePoint);
    Q_INVOKABLE static bool isKnown(int codePoint);
    // Every code point of the table, in table order (the kit's gallery shows them all).
    Q_INVOKABLE static QList<int> codePoints();
    // The icon's name ("MoreHoriz"); empty for an unknown code point.
    Q_INVOKABLE static QString name(int codePoint);
};

// C++ names an icon as QML does: Icon::MoreHoriz.
using Icon = AppIcons::Icon;

// Where the glyph of an icon comes from.
enum class IconFont {
    materialIcons,       // Google's Material Icons (Debian's fonts-material-design-icons-iconfont)
    materialDesignIcons, // Material Design Icons (npm's @mdi/font, embedded in the binary)
    own,                 // the application's own glyphs, drawn as SVG
};

// One icon and the glyph that shows it. `mirrored` icons turn around in right-to-left layouts.
struct IconGlyph {
    Icon icon;
    IconFont font;
    char32_t glyph;
    bool mirrored = false;

    int codePoint() const { return static_cast<int>(icon); }
};

// Every icon the window shows, each once.
std::span<const IconGlyph> iconTable();
// The table's entry for a code point; none for a code point the table does not know.
const IconGlyph* findIcon(int codePoint);

QString iconFontFamily(IconFont font);
// Registers the embedded icon font with the application's font database (once; later calls only
// answer). False when the font could not be loaded.
bool loadIconFonts();

// The resource path of an own glyph's SVG; empty for other code points.
QString ownGlyphPath(int codePoint);
// An own glyph drawn in one colour into a square image of `pixels` pixels; a null image for a code
// point that is not an own glyph.
QImage renderOwnGlyph(int codePoint, int pixels, const QColor& color);

} // namespace loomtide
