/*
 * Passes on the clipboard access object's change signal while started; the stored connection
 * doubles as the running flag, so a repeated start cannot deliver each change twice.
 */
#include "core/clipboard/clipboard_watcher.h"

namespace loomtide {

ClipboardWatcher::ClipboardWatcher(ClipboardAccess& access, QObject* parent) : QObject(parent), m_access(access)
{}

ClipboardWatcher::~ClipboardWatcher()
{
    stop();
}

void ClipboardWatcher::start()
{
    if (isRunning()) return;
    m_connection = connect(&m_access, &ClipboardAccess::changed, this, &ClipboardWatcher::clipboardChanged);
}

void ClipboardWatcher::stop()
{
    if (!isRunning()) return;
    disconnect(m_connection);
    m_connection = {};
}

} // namespace loomtide
