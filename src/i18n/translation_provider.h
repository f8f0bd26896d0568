#pragma once

#include "i18n/locale_settings.h"

#include <QObject>
#include <QPointer>

class QQmlEngine;

namespace loomtide {

// What QML binds to as "I18n": the current catalogue (I18n.catalog.home.copy,
// I18n.catalog.errors.offline(name)), its locale tag and the layout direction. catalogChanged fires
// whenever the current catalogue is another object, so every bound text follows at once.
// Also sets the default QLocale (dates), the application's layout direction and the language of
// Qt's own texts.
class TranslationProvider : public QObject {
    Q_OBJECT
    Q_PROPERTY(loomtide::TextCatalog* catalog READ catalog NOTIFY catalogChanged)
    Q_PROPERTY(QString localeTag READ currentLocaleTag NOTIFY catalogChanged)
    Q_PROPERTY(Qt::LayoutDirection layoutDirection READ layoutDirection NOTIFY catalogChanged)

public:
    explicit TranslationProvider(LocaleSettings& settings = LocaleSettings::instance(), QObject* parent = nullptr);

    TextCatalog* catalog() const;
    // The locale of the catalogue in use (English while the chosen one is still loading).
    AppLocale locale() const;
    QString currentLocaleTag() const;
    Qt::LayoutDirection layoutDirection() const;

    // Makes this provider "I18n" in the engine's root context and the provider for its objects.
    void install(QQmlEngine& engine);
    // The provider installed on the engine of a QML object; throws when there is none.
    static TranslationProvider& of(const QObject* object);

signals:
    void catalogChanged();

private:
    void applyLocale();

    LocaleSettings& m_settings;
};

// The catalogue of the provider above a QML object; throws when there is none.
TextCatalog& catalogOf(const QObject* object);

} // namespace loomtide
