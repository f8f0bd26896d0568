#pragma once

#include "core/util/state_notifier.h"

#include <QHash>
#include <QString>

namespace loomtide {

// Progress of every transfer, per session and file, as a fraction from 0 to 1. Both directions
// share it: senders key it by their send session id, the receiver by its receive session id.
// Every change tells the listeners, even when the value is the same.
class TransferProgressNotifier : public StateNotifierBase {
    Q_OBJECT
public:
    using StateNotifierBase::StateNotifierBase;

    using SessionProgress = QHash<QString, double>;

    void setProgress(const QString& sessionId, const QString& fileId, double fraction);
    void removeSession(const QString& sessionId);

    const QHash<QString, SessionProgress>& progress() const { return m_progress; }
    std::optional<double> progressOf(const QString& sessionId, const QString& fileId) const;

private:
    QHash<QString, SessionProgress> m_progress;
};

} // namespace loomtide
