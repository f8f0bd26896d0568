#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <span>

namespace loomtide {

// Where the glyph of an icon comes from.
enum class IconFont {
    materialIcons,       // Google's Material Icons (Debian's fonts-material-design-icons-iconfont)
    materialDesignIcons, // Material Design Icons (npm's @mdi/font, embedded in the binary)
    own,                 // the application's own glyphs, drawn as SVG
};

// One icon as the pages name it: the code point they give, the icon's name, and the glyph that shows
// it. `mirrored` icons turn around in right-to-left layouts.
struct IconGlyph {
    int codePoint;
    const char* name;
    IconFont font;
    char32_t glyph;
    bool mirrored = false;
};

// Every icon the window shows, by the code points the pages name them with.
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

// The table for QML ("AppIcons"); AppIcon draws one icon with it.
class AppIcons : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
public:
    explicit AppIcons(QObject* parent = nullptr);

    // The family of Material Icons, the font most icons come from.
    static QString fontFamily() { return iconFontFamily(IconFont::materialIcons); }
    // The glyph for a code point as named; an empty text for own glyphs and unknown code points.
    Q_INVOKABLE static QString glyph(int codePoint);
    // The font family of a code point's glyph; empty for own glyphs and unknown code points.
    Q_INVOKABLE static QString family(int codePoint);
    Q_INVOKABLE static bool isOwn(int codePoint);
    Q_INVOKABLE static bool isMirrored(int codePoint);
    Q_INVOKABLE static bool isKnown(int codePoint) { return findIcon(codePoint) != nullptr; }
    // Every code point of the table, in table order (the kit's gallery shows them all).
    Q_INVOKABLE static QList<int> codePoints();
    Q_INVOKABLE static QString name(int codePoint);
};

} // namespace loomtide
