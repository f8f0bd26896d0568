/*
 * Answers both clipboard messages through catalog() and keeps no text, so a language switch shows
 * at the next call.
 */
#include "i18n/catalog_message_texts.h"

#include "i18n/locale_settings.h"

namespace loomtide {

QString CatalogMessageTexts::copiedToClipboard() const
{
    return catalog().notifications()->copied();
}

QString CatalogMessageTexts::clipboardCleared() const
{
    return catalog().notifications()->clipboardCleared();
}

} // namespace loomtide
