#pragma once

#include "core/util/time_source.h"
#include "core/util/ui_services.h"
#include "ui/kit/app_icons.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace loomtide {

// One snack bar as shown: the message (plain text, shown as given), the icon, the theme roles of its
// colours, how long it stays, its action and whether it has a close icon.
struct SnackBar {
    QString message;
    Icon icon = Icon::NoIcon;
    // A role of the theme ("error"), or empty for the snack bar's default background.
    QString backgroundRole;
    // The role that colours the icon and the text; empty: the icon takes onInverseSurface and the
    // text keeps the snack bar's own text colour.
    QString foregroundRole;
    Millis duration{4000};
    std::optional<SnackBarAction> action;
    bool showCloseIcon = false;
};

// Holds the one visible snack bar of the window ("SnackBarMessenger" in QML; the host above the page
// stack draws it). A new bar replaces the shown one at once, without its closing animation; a bar
// closes when its time is up (even with an action), by its close icon, its action or a swipe down.
class SnackBarMessenger : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool shown READ isShown NOTIFY barChanged)
    Q_PROPERTY(int serial READ serial NOTIFY barChanged)
    Q_PROPERTY(QString message READ message NOTIFY barChanged)
    Q_PROPERTY(loomtide::AppIcons::Icon icon READ icon NOTIFY barChanged)
    Q_PROPERTY(QString backgroundRole READ backgroundRole NOTIFY barChanged)
    Q_PROPERTY(QString foregroundRole READ foregroundRole NOTIFY barChanged)
    Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY barChanged)
    Q_PROPERTY(bool showCloseIcon READ showCloseIcon NOTIFY barChanged)
    // Space the page shown keeps at the window's bottom (a bottom bar); the bar sits above it.
    Q_PROPERTY(double bottomInset READ bottomInset WRITE setBottomInset NOTIFY bottomInsetChanged)
    // How high the bar now reaches above that space, as the window draws it: it follows the bar in
    // and out and down a swipe. A floating button rises by it so that no bar hides it.
    Q_PROPERTY(double coveredHeight READ coveredHeight WRITE setCoveredHeight NOTIFY coveredHeightChanged)
public:
    double bottomInset() const { return m_bottomInset; }
    void setBottomInset(double inset)
    {
        if (inset == m_bottomInset) return;
        m_bottomInset = inset;
        emit bottomInsetChanged();
    }
    double coveredHeight() const { return m_coveredHeight; }
    void setCoveredHeight(double height)
    {
        if (height == m_coveredHeight) return;
        m_coveredHeight = height;
        emit coveredHeightChanged();
    }

    // Error bars: the error icon, error colours, 10 s; a close icon exactly when there is no action.
    static constexpr Icon kErrorIcon = Icon::WarningAmberRounded;
    static constexpr Millis kErrorDuration{10000};
    // Information bars: the information icon, default colours, 4 s, always a close icon.
    static constexpr Icon kInfoIcon = Icon::InfoOutlined;
    static constexpr Millis kInfoDuration{4000};

    enum class EndReason { timeout, closeIcon, action, swipe, hidden };

    explicit SnackBarMessenger(TimeSource& time, QObject* parent = nullptr);
    ~SnackBarMessenger() override;

    // The window's messenger, for the QML engine that asks.
    static SnackBarMessenger* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    void showSnackBar(SnackBar bar);
    void showErrorSnackBar(const QString& message, std::optional<SnackBarAction> action = std::nullopt);
    void showInfoSnackBar(const QString& message);
    // Takes the visible bar away with its closing animation.
    void hide();

    // QML: the close icon, the action button, a finished swipe (the host animated it away itself).
    Q_INVOKABLE void closePressed();
    Q_INVOKABLE void actionPressed();
    Q_INVOKABLE void swipedAway(int serial);

    bool isShown() const { return m_bar.has_value(); }
    int serial() const { return m_serial; }
    const std::optional<SnackBar>& bar() const { return m_bar; }
    QString message() const { return m_bar ? m_bar->message : QString(); }
    Icon icon() const { return m_bar ? m_bar->icon : Icon::NoIcon; }
    QString backgroundRole() const { return m_bar ? m_bar->backgroundRole : QString(); }
    QString foregroundRole() const { return m_bar ? m_bar->foregroundRole : QString(); }
    QString actionLabel() const { return m_bar && m_bar->action ? m_bar->action->label : QString(); }
    bool showCloseIcon() const { return m_bar && m_bar->showCloseIcon; }

signals:
    void bottomInsetChanged();
    void coveredHeightChanged();
    void barChanged();
    // A new bar is on screen; `replacing` when it took the place of a visible one (no closing animation).
    void barShown(int serial, bool replacing);
    // The visible bar ends; the host animates it away when `animated`.
    void barEnded(int serial, bool animated);

private:
    double m_bottomInset = 0;
    double m_coveredHeight = 0;
    void end(EndReason reason);

    TimeSource& m_time;
    std::optional<SnackBar> m_bar;
    int m_serial = 0;
    TimerHandle m_timer;
};

} // namespace loomtide
