#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace loomtide {

// The tray icon with its "open" and "close" menu; labels and tool tip come from the current catalogue
// each time the tray is (re)built, so a language change only needs another initTray().
class DesktopTray : public QObject {
    Q_OBJECT
public:
    explicit DesktopTray(QObject* parent = nullptr);
    ~DesktopTray() override;

    // Removes any icon, then sets icon, menu and tool tip. Never fails: errors are logged on "TrayHelper".
    void initTray();
    void removeTray();
    bool isShown() const;
    // The menu's entry keys in order, with their labels (for tests and diagnostics).
    QList<std::pair<QString, QString>> menuEntries() const;

signals:
    // A menu entry was chosen; key is its key ("open", "close").
    void menuItemClicked(const QString& key);
    // Primary click on the icon.
    void iconClicked();
    // Secondary click: the menu pops up by itself.
    void iconRightClicked();

private:
    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<QMenu> m_menu;
};

} // namespace loomtide
