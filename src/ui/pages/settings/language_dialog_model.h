#pragma once

#include "core/model/app_locale.h"
#include "core/util/async.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace loomtide {

class AppSettingsNotifier;
class LocaleSettings;
class UiServices;

// The bundled translation file of a language ("en" for none) and the name offered when saving it.
QString translationAssetPath(std::optional<AppLocale> locale);
QString translationFileName(const QString& appName, std::optional<AppLocale> locale);

// The language dialog: "System" and the 22 languages by their own names, the stored choice
// selected; choosing one switches the interface, rebuilds the tray and closes the dialog.
class LanguageDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The settings page makes the language dialog's model")
    // "System" first, then each language in its own words (empty until its catalogue is loaded).
    Q_PROPERTY(QStringList labels READ labels NOTIFY labelsChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectedChanged)
    Q_PROPERTY(bool canEditTranslation READ canEditTranslation CONSTANT)
public:
    struct Services {
        std::function<QCoro::Task<>()> rebuildTray;
        std::function<QCoro::Task<std::optional<QString>>(QString suggestedName)> askSavePath;
    };

    LanguageDialogModel(AppSettingsNotifier& settings, LocaleSettings& locale, UiServices& ui, Services services,
                        QObject* parent = nullptr);

    QStringList labels() const;
    int selectedIndex() const;
    bool canEditTranslation() const;

    // By index: 0 follows the device, 1.. the languages in their order.
    Q_INVOKABLE void select(int index);
    Q_INVOKABLE void saveTranslationFile();
    Q_INVOKABLE void closed();

    QCoro::Task<> selectAwaited(std::optional<AppLocale> locale);
    QCoro::Task<> saveTranslationFileAwaited();

signals:
    void labelsChanged();
    void selectedChanged();
    void closeRequested();

private:
    AppSettingsNotifier& m_settings;
    LocaleSettings& m_locale;
    UiServices& m_ui;
    Services m_services;
    bool m_shown = true;
    Lifetime m_lifetime;
};

} // namespace loomtide
