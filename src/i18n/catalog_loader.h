#pragma once

#include "i18n/text_catalog.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <set>

namespace loomtide {

// Brings in the separately packaged texts of one language. A failure is thrown and reaches the
// caller unchanged.
class CatalogPartLoader {
public:
    virtual ~CatalogPartLoader() = default;
    virtual QCoro::Task<> load(AppLocale locale) = 0;
};

// The parts are compiled in; loading one registers it on a later turn of the event loop, so
// loading is asynchronous as for any other kind of part.
class BuiltInCatalogPartLoader final : public CatalogPartLoader {
public:
    QCoro::Task<> load(AppLocale locale) override;
};

// Builds catalogues, English at once and the other languages after their part is loaded.
class CatalogLoader {
public:
    explicit CatalogLoader(std::unique_ptr<CatalogPartLoader> partLoader);

    // Loads the part when needed (each part once), then builds a new catalogue.
    QCoro::Task<std::unique_ptr<TextCatalog>> loadCatalog(AppLocale locale,
                                                          std::optional<CatalogOverrides> overrides = std::nullopt,
                                                          std::optional<PluralRule> cardinalResolver = std::nullopt);
    // Builds the catalogue of a language whose part is loaded already; throws otherwise.
    std::unique_ptr<TextCatalog> createCatalog(AppLocale locale) const;
    bool isPartLoaded(AppLocale locale) const;

private:
    std::unique_ptr<CatalogPartLoader> m_partLoader;
    std::set<AppLocale> m_loadedParts;
};

} // namespace loomtide
