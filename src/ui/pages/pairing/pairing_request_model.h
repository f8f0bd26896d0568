#pragma once

// Hidden from moc: it predefines "linux", a name of DeviceType, and cannot read the enumeration.
#ifndef Q_MOC_RUN
#include "core/model/favorite_device.h"
#endif
#include "core/util/async.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace loomtide {

// The page a peer's pairing request shows: the candidate favourite (editable through the advanced
// options) and the one answer. Approve stores the candidate and then answers yes; Decline and every
// other way of leaving the page answer no. Only the first answer counts.
class PairingRequestModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The pairing request handler makes the page's model")
    Q_PROPERTY(QString name READ name NOTIFY candidateChanged)
    // The name as the page shows it (see peerNameForDisplay).
    Q_PROPERTY(QString shownName READ shownName NOTIFY candidateChanged)
    Q_PROPERTY(QString ip READ ip NOTIFY candidateChanged)
    Q_PROPERTY(int deviceType READ deviceType NOTIFY candidateChanged)
    Q_PROPERTY(bool answered READ answered NOTIFY answeredChanged)
public:
    struct Services {
        // Stores the favourite; fails when it could not be written.
        std::function<QCoro::Task<>(FavoriteDevice)> store;
        std::function<void(bool approve)> answer;
        // Closes the page (when it is still the top route).
        std::function<void()> close;
        std::function<void(QString)> showInfoSnackBar;
        // The paired device dialog over the candidate: the changed favourite on OK.
        std::function<QCoro::Task<std::optional<FavoriteDevice>>(FavoriteDevice)> edit;
    };

    PairingRequestModel(FavoriteDevice candidate, Services services, QObject* parent = nullptr);

    const FavoriteDevice& candidate() const { return m_candidate; }
    QString name() const;
    QString shownName() const;
    QString ip() const { return m_candidate.ip; }
    int deviceType() const { return static_cast<int>(m_candidate.deviceType); }
    bool answered() const { return m_answered; }

    Q_INVOKABLE void approve();
    Q_INVOKABLE void decline();
    Q_INVOKABLE void openAdvanced();
    QCoro::Task<> runApprove();
    QCoro::Task<> runAdvanced();
    // The page's route has closed, however: without an answer yet that is a decline.
    void pageClosed();
    // True when the request page is compact at that height.
    Q_INVOKABLE bool compactAt(double availableHeight) const;

signals:
    void candidateChanged();
    void answeredChanged();

private:
    void answer(bool approve);

    FavoriteDevice m_candidate;
    Services m_services;
    bool m_answered = false;
    bool m_shown = true;
    bool m_storing = false;
    Lifetime m_lifetime;
};

} // namespace loomtide
