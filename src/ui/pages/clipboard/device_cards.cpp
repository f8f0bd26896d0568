/*
 * Forwards to the free shortIpText, qualified because the member hides it.
 */
#include "ui/pages/clipboard/device_cards.h"

#include "ui/pages/clipboard/clipboard_tab_devices.h"

namespace loomtide {

QString DeviceCards::shortIpText(const QString& ip)
{
    return loomtide::shortIpText(ip);
}

} // namespace loomtide
