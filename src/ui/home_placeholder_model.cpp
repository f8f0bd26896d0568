/*
 * Serves its getters from one stored snapshot, which the supplied function fills at construction
 * and on each refresh().
 */
#include "ui/home_placeholder_model.h"

namespace loomtide {

HomePlaceholderModel::HomePlaceholderModel(std::function<Snapshot()> read, QObject* parent)
    : QObject(parent), m_read(std::move(read))
{
    refresh();
}

QString HomePlaceholderModel::serverText() const
{
    // A running server shows its port even before setInitialised(); a stopped one shows an empty
    // text until then.
    if (m_snapshot.serverRunning) return QStringLiteral("HTTPS %1").arg(m_snapshot.port);
    return m_initialised ? QStringLiteral("—") : QString();
}

void HomePlaceholderModel::setInitialised()
{
    m_initialised = true;
    emit changed();
}

void HomePlaceholderModel::refresh()
{
    m_snapshot = m_read();
    emit changed();
}

}  // namespace loomtide
