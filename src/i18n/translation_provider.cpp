/*
 * Links the language settings to QML and to process-wide Qt state. A catalogChanged from the
 * settings runs applyLocale and is then passed on to the bindings; install registers the provider
 * with an engine, and of() finds it again from an object of that engine. Locale, tag and direction
 * are derived from the catalogue in use, so they fit the texts shown.
 */
#include "i18n/translation_provider.h"

#include "core/util/error.h"
#include "i18n/qt_translations.h"

#include <QGuiApplication>
#include <QLocale>
#include <QQmlContext>
#include <QQmlEngine>

namespace loomtide {

namespace {
const char* const kProviderProperty = "loomtideTranslationProvider";
}

TranslationProvider::TranslationProvider(LocaleSettings& settings, QObject* parent)
    : QObject(parent), m_settings(settings)
{
    connect(&m_settings, &LocaleSettings::catalogChanged, this, [this] {
        // Comes before the signal, so bindings that re-evaluate find the new default QLocale and
        // layout direction.
        applyLocale();
        emit catalogChanged();
    });
    // The signal reports only later changes, so the starting locale is applied here.
    applyLocale();
}

TextCatalog* TranslationProvider::catalog() const
{
    return &m_settings.catalog();
}

AppLocale TranslationProvider::locale() const
{
    return m_settings.catalog().meta().locale;
}

QString TranslationProvider::currentLocaleTag() const
{
    return localeTag(locale());
}

Qt::LayoutDirection TranslationProvider::layoutDirection() const
{
    return locale() == AppLocale::ar ? Qt::RightToLeft : Qt::LeftToRight;
}

void TranslationProvider::applyLocale()
{
    QLocale::setDefault(QLocale(currentLocaleTag()));
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setLayoutDirection(layoutDirection());
    applyQtTranslation(locale());
}

void TranslationProvider::install(QQmlEngine& engine)
{
    // Stored as QObject*, the type of() reads back; the engine does not take ownership.
    engine.setProperty(kProviderProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    engine.rootContext()->setContextProperty(QStringLiteral("I18n"), this);
}

TranslationProvider& TranslationProvider::of(const QObject* object)
{
    // An object without an engine ends in the same error as an engine without a provider.
    const QQmlEngine* engine = object ? qmlEngine(object) : nullptr;
    auto* provider =
        engine ? qobject_cast<TranslationProvider*>(engine->property(kProviderProperty).value<QObject*>()) : nullptr;
    if (!provider) throw Error(QStringLiteral("Please wrap your app with \"TranslationProvider\"."));
    return *provider;
}

TextCatalog& catalogOf(const QObject* object)
{
    return *TranslationProvider::of(object).catalog();
}

} // namespace loomtide
