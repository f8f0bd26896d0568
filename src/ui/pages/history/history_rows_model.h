#pragma once

#include "ui/kit/skeleton_date_format.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QTimeZone>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

namespace loomtide {

// One row of the history list as the view draws it.
struct HistoryRow {
    QString id;
    // The start of the inline text, or "-" (unused for images).
    QString preview;
    bool hasImage = false;
    // Empty when the image's name leads outside the history folder (the row shows the error icon).
    QUrl imageUrl;
    // The info line's parts; the line is written when the view asks for it.
    std::optional<QString> name;
    bool pasted = false;
    QDateTime timestamp;
    QString language;
    bool operator==(const HistoryRow&) const = default;
};

// The visible entries as a list model. Updates keep rows that stay (the view keeps its place):
// entries only ever leave the list or arrive, never change their order.
class HistoryRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The history tab's model makes its rows")
public:
    enum Role { IdRole = Qt::UserRole + 1, PreviewRole, HasImageRole, ImageUrlRole, SubtitleRole, SelectedRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<HistoryRow>& rows() const { return m_rows; }
    // Dates and times are written in the zone given.
    void setRows(std::vector<HistoryRow> rows, const QTimeZone& zone = QTimeZone::systemTimeZone());
    // A history entry was added: its row (none when it is not shown) goes first and the last
    // droppedAtEnd rows go; nothing else is looked at.
    void prepend(std::optional<HistoryRow> row, int droppedAtEnd, const QTimeZone& zone = QTimeZone::systemTimeZone());
    void setSelected(const QSet<QString>& selected);
    // A row's info line (its subtitle role).
    QString subtitle(int row) const;

private:
    void setZone(const QTimeZone& zone);

    std::vector<HistoryRow> m_rows;
    QSet<QString> m_selected;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    // Kept for the language of the rows: made once per language, not once per row.
    mutable SkeletonDateFormatter m_dates;
};

} // namespace loomtide
