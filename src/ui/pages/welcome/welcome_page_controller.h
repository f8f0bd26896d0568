#pragma once

#include "core/util/async.h"
#include "ui/pages/welcome/welcome_flow.h"
#include "ui/theme/layout_insets.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace loomtide {

// The share of the window one slide takes: 0.88 of the page's content column (at most 500 wide,
// centred), so the neighbouring slides show at the sides of a wide window.
double welcomeViewportFraction(double windowWidth, const EdgeInsets& viewPadding = {});

// The welcome page's logic: the slide shown, paging by button and wheel with one animation at a
// time, the viewport fraction, completing the flow once at a time, and the language. QML lays it
// out and runs the animations it asks for.
class WelcomePageController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(loomtide::WelcomeFlow* flow READ flow WRITE setFlow NOTIFY flowChanged)
    // Opened again from the settings: completing only closes the page.
    Q_PROPERTY(bool fromSettings READ fromSettings WRITE setFromSettings NOTIFY fromSettingsChanged)
    Q_PROPERTY(int slideCount READ slideCount CONSTANT)
    // The slide the slide view reports; it changes during an animation, not on the press.
    Q_PROPERTY(int page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(bool isLast READ isLast NOTIFY pageChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool animating READ animating NOTIFY animatingChanged)
    // Set by the view: the mouse is over the slides, and the slide view exists.
    Q_PROPERTY(bool hoveringPager MEMBER m_hoveringPager NOTIFY hoveringPagerChanged)
    Q_PROPERTY(bool pagerAttached MEMBER m_pagerAttached NOTIFY pagerAttachedChanged)
    // The fraction the slide view is laid out with; pagerGeneration counts its remakes.
    Q_PROPERTY(double viewportFraction READ viewportFraction NOTIFY viewportFractionChanged)
    Q_PROPERTY(int pagerGeneration READ pagerGeneration NOTIFY viewportFractionChanged)
    Q_PROPERTY(int pageMillis READ pageMillis CONSTANT)
public:
    static constexpr int kSlideCount = 3;
    // A page change by button or wheel takes this long.
    static constexpr int kPageMillis = 700;
    // Fractions closer than this keep the slide view as it is.
    static constexpr double kFractionTolerance = 0.0001;

    explicit WelcomePageController(QObject* parent = nullptr);
    ~WelcomePageController() override;

    WelcomeFlow* flow() const { return m_flow; }
    void setFlow(WelcomeFlow* flow);
    bool fromSettings() const { return m_fromSettings; }
    void setFromSettings(bool fromSettings);
    int slideCount() const { return kSlideCount; }
    int page() const { return m_page; }
    void setPage(int page);
    bool isLast() const { return m_page + 1 == kSlideCount; }
    bool busy() const { return m_busy; }
    bool animating() const { return m_animating; }
    double viewportFraction() const { return m_viewportFraction.value_or(0.0); }
    int pagerGeneration() const { return m_pagerGeneration; }
    int pageMillis() const { return kPageMillis; }

    // The viewport fraction for a window this wide.
    Q_INVOKABLE double fractionFor(double windowWidth) const { return welcomeViewportFraction(windowWidth); }
    // Asks the view to animate to the target (animateTo); ignored while an animation runs, without
    // a slide view, out of range or to the slide shown. True when it started one.
    Q_INVOKABLE bool goToPage(int count, int target, bool alsoScroll = false);
    // The view's animation ended (or failed): the next one may start.
    Q_INVOKABLE void pageAnimationFinished();
    // The bottom button: the next slide, or completing on the last one.
    Q_INVOKABLE void next();
    // A new fraction remakes the slide view at the slide shown, unless it is within the tolerance
    // of the one in use. True when remade.
    Q_INVOKABLE bool updateViewportFraction(double fraction);
    // A wheel or trackpad turn with Qt's deltas (positive = away from the user / to the left) and
    // whether the page itself can scroll. True when the page claims it; false leaves it to the
    // page's scroll view.
    Q_INVOKABLE bool wheel(double deltaX, double deltaY, bool pageCanScroll);
    // Completes the flow (the close button and "Get started"); failures are logged.
    Q_INVOKABLE void finish();
    // A tag chosen in the language selector; failures are logged.
    Q_INVOKABLE void changeLanguage(const QString& tag);

    QCoro::Task<> finishAsync();
    QCoro::Task<> changeLanguageAsync(QString tag);

signals:
    void flowChanged();
    void fromSettingsChanged();
    void pageChanged();
    void busyChanged();
    void animatingChanged();
    void hoveringPagerChanged();
    void pagerAttachedChanged();
    void viewportFractionChanged();
    // The view animates its slides to the target over pageMillis, and with alsoScroll the page to
    // its end; it calls pageAnimationFinished afterwards.
    void animateTo(int target, bool alsoScroll);
    // The flow is complete: the gate lets the page go, or the page closes itself.
    void completed();

private:
    QCoro::Task<> complete();
    void setBusy(bool busy);
    void setAnimating(bool animating);

    QPointer<WelcomeFlow> m_flow;
    bool m_fromSettings = false;
    int m_page = 0;
    bool m_busy = false;
    bool m_animating = false;
    bool m_hoveringPager = false;
    bool m_pagerAttached = false;
    std::optional<double> m_viewportFraction;
    int m_pagerGeneration = 0;
    bool m_preloadStarted = false;
    Lifetime m_lifetime;
};

} // namespace loomtide
