#pragma once

#include "core/model/log_entry.h"

#include <QAbstractListModel>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <vector>

namespace loomtide {

class NetworkLogNotifier;

// A log line as the page shows it: control characters as visible escapes ("\n", "\t", "\u001B",
// "\u202E" ...), so that a peer's text cannot break or reorder the line, and at most kShownLength
// characters, the last of them "…" when the line was longer. The log itself keeps the line exactly.
QString logShownText(const QString& line);

// The diagnostics log as rows for the page, oldest first: follows the log by removing the rows it
// dropped at the front and inserting the lines it added at the end, so the page makes one delegate
// per new line and never rebuilds the others. The lines the log already holds when the page opens
// are shown kRevealBatch at a time, one batch per turn of the event loop, so that making and laying
// out a full log does not hold the window up in one go; lines added meanwhile follow them.
class DiagnosticsLogModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The diagnostics page's model makes its log rows")
public:
    enum Role {
        // "[HH:mm:ss] "
        PrefixRole = Qt::UserRole + 1,
        // logShownText of the entry's line.
        LineRole,
    };
    static constexpr qsizetype kShownLength = 500;
    static constexpr int kRevealBatch = 40;

    explicit DiagnosticsLogModel(const NetworkLogNotifier& log, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void follow();
    void revealMore();

    const NetworkLogNotifier& m_log;
    // The log's entries, the first m_shown of them the rows; their texts share the log's strings.
    std::vector<LogEntry> m_rows;
    size_t m_shown = 0;
    QTimer m_reveal;
};

} // namespace loomtide
