#pragma once

#include <QSize>
#include <optional>
#include <vector>

namespace loomtide {

// One display as the shell sees it, in logical pixels.
struct DisplayInfo {
    QSize size;
    // The work area (without panels and docks); none when the display reports none.
    std::optional<QSize> visibleSize;
    bool operator==(const DisplayInfo&) const = default;
};

// The displays of this desktop; injectable so tests can describe any arrangement.
class ScreenService {
public:
    virtual ~ScreenService() = default;
    // Throws Error when there is no display at all.
    virtual DisplayInfo primaryDisplay() = 0;
    // In the order the platform lists them; may be empty (the caller treats that as a failure).
    virtual std::vector<DisplayInfo> displays() = 0;
};

// The screens of the running QGuiApplication.
class QtScreenService final : public ScreenService {
public:
    DisplayInfo primaryDisplay() override;
    std::vector<DisplayInfo> displays() override;
};

} // namespace loomtide
