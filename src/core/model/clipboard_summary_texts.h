#pragma once

#include <QString>

namespace loomtide {

// The four summary texts of the home section that ClipboardState::describe needs, in the current
// language; core declares them, the catalogue runtime supplies them.
class ClipboardSummaryTexts {
public:
    virtual ~ClipboardSummaryTexts() = default;
    // "Text • {size}"
    virtual QString textSize(const QString& size) const = 0;
    // "Image • {size}"
    virtual QString imageSize(const QString& size) const = 0;
    // "{count} file • {size}" / "{count} files • {size}"
    virtual QString fileCount(int count, const QString& size) const = 0;
    // "Empty"
    virtual QString empty() const = 0;
};

} // namespace loomtide
