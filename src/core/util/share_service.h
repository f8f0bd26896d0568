#pragma once

#include <QCoro/QCoroTask>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>

namespace loomtide {

// What to share: a text, files given by their full paths, or both; the origin is the rectangle (in
// window coordinates) of what the user pressed, for platforms that anchor their share sheet to it.
struct ShareRequest {
    std::optional<QString> text;
    std::optional<QStringList> files;
    QRectF origin;
    bool operator==(const ShareRequest&) const = default;
};

// How a share ended. Only success is acted on; the others leave things as they were.
enum class ShareStatus { success, dismissed, unavailable };

// The platform's way of handing contents to another application. Fails (throws Error) on a request
// with neither text nor files, with an empty text or an empty file list, and when the platform's
// service cannot be reached.
class ShareService {
public:
    virtual ~ShareService() = default;
    virtual QCoro::Task<ShareStatus> share(ShareRequest request) = 0;
};

// Throws Error for the malformed requests above.
void checkShareRequest(const ShareRequest& request);

} // namespace loomtide
