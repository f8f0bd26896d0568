#pragma once

#include "core/util/async.h"
#include "ui/pages/history/history_rows_model.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

namespace loomtide {

// Declared here only: moc cannot read the enumeration.
enum class DeviceType;
class ClipboardHistoryNotifier;
class FavoritesNotifier;
class PreferencesStore;
class ShareService;
class UiServices;
struct ClipboardEntry;
struct HistorySenderFilter;

// The history tab's view model: the sender chips with the chosen one, the visible rows, the
// selection mode and the actions on single and selected entries. It lives as long as the window;
// each shown instance of the tab opens a session (attach) and ends it (detach), and the selection
// belongs to that session, while the chosen chip (the sender filter) outlives it.
class HistoryTabModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The window makes the history tab's model")
    Q_PROPERTY(loomtide::HistoryRowsModel* rows READ rows CONSTANT)
    // Chips in order: {index, label, icon (0 = none), chosen}; index -1 is the all-entries chip.
    Q_PROPERTY(QVariantList chips READ chips NOTIFY chipsChanged)
    Q_PROPERTY(int selectedSender READ selectedSender NOTIFY chipsChanged)
    Q_PROPERTY(int visibleCount READ visibleCount NOTIFY rowsChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY chipsChanged)
    Q_PROPERTY(bool selectionMode READ selectionMode NOTIFY selectionChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    // The figures the selection bar shows, kept while it fades out.
    Q_PROPERTY(int barCount READ barCount NOTIFY selectionChanged)
    Q_PROPERTY(int barTotal READ barTotal NOTIFY selectionChanged)
    Q_PROPERTY(bool canSelectAll READ canSelectAll NOTIFY selectionChanged)
    // Share and delete of the bar: only with something selected.
    Q_PROPERTY(bool canActOnSelection READ canActOnSelection NOTIFY selectionChanged)
    // The "Select" button after the chips.
    Q_PROPERTY(bool selectEnabled READ selectEnabled NOTIFY selectionChanged)
public:
    struct Services {
        // Puts an entry back on the clipboard and reports with the given text while the screen is shown.
        std::function<QCoro::Task<>(ClipboardEntry, ScreenRef, QString)> copyEntry;
        // The platform's sharing; none where there is none (sharing then fails with a message).
        ShareService* share = nullptr;
        // Apple platforms keep the selection after a text share.
        bool apple = false;
    };

    HistoryTabModel(UiServices& ui, ClipboardHistoryNotifier& history, FavoritesNotifier& favorites,
                    PreferencesStore& preferences, DeviceType ownType, Services services, QObject* parent = nullptr);
    ~HistoryTabModel() override;

    HistoryRowsModel* rows() { return &m_rows; }
    QVariantList chips() const { return m_chips; }
    int selectedSender() const { return m_selectedSender; }
    int visibleCount() const;
    QString emptyText() const;
    bool selectionMode() const { return m_selectionMode; }
    int selectedCount() const { return static_cast<int>(m_selected.size()); }
    int barCount() const { return m_selectionMode ? selectedCount() : m_keptCount; }
    int barTotal() const { return m_selectionMode ? visibleCount() : m_keptTotal; }
    bool canSelectAll() const { return barCount() < barTotal(); }
    bool canActOnSelection() const { return !m_selected.isEmpty(); }
    bool selectEnabled() const { return !m_selectionMode && visibleCount() > 0; }
    // The selection in the order it was made.
    QStringList selectedIds() const { return m_selected; }
    const HistorySenderFilter& senderFilter() const { return *m_filter; }
    std::optional<QString> filterFingerprint() const;
    std::optional<QString> filterName() const;

    // A tab instance is shown: a fresh selection state. detach: it is gone; a selection mode still on
    // is reported off.
    Q_INVOKABLE void attach();
    Q_INVOKABLE void detach();
    // The home page shows another tab.
    Q_INVOKABLE void homeTabChanged(int tab);

    Q_INVOKABLE void selectSender(int index);
    // A row's tap, long press and menu, by row.
    Q_INVOKABLE void tap(int row);
    Q_INVOKABLE void longPress(int row);
    Q_INVOKABLE void copyEntry(int row);
    Q_INVOKABLE void shareEntry(int row, const QRectF& origin);
    Q_INVOKABLE void deleteEntry(int row);

    Q_INVOKABLE void enterSelection(const QString& id = QString());
    Q_INVOKABLE void toggleSelected(int row);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void invertSelection();
    Q_INVOKABLE void exitSelection();
    Q_INVOKABLE void startDeleteSelected();
    Q_INVOKABLE void startShareSelected(const QRectF& origin);

    // The awaitable forms.
    QCoro::Task<> runShareEntry(int row, QRectF origin);
    QCoro::Task<> deleteSelected();
    QCoro::Task<> shareSelected(QRectF origin);

signals:
    void chipsChanged();
    void rowsChanged();
    void selectionChanged();
    // The selection mode as the home page follows it (its floating button hides while on).
    void selectionModeChanged(bool on);

private:
    struct Derived;

    // Derives everything anew from the history and the favourites.
    void rebuild();
    // Follows a change of the history: an added entry alone when the model saw the one before.
    void historyChanged();
    // Adds the newest entry's row and drops the rows of the entries that left; false, changing
    // nothing, when the chips change with it (a sender arrives, leaves, moves or is renamed).
    bool followAdded(std::size_t dropped);
    HistoryRow rowOf(const ClipboardEntry& entry, const QString& language, const QString& folder) const;
    void rowsUpdated();
    void setSelectionMode(bool on);
    void setSelection(QStringList ids);
    void selectionUpdated();
    void toggleId(const QString& id);
    const ClipboardEntry* visibleEntry(int row) const;
    bool shown(const LifetimeRef& session) const { return session.isAlive(); }
    LifetimeRef session() const { return m_session ? m_session->ref() : LifetimeRef(); }

    UiServices& m_ui;
    ClipboardHistoryNotifier& m_history;
    FavoritesNotifier& m_favorites;
    PreferencesStore& m_preferences;
    Services m_services;
    std::unique_ptr<HistorySenderFilter> m_filter;
    std::unique_ptr<Derived> m_derived;
    HistoryRowsModel m_rows;
    QVariantList m_chips;
    int m_selectedSender = -1;
    bool m_selectionMode = false;
    QStringList m_selected;
    int m_keptCount = 0;
    int m_keptTotal = 0;
    bool m_exitQueued = false;
    // The shown tab instance; its coroutines report only while it lasts.
    std::unique_ptr<Lifetime> m_session;
    Lifetime m_lifetime;
};

} // namespace loomtide
