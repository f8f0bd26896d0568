#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace loomtide {

// The icons the window draws, by the code points the pages name them with, as glyphs of the icon
// font the project installs ("AppIcons" in QML; AppIcon draws one).
class AppIcons : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
public:
    using QObject::QObject;

    // Google's Material Icons (Debian's fonts-material-design-icons-iconfont).
    static QString fontFamily() { return QStringLiteral("Material Icons"); }
    // The glyph for a code point as named; an empty text for one the table does not know.
    Q_INVOKABLE static QString glyph(int codePoint);
};

} // namespace loomtide
