#include "i18n/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace loomtide {

std::optional<QString> qtTranslationName(AppLocale locale)
{
    switch (locale) {
    case AppLocale::en:
        return std::nullopt;
    // Qt names its Chinese files by country; the Portuguese catalogue is Brazilian.
    case AppLocale::zhHans:
        return QStringLiteral("zh_CN");
    case AppLocale::zhHant:
        return QStringLiteral("zh_TW");
    case AppLocale::pt:
        return QStringLiteral("pt_BR");
    default:
        return languageCode(locale);
    }
}

bool applyQtTranslation(AppLocale locale)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    // One translator for the whole process, owned by the application object.
    static QPointer<QTranslator> translator;
    if (!translator) translator = new QTranslator(app);
    QCoreApplication::removeTranslator(translator);

    const std::optional<QString> name = qtTranslationName(locale);
    if (!name) return false;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // "qt_xx" gathers the modules' files (or is a whole older catalogue, as for Swedish); "qtbase_xx"
    // alone still gives the dialogs' texts when a module it names is missing.
    const bool loaded = translator->load(QStringLiteral("qt_") + *name, folder) ||
                        translator->load(QStringLiteral("qtbase_") + *name, folder);
    return loaded && QCoreApplication::installTranslator(translator);
}

} // namespace loomtide
