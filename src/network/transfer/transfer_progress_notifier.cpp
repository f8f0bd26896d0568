/*
 * Keeps progress fractions by session and file, and signals each change.
 */
#include "network/transfer/transfer_progress_notifier.h"

namespace loomtide {

void TransferProgressNotifier::setProgress(const QString& sessionId, const QString& fileId, double fraction)
{
    // Creates missing entries, so a late call after removeSession brings the session back.
    m_progress[sessionId][fileId] = fraction;
    emit changed();
}

void TransferProgressNotifier::removeSession(const QString& sessionId)
{
    m_progress.remove(sessionId);
    emit changed();
}

std::optional<double> TransferProgressNotifier::progressOf(const QString& sessionId, const QString& fileId) const
{
    // constFind adds no entry, so asking about an unknown session leaves the map unchanged.
    auto session = m_progress.constFind(sessionId);
    if (session == m_progress.constEnd()) return std::nullopt;
    auto file = session->constFind(fileId);
    if (file == session->constEnd()) return std::nullopt;
    return *file;
}

} // namespace loomtide
