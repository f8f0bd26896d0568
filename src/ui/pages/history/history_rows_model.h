#pragma once

#include <QAbstractListModel>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <vector>

namespace loomtide {

// One row of the history list as the view draws it.
struct HistoryRow {
    QString id;
    // The inline text, or "-" (unused for images).
    QString preview;
    bool hasImage = false;
    // Empty when the image's name leads outside the history folder (the row shows the error icon).
    QUrl imageUrl;
    QString subtitle;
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
    void setRows(std::vector<HistoryRow> rows);
    void setSelected(const QSet<QString>& selected);

private:
    std::vector<HistoryRow> m_rows;
    QSet<QString> m_selected;
};

} // namespace loomtide
