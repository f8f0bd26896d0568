/*
 * Holds the rows of the history list and tells the views which of them leave, arrive or change, so
 * that a view can keep its place. Insertions and removals sit between the matching begin and end
 * calls, and a row replaced in place is announced with dataChanged. The info line is not stored
 * but written on request, and the selection is a set of ids, so it stays with its entries when
 * rows move.
 */
#include "ui/pages/history/history_rows_model.h"

#include "ui/pages/history/history_entry_text.h"

#include <algorithm>

namespace loomtide {

int HistoryRowsModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is one of the rows, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant HistoryRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const HistoryRow& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case IdRole:
        return row.id;
    case PreviewRole:
        return row.preview;
    case HasImageRole:
        return row.hasImage;
    case ImageUrlRole:
        return row.imageUrl;
    case SubtitleRole:
        return subtitle(index.row());
    case SelectedRole:
        return m_selected.contains(row.id);
    default:
        return {};
    }
}

QHash<int, QByteArray> HistoryRowsModel::roleNames() const
{
    return {{IdRole, "entryId"},        {PreviewRole, "preview"},   {HasImageRole, "hasImage"},
            {ImageUrlRole, "imageUrl"}, {SubtitleRole, "subtitle"}, {SelectedRole, "selected"}};
}

QString HistoryRowsModel::subtitle(int row) const
{
    if (row < 0 || row >= rowCount()) return QString();
    const HistoryRow& r = m_rows[static_cast<std::size_t>(row)];
    return historyEntrySubtitle(m_dates, r.pasted, r.timestamp, r.name, r.language, m_zone);
}

void HistoryRowsModel::setZone(const QTimeZone& zone)
{
    if (zone == m_zone) return;
    m_zone = zone;
    // Only the info line depends on the zone, so views need not ask for the other roles again.
    if (!m_rows.empty()) emit dataChanged(index(0), index(rowCount() - 1), {SubtitleRole});
}

void HistoryRowsModel::prepend(std::optional<HistoryRow> row, int droppedAtEnd, const QTimeZone& zone)
{
    setZone(zone);
    // Limited to the rows there are: with 3 rows and 5 dropped, rows 0 to 2 go and the range never
    // starts below 0.
    const int leaving = std::min(droppedAtEnd, rowCount());
    if (leaving > 0) {
        // The end is cut before the new row comes in, so the count refers to the rows held before
        // this call.
        beginRemoveRows({}, rowCount() - leaving, rowCount() - 1);
        m_rows.resize(m_rows.size() - static_cast<std::size_t>(leaving));
        endRemoveRows();
    }
    if (!row) return;
    beginInsertRows({}, 0, 0);
    m_rows.insert(m_rows.begin(), std::move(*row));
    endInsertRows();
}

void HistoryRowsModel::setRows(std::vector<HistoryRow> rows, const QTimeZone& zone)
{
    setZone(zone);
    QSet<QString> newIds;
    newIds.reserve(static_cast<qsizetype>(rows.size()));
    for (const HistoryRow& r : rows)
        newIds.insert(r.id);
    auto inNew = [&](const QString& id) { return newIds.contains(id); };
    // Rows that left, from the back so positions stay valid.
    for (int i = rowCount() - 1; i >= 0; --i) {
        if (inNew(m_rows[static_cast<std::size_t>(i)].id)) continue;
        // Neighbouring rows that left go in one removal. With A B C D of which A and D stay, i
        // stops at 2, first moves down to 1, rows 1 to 2 go together and the loop continues at row
        // 0.
        int first = i;
        while (first > 0 && !inNew(m_rows[static_cast<std::size_t>(first - 1)].id))
            --first;
        beginRemoveRows({}, first, i);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + i + 1);
        endRemoveRows();
        i = first;
    }
    // Rows that arrived, at their places; the rows kept are in the same order in both lists.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The rows before i already match the new list. With A D held and N A D wanted, N is
        // inserted at 0, then A and D match at 1 and 2.
        if (i < m_rows.size() && m_rows[i].id == rows[i].id) {
            // A kept row with equal content sends no signal; a changed one is announced without a
            // role list, which stands for all roles.
            if (!(m_rows[i] == rows[i])) {
                m_rows[i] = rows[i];
                const QModelIndex at = index(static_cast<int>(i));
                emit dataChanged(at, at);
            }
            continue;
        }
        const int at = static_cast<int>(i);
        beginInsertRows({}, at, at);
        m_rows.insert(m_rows.begin() + at, rows[i]);
        endInsertRows();
    }
    // Anything left over (should an order ever differ) goes.
    if (m_rows.size() > rows.size()) {
        beginRemoveRows({}, static_cast<int>(rows.size()), rowCount() - 1);
        m_rows.resize(rows.size());
        endRemoveRows();
    }
}

void HistoryRowsModel::setSelected(const QSet<QString>& selected)
{
    // Callers may pass the selection after every update: an equal set costs the view nothing.
    if (selected == m_selected) return;
    m_selected = selected;
    if (!m_rows.empty()) emit dataChanged(index(0), index(rowCount() - 1), {SelectedRole});
}

} // namespace loomtide
