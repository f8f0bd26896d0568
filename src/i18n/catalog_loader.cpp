/*
 * Builds a text catalogue for a locale, first awaiting its part where one is needed. English
 * counts as loaded from the start and never reaches the part loader. loadCatalog records a part
 * once it has arrived, and createCatalog, which cannot wait, relies on that record.
 */
#include "i18n/catalog_loader.h"

#include "core/util/error.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

namespace loomtide {

QCoro::Task<> BuiltInCatalogPartLoader::load(AppLocale /*locale*/)
{
    QTimer turn;
    turn.setSingleShot(true);
    turn.start(0);
    co_await turn;
}

CatalogLoader::CatalogLoader(std::unique_ptr<CatalogPartLoader> partLoader) : m_partLoader(std::move(partLoader))
{}

bool CatalogLoader::isPartLoaded(AppLocale locale) const
{
    return locale == AppLocale::en || m_loadedParts.count(locale) > 0;
}

QCoro::Task<std::unique_ptr<TextCatalog>> CatalogLoader::loadCatalog(AppLocale locale,
                                                                     std::optional<CatalogOverrides> overrides,
                                                                     std::optional<PluralRule> cardinalResolver)
{
    if (!isPartLoaded(locale)) {
        co_await m_partLoader->load(locale);
        // Reached only when load did not throw, so a failed part is asked for again by the next
        // call.
        m_loadedParts.insert(locale);
    }
    co_return constructTextCatalog(locale, std::move(cardinalResolver), std::move(overrides));
}

std::unique_ptr<TextCatalog> CatalogLoader::createCatalog(AppLocale locale) const
{
    if (!isPartLoaded(locale))
        throw Error(QStringLiteral("The texts of ") + localeTag(locale) + QStringLiteral(" are not loaded"));
    return constructTextCatalog(locale, std::nullopt, std::nullopt);
}

} // namespace loomtide
