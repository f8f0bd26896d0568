#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>
#include <algorithm>
#include <utility>
#include <vector>

namespace loomtide {

// A list model whose rows are replaced as a whole but reach the views as row insertions, removals,
// moves and data changes, matched by a key per row: a view keeps the delegates of rows that stay and
// makes only those of new rows. The match is one pass over both lists with a hash of the new keys;
// a key that repeats is told apart by its occurrence.
class KeyedListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

protected:
    // rows becomes next. keyOf gives a row's key; roles are the roles a changed row names.
    template <typename Row, typename KeyOf>
    void syncRows(std::vector<Row>& rows, std::vector<Row> next, KeyOf keyOf, const QList<int>& roles);

private:
    // Keys of the new rows (repeats told apart) and where each goes.
    template <typename Row, typename KeyOf>
    void keysOf(const std::vector<Row>& next, KeyOf keyOf);
    template <typename Row>
    void removeGone(std::vector<Row>& rows);
    template <typename Row>
    void moveRow(std::vector<Row>& rows, int from, int to);

    // The keys of the rows as they stand, in row order.
    std::vector<QString> m_keys;
    std::vector<QString> m_nextKeys;
    QHash<QString, int> m_target;
};

template <typename Row, typename KeyOf>
void KeyedListModel::keysOf(const std::vector<Row>& next, KeyOf keyOf)
{
    m_nextKeys.clear();
    m_nextKeys.reserve(next.size());
    m_target.clear();
    m_target.reserve(static_cast<qsizetype>(next.size()));
    for (const Row& row : next) {
        QString key = keyOf(row);
        if (m_target.contains(key)) {
            const QString base = key;
            for (int n = 2; m_target.contains(key); ++n)
                key = base + QChar(0) + QString::number(n);
        }
        m_target.insert(key, static_cast<int>(m_nextKeys.size()));
        m_nextKeys.push_back(std::move(key));
    }
}

template <typename Row>
void KeyedListModel::removeGone(std::vector<Row>& rows)
{
    // From the end, a run of gone rows at a time, so the indexes before it stay true.
    int end = static_cast<int>(m_keys.size());
    while (end > 0) {
        if (m_target.contains(m_keys[static_cast<std::size_t>(end - 1)])) {
            --end;
            continue;
        }
        int first = end - 1;
        while (first > 0 && !m_target.contains(m_keys[static_cast<std::size_t>(first - 1)]))
            --first;
        beginRemoveRows({}, first, end - 1);
        rows.erase(rows.begin() + first, rows.begin() + end);
        m_keys.erase(m_keys.begin() + first, m_keys.begin() + end);
        endRemoveRows();
        end = first;
    }
}

template <typename Row>
void KeyedListModel::moveRow(std::vector<Row>& rows, int from, int to)
{
    // to: the row the moved one lands before, as the model's move counts it.
    beginMoveRows({}, from, from, {}, to);
    if (from > to) {
        std::rotate(rows.begin() + to, rows.begin() + from, rows.begin() + from + 1);
        std::rotate(m_keys.begin() + to, m_keys.begin() + from, m_keys.begin() + from + 1);
    } else {
        std::rotate(rows.begin() + from, rows.begin() + from + 1, rows.begin() + to);
        std::rotate(m_keys.begin() + from, m_keys.begin() + from + 1, m_keys.begin() + to);
    }
    endMoveRows();
}

template <typename Row, typename KeyOf>
void KeyedListModel::syncRows(std::vector<Row>& rows, std::vector<Row> next, KeyOf keyOf, const QList<int>& roles)
{
    keysOf(next, keyOf);
    removeGone(rows);

    // Which of the new rows exist already (by their place in next).
    std::vector<bool> present(next.size(), false);
    for (const QString& key : m_keys)
        present[static_cast<std::size_t>(m_target.value(key))] = true;
    const auto targetOf = [this](std::size_t row) { return m_target.value(m_keys[row]); };

    std::size_t i = 0;
    while (i < next.size()) {
        if (i < m_keys.size() && m_keys[i] == m_nextKeys[i]) {
            if (!(rows[i] == next[i])) {
                rows[i] = std::move(next[i]);
                const QModelIndex at = index(static_cast<int>(i));
                emit dataChanged(at, at, roles);
            }
            ++i;
            continue;
        }
        if (!present[i]) {
            // A run of new rows goes in at once.
            std::size_t end = i;
            while (end < next.size() && !present[end])
                ++end;
            beginInsertRows({}, static_cast<int>(i), static_cast<int>(end - 1));
            rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(i), std::make_move_iterator(next.begin() + i),
                        std::make_move_iterator(next.begin() + end));
            m_keys.insert(m_keys.begin() + static_cast<std::ptrdiff_t>(i), m_nextKeys.begin() + i,
                          m_nextKeys.begin() + end);
            endInsertRows();
            i = end;
            continue;
        }
        // The row due here stands further down: every row above i is placed already.
        std::size_t from = i + 1;
        while (m_keys[from] != m_nextKeys[i])
            ++from;
        if (from == i + 1) {
            // Only the row at i is in the way: it goes down before the first row that follows it in next.
            const int target = targetOf(i);
            std::size_t before = i + 1;
            while (before < m_keys.size() && targetOf(before) < target)
                ++before;
            moveRow(rows, static_cast<int>(i), static_cast<int>(before));
        } else {
            moveRow(rows, static_cast<int>(from), static_cast<int>(i));
        }
    }
}

} // namespace loomtide
