/*
 * Keeps one process-wide flag raised while an awaited action runs; a guard object in the coroutine
 * lowers it again, also when the action throws.
 */
#include "core/clipboard/image_picking.h"

namespace loomtide {

namespace {

bool g_picking = false;

struct PickingFlag {
    PickingFlag() { g_picking = true; }
    ~PickingFlag() { g_picking = false; }
    PickingFlag(const PickingFlag&) = delete;
    PickingFlag& operator=(const PickingFlag&) = delete;
};

} // namespace

bool isPickingImage()
{
    return g_picking;
}

QCoro::Task<> runWhilePicking(std::function<QCoro::Task<>()> action)
{
    PickingFlag flag;
    co_await action();
}

} // namespace loomtide
