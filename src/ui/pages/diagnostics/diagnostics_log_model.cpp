#include "ui/pages/diagnostics/diagnostics_log_model.h"

#include "core/util/network_log_notifier.h"
#include "ui/pages/diagnostics/diagnostics_page_model.h"

#include <algorithm>

namespace loomtide {

namespace {

// Characters that would break the line, run it together with the next, or reorder it: the C0 and
// C1 controls, DEL, the line and paragraph separators and the bidirectional marks, embeddings,
// overrides and isolates.
bool shownEscaped(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QString escapeOf(char16_t c)
{
    switch (c) {
    case u'\n':
        return QStringLiteral("\\n");
    case u'\r':
        return QStringLiteral("\\r");
    case u'\t':
        return QStringLiteral("\\t");
    default:
        return QStringLiteral("\\u") + QString::number(c, 16).toUpper().rightJustified(4, u'0');
    }
}

} // namespace

QString logShownText(const QString& line)
{
    constexpr qsizetype kLimit = DiagnosticsLogModel::kShownLength;
    QString out;
    out.reserve(std::min(line.size(), kLimit) + 1);
    const qsizetype size = line.size();
    for (qsizetype i = 0; i < size;) {
        const char16_t c = line.at(i).unicode();
        // A surrogate pair stays whole; an escape is never cut in two.
        const qsizetype length = (QChar::isHighSurrogate(c) && i + 1 < size && line.at(i + 1).isLowSurrogate()) ? 2 : 1;
        const QString escape = shownEscaped(c) ? escapeOf(c) : QString();
        const QStringView piece = escape.isEmpty() ? QStringView(line).mid(i, length) : QStringView(escape);
        if (out.size() + piece.size() >= kLimit) {
            // The whole rest fits only when this is the last piece; otherwise "…" takes the last place.
            if (i + length == size && out.size() + piece.size() <= kLimit)
                out += piece;
            else
                out += u'\u2026';
            return out;
        }
        out += piece;
        i += length;
    }
    return out;
}

DiagnosticsLogModel::DiagnosticsLogModel(const NetworkLogNotifier& log, QObject* parent)
    : QAbstractListModel(parent), m_log(log), m_rows(log.state()),
      m_shown(std::min(m_rows.size(), static_cast<size_t>(kRevealBatch)))
{
    connect(&m_log, &StateNotifierBase::changed, this, &DiagnosticsLogModel::follow);
    m_reveal.setSingleShot(true);
    m_reveal.setInterval(0);
    connect(&m_reveal, &QTimer::timeout, this, &DiagnosticsLogModel::revealMore);
    if (m_shown < m_rows.size()) m_reveal.start();
}

int DiagnosticsLogModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_shown);
}

QVariant DiagnosticsLogModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const LogEntry& entry = m_rows[static_cast<size_t>(index.row())];
    switch (role) {
    case PrefixRole:
        return QString(u'[' + logTimeText(entry.timestamp) + QStringLiteral("] "));
    case LineRole:
    case Qt::DisplayRole:
        return logShownText(entry.log);
    default:
        return {};
    }
}

QHash<int, QByteArray> DiagnosticsLogModel::roleNames() const
{
    return {{PrefixRole, QByteArrayLiteral("prefix")}, {LineRole, QByteArrayLiteral("line")}};
}

void DiagnosticsLogModel::follow()
{
    // The log only appends and drops its oldest lines (or is cleared or replaced): find how many of
    // the rows it dropped, the rest must begin the new list; what follows them was added.
    const std::vector<LogEntry>& next = m_log.state();
    size_t dropped = m_rows.size();
    for (size_t d = 0; d < m_rows.size(); ++d) {
        const size_t kept = m_rows.size() - d;
        if (kept > next.size() || !(m_rows[d] == next.front())) continue;
        if (std::equal(m_rows.begin() + static_cast<std::ptrdiff_t>(d), m_rows.end(), next.begin())) {
            dropped = d;
            break;
        }
    }
    // Dropped lines not shown yet go without a row; added lines wait behind those still to be shown.
    const size_t droppedShown = std::min(dropped, m_shown);
    if (droppedShown > 0) beginRemoveRows({}, 0, static_cast<int>(droppedShown) - 1);
    m_rows.erase(m_rows.begin(), m_rows.begin() + static_cast<std::ptrdiff_t>(dropped));
    m_shown -= droppedShown;
    if (droppedShown > 0) endRemoveRows();
    if (next.size() > m_rows.size()) {
        const bool revealing = m_shown < m_rows.size();
        const size_t first = m_rows.size();
        if (!revealing) beginInsertRows({}, static_cast<int>(first), static_cast<int>(next.size()) - 1);
        m_rows.insert(m_rows.end(), next.begin() + static_cast<std::ptrdiff_t>(first), next.end());
        if (!revealing) {
            m_shown = m_rows.size();
            endInsertRows();
        }
    }
    if (m_shown == m_rows.size()) m_reveal.stop();
}

void DiagnosticsLogModel::revealMore()
{
    const size_t count = std::min(m_rows.size() - m_shown, static_cast<size_t>(kRevealBatch));
    if (count == 0) return;
    beginInsertRows({}, static_cast<int>(m_shown), static_cast<int>(m_shown + count) - 1);
    m_shown += count;
    endInsertRows();
    if (m_shown < m_rows.size()) m_reveal.start();
}

} // namespace loomtide
