#pragma once

#include "core/util/share_service.h"

#include <QDBusConnection>
#include <functional>

namespace loomtide {

// Sharing on a Linux desktop: the desktop portal's mail composer (org.freedesktop.portal.Email,
// ComposeEmail) with the text as the body and the files as attachments, handed over as open file
// descriptors so the composer needs no access to our folders. The portal's answer 0 is success,
// 1 a cancel, anything else another end; a D-Bus error (no session bus, no portal) is a failure.
class PortalEmailShare final : public ShareService {
public:
    static const QString kService;
    static const QString kPath;
    static const QString kInterface;

    // parentWindow gives the portal's handle of the window to place the composer over ("x11:…"),
    // or an empty text.
    explicit PortalEmailShare(QDBusConnection bus = QDBusConnection::sessionBus(),
                              std::function<QString()> parentWindow = {});

    QCoro::Task<ShareStatus> share(ShareRequest request) override;

private:
    QDBusConnection m_bus;
    std::function<QString()> m_parentWindow;
};

} // namespace loomtide
