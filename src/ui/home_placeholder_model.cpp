#include "ui/home_placeholder_model.h"

namespace loomtide {

HomePlaceholderModel::HomePlaceholderModel(std::function<Snapshot()> read, QObject* parent)
    : QObject(parent), m_read(std::move(read))
{
    refresh();
}

QString HomePlaceholderModel::serverText() const
{
    return m_snapshot.serverRunning ? QStringLiteral("HTTPS %1").arg(m_snapshot.port) : QStringLiteral("—");
}

void HomePlaceholderModel::refresh()
{
    m_snapshot = m_read();
    emit changed();
}

}  // namespace loomtide
