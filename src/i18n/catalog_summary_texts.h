#pragma once

#include "core/model/clipboard_summary_texts.h"
#include "i18n/text_catalog.h"

#include <functional>

namespace loomtide {

// The clipboard summary texts of the home section, read from the catalogue current at each call.
class CatalogSummaryTexts final : public ClipboardSummaryTexts {
public:
    // Reads the process-wide current catalogue.
    CatalogSummaryTexts();
    // Reads whatever catalogue the function gives at the moment of each call.
    explicit CatalogSummaryTexts(std::function<TextCatalog&()> currentCatalog);

    QString textSize(const QString& size) const override;
    QString imageSize(const QString& size) const override;
    QString fileCount(int count, const QString& size) const override;
    QString empty() const override;

private:
    std::function<TextCatalog&()> m_currentCatalog;
};

} // namespace loomtide
