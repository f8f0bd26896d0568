#include "network/discovery/mdns_service.h"

namespace loomtide {

QCoro::Task<> MdnsService::advertise(int /*port*/)
{
    co_return;
}
QCoro::Task<> MdnsService::browse()
{
    co_return;
}
QCoro::Task<> MdnsService::stopAdvertising()
{
    co_return;
}
QCoro::Task<> MdnsService::stopBrowsing()
{
    co_return;
}

} // namespace loomtide
