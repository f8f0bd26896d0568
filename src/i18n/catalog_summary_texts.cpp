/*
 * Answers the summary texts from the home section of whatever catalogue m_currentCatalog returns,
 * asking it anew in each method and keeping no reference.
 */
#include "i18n/catalog_summary_texts.h"

#include "i18n/locale_settings.h"

namespace loomtide {

// The spelled-out return type keeps the lambda returning a reference; a deduced one would be a
// TextCatalog by value.
CatalogSummaryTexts::CatalogSummaryTexts() : m_currentCatalog([]() -> TextCatalog& { return catalog(); })
{}

CatalogSummaryTexts::CatalogSummaryTexts(std::function<TextCatalog&()> currentCatalog)
    : m_currentCatalog(std::move(currentCatalog))
{}

QString CatalogSummaryTexts::textSize(const QString& size) const
{
    return m_currentCatalog().home()->textSize(size);
}

QString CatalogSummaryTexts::imageSize(const QString& size) const
{
    return m_currentCatalog().home()->imageSize(size);
}

QString CatalogSummaryTexts::fileCount(int count, const QString& size) const
{
    return m_currentCatalog().home()->fileCount(count, size);
}

QString CatalogSummaryTexts::empty() const
{
    return m_currentCatalog().home()->empty();
}

} // namespace loomtide
