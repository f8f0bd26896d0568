/*
 * Holds one snapshot from the read callback and derives the page's values from it; refresh
 * replaces it whole before signalling.
 */
#include "ui/pages/home/home_page_model.h"

namespace loomtide {

HomePageModel::HomePageModel(std::function<Snapshot()> read, QObject* parent) : QObject(parent), m_read(std::move(read))
{
    // Calls read at once, so whatever it uses must exist by now.
    refresh();
}

QString HomePageModel::fingerprintGroups() const
{
    QString grouped;
    const QString& fingerprint = m_snapshot.fingerprint;
    // mid stops at the end of the text, so ten characters give groups of 4, 4 and 2.
    for (qsizetype i = 0; i < fingerprint.size(); i += 4) {
        if (i > 0) grouped += QLatin1Char(' ');
        grouped += fingerprint.mid(i, 4);
    }
    return grouped;
}

void HomePageModel::setInitialised()
{
    if (m_initialised) return;
    m_initialised = true;
    emit changed();
}

void HomePageModel::refresh()
{
    m_snapshot = m_read();
    emit changed();
}

} // namespace loomtide
