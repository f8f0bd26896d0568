#include "ui/theme/app_theme.h"

#include <QJSEngine>

namespace loomtide {

AppTheme& AppTheme::instance()
{
    static AppTheme* theme = new AppTheme();
    return *theme;
}

AppTheme* AppTheme::create(QQmlEngine*, QJSEngine*)
{
    AppTheme* theme = &instance();
    QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
    return theme;
}

void AppTheme::setBrightness(ThemeBrightness brightness)
{
    const bool dark = brightness == ThemeBrightness::dark;
    if (dark == m_dark) return;
    m_dark = dark;
    emit brightnessChanged();
}

QFont AppTheme::font(int pixelSize, QFont::Weight weight)
{
    QFont f;
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

} // namespace loomtide
