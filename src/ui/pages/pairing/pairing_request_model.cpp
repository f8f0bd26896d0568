/*
 * Takes a pairing request from being shown to its single answer. Approving, declining and closing
 * the page all end in answer, which lets only the first through; approving awaits the store before
 * that. The coroutines take a lifetime reference before they wait and check it on resuming, before
 * they touch a member.
 */
#include "ui/pages/pairing/pairing_request_model.h"

#include "core/util/log.h"
#include "core/util/peer_name.h"
#include "i18n/locale_settings.h"
#include "ui/pages/pairing/pairing_rules.h"

namespace loomtide {

namespace {
const Logger& log()
{
    // Built on first use, not during static initialisation.
    static const Logger logger = Logger::get(QStringLiteral("PairingRequestPage"));
    return logger;
}
} // namespace

PairingRequestModel::PairingRequestModel(FavoriteDevice candidate, Services services, QObject* parent)
    : QObject(parent), m_candidate(std::move(candidate)), m_services(std::move(services))
{}

QString PairingRequestModel::name() const
{
    return favoriteDisplayName(m_candidate);
}

QString PairingRequestModel::shownName() const
{
    return peerNameForDisplay(name());
}

bool PairingRequestModel::compactAt(double availableHeight) const
{
    return pairingRequestCompact(availableHeight);
}

void PairingRequestModel::answer(bool approve)
{
    if (m_answered) return;
    // Set before the callback, so that a call back into this method, say from the page closing,
    // cannot answer twice.
    m_answered = true;
    if (m_services.answer) m_services.answer(approve);
    emit answeredChanged();
}

void PairingRequestModel::approve()
{
    startDetached(runApprove(), QStringLiteral("approve pairing"));
}

QCoro::Task<> PairingRequestModel::runApprove()
{
    // m_storing stops a second approve while the first still waits for the store, when m_answered
    // is not yet set.
    if (m_answered || m_storing || !m_shown) co_return;
    m_storing = true;
    const LifetimeRef alive = m_lifetime.ref();
    const FavoriteDevice candidate = m_candidate;
    bool stored = false;
    try {
        if (m_services.store) co_await m_services.store(candidate);
        stored = true;
    } catch (const std::exception& e) {
        log().warning(QStringLiteral("The paired device could not be stored: %1").arg(QString::fromUtf8(e.what())));
    }
    if (!alive) co_return;
    m_storing = false;
    // Nothing stored, no answer: the page stays, and leaving it declines.
    if (!stored) co_return;
    answer(true);
    // Checked again because the answer callback or its signal may have closed the page.
    if (!m_shown) co_return;
    if (m_services.close) m_services.close();
    if (m_services.showInfoSnackBar) m_services.showInfoSnackBar(catalog().notifications()->pairedWith(shownName()));
}

void PairingRequestModel::decline()
{
    answer(false);
    // The page closes even when an earlier answer already stands.
    if (m_shown && m_services.close) m_services.close();
}

void PairingRequestModel::openAdvanced()
{
    startDetached(runAdvanced(), QStringLiteral("pairing advanced options"));
}

QCoro::Task<> PairingRequestModel::runAdvanced()
{
    if (!m_services.edit || !m_shown) co_return;
    const LifetimeRef alive = m_lifetime.ref();
    const FavoriteDevice shown = m_candidate;
    const std::optional<FavoriteDevice> edited = co_await m_services.edit(shown);
    // The page may have closed while the dialog was open, and a cancelled dialog gives nothing;
    // either way the candidate stays as it was.
    if (!alive || !edited || !m_shown) co_return;
    m_candidate = *edited;
    emit candidateChanged();
}

void PairingRequestModel::pageClosed()
{
    // Cleared first, so code reached through the answer already sees the page as gone and does not
    // close it again.
    m_shown = false;
    answer(false);
}

} // namespace loomtide
