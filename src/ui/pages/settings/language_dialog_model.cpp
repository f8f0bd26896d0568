/*
 * Supplies the language dialog with its names and selected row, switches the language and saves a
 * bundled translation file. Rows follow kAllAppLocales shifted by one for "System", and labels,
 * selectedIndex and select must agree on that. The two actions run as detached coroutines that may
 * outlast the model, so each holds a lifetime reference. m_shown, cleared by closed(), keeps them
 * from asking for a close or showing an error once the dialog is gone.
 */
#include "language_dialog_model.h"

#include "core/store/app_settings_notifier.h"
#include "core/util/atomic_file.h"
#include "core/util/error.h"
#include "core/util/platform.h"
#include "core/util/ui_services.h"
#include "i18n/locale_settings.h"
#include "i18n/text_catalog.h"

#include <QFile>

namespace loomtide {

// The ":/" prefix names a Qt resource, so the file comes from the resource system and not from a
// folder on disk.
QString translationAssetPath(std::optional<AppLocale> locale)
{
    return QStringLiteral(":/assets/i18n/") + localeTag(locale.value_or(AppLocale::en)) + QStringLiteral(".json");
}

QString translationFileName(const QString& appName, std::optional<AppLocale> locale)
{
    return appName + QStringLiteral(" (") + localeTag(locale.value_or(AppLocale::en)) + QStringLiteral(").json");
}

LanguageDialogModel::LanguageDialogModel(AppSettingsNotifier& settings, LocaleSettings& locale, UiServices& ui,
                                         Services services, QObject* parent)
    : QObject(parent), m_settings(settings), m_locale(locale), m_ui(ui), m_services(std::move(services))
{
    connect(&m_settings, &StateNotifierBase::changed, this, &LanguageDialogModel::selectedChanged);
    connect(&m_locale, &LocaleSettings::catalogChanged, this, &LanguageDialogModel::labelsChanged);
    // Every language names itself in its own catalogue: load them all, then show the names.
    startDetached(
        [](LanguageDialogModel* self, LifetimeRef alive) -> QCoro::Task<> {
            // self and alive are parameters rather than captures: parameters are copied into the
            // coroutine frame, while captures would vanish with the temporary lambda at the first
            // wait.
            co_await self->m_locale.ensureAllLoaded();
            if (alive) emit self->labelsChanged();
        }(this, m_lifetime.ref()),
        QStringLiteral("Loading the catalogues"));
}

// A catalogue that is not loaded yet gives an empty name instead of being skipped, so the row
// numbers stay in step with select().
QStringList LanguageDialogModel::labels() const
{
    QStringList out{catalog().settings()->languageOptions()->system()};
    for (AppLocale locale : kAllAppLocales) {
        const TextCatalog* own = m_locale.loadedCatalog(locale);
        out << (own ? own->languageName() : QString());
    }
    return out;
}

// The first listed language is row 1 and the fifth row 5. No stored choice, or one that is not in
// the list, selects row 0.
int LanguageDialogModel::selectedIndex() const
{
    const std::optional<AppLocale> chosen = m_settings.state().locale;
    if (!chosen) return 0;
    const auto it = std::find(kAllAppLocales.begin(), kAllAppLocales.end(), *chosen);
    return it == kAllAppLocales.end() ? 0 : 1 + static_cast<int>(it - kAllAppLocales.begin());
}

bool LanguageDialogModel::canEditTranslation() const
{
    return isDesktop();
}

// There is one row more than there are languages, so an index equal to the size is valid. With 22
// languages, row 22 is element 21 and row 23 is ignored.
void LanguageDialogModel::select(int index)
{
    if (index < 0 || index > static_cast<int>(kAllAppLocales.size())) return;
    const std::optional<AppLocale> locale =
        index == 0 ? std::nullopt : std::optional<AppLocale>(kAllAppLocales[static_cast<std::size_t>(index - 1)]);
    startDetached(selectAwaited(locale), QStringLiteral("Language change"));
}

// The locale settings and the tray callback are taken into locals before the first wait, so a
// change once begun runs to its end even if the dialog's model is destroyed. The choice is stored
// first, then applied, and the tray follows last because its labels depend on the new language.
QCoro::Task<> LanguageDialogModel::selectAwaited(std::optional<AppLocale> locale)
{
    const LifetimeRef alive = m_lifetime.ref();
    LocaleSettings& localeSettings = m_locale;
    std::function<QCoro::Task<>()> rebuildTray = m_services.rebuildTray;
    co_await m_settings.setLocale(locale);
    if (locale) {
        const AppLocale applied = co_await localeSettings.setLocale(*locale);
        Q_UNUSED(applied);
    } else {
        co_await localeSettings.followDeviceLocale();
    }
    // The tray's labels follow the language; a tray that cannot be rebuilt keeps the old ones.
    if (rebuildTray) {
        try {
            co_await rebuildTray();
        } catch (...) {
        }
    }
    if (alive && m_shown) emit closeRequested();
}

void LanguageDialogModel::saveTranslationFile()
{
    startDetached(saveTranslationFileAwaited(), QStringLiteral("Translation file save"));
}

// Saves the file of the stored language, or the English one when none is stored. The bytes are
// read before the path is asked for, so a language change during the question does not alter what
// is written. An unreadable asset or an absent askSavePath ends it silently.
QCoro::Task<> LanguageDialogModel::saveTranslationFileAwaited()
{
    const LifetimeRef alive = m_lifetime.ref();
    const std::optional<AppLocale> language = m_settings.state().locale;
    QFile asset(translationAssetPath(language));
    if (!asset.open(QIODevice::ReadOnly)) co_return;
    const QByteArray bytes = asset.readAll();
    if (!m_services.askSavePath) co_return;
    const std::optional<QString> path =
        co_await m_services.askSavePath(translationFileName(catalog().appName(), language));
    if (!alive || !path || path->isEmpty()) co_return;
    AtomicWriteOptions options;
    // Straight onto the chosen file where a temporary beside it cannot be made (a folder we may
    // write a file into but not create one in).
    options.directWriteFallback = true;
    try {
        writeFileAtomically(*path, bytes, options);
    } catch (const Error& error) {
        // Nothing is awaited after the alive test above, so the members can still be used here.
        if (m_shown) m_ui.showErrorSnackBar(error.message());
    }
}

// A language change under way still completes; only its close request is withheld.
void LanguageDialogModel::closed()
{
    m_shown = false;
}

} // namespace loomtide
