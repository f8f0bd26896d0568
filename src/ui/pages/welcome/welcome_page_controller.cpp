#include "ui/pages/welcome/welcome_page_controller.h"

#include "core/model/app_locale.h"
#include "core/util/error.h"
#include "core/util/log.h"
#include "core/util/platform.h"
#include "ui/pages/welcome/welcome_flow.h"

#include <algorithm>
#include <cmath>

namespace loomtide {

namespace {

const Logger& logger()
{
    static const Logger log(QStringLiteral("WelcomePage"));
    return log;
}

// Each slide takes this share of the content column.
constexpr double kSlideShare = 0.88;

} // namespace

double welcomeViewportFraction(double windowWidth, const EdgeInsets& viewPadding)
{
    if (!(windowWidth > 0.0)) return kSlideShare;
    const double slideWidth = kSlideShare * LayoutInsets::fromWidth(windowWidth, viewPadding).contentWidth;
    return std::clamp(slideWidth / windowWidth, 0.0, 1.0);
}

WelcomePageController::WelcomePageController(QObject* parent) : QObject(parent)
{}

WelcomePageController::~WelcomePageController() = default;

void WelcomePageController::setFlow(WelcomeFlow* flow)
{
    if (m_flow == flow) return;
    m_flow = flow;
    emit flowChanged();
    if (!m_flow || std::exchange(m_preloadStarted, true)) return;
    // Until every catalogue is loaded, a language without one shows its tag.
    startDetached(m_flow->loadAllLanguages(), QStringLiteral("Loading the languages"), logger());
}

void WelcomePageController::setFromSettings(bool fromSettings)
{
    if (m_fromSettings == fromSettings) return;
    m_fromSettings = fromSettings;
    emit fromSettingsChanged();
}

void WelcomePageController::setPage(int page)
{
    page = std::clamp(page, 0, kSlideCount - 1);
    if (m_page == page) return;
    m_page = page;
    emit pageChanged();
}

void WelcomePageController::setBusy(bool busy)
{
    if (m_busy == busy) return;
    m_busy = busy;
    emit busyChanged();
}

void WelcomePageController::setAnimating(bool animating)
{
    if (m_animating == animating) return;
    m_animating = animating;
    emit animatingChanged();
}

bool WelcomePageController::goToPage(int count, int target, bool alsoScroll)
{
    if (m_animating) return false;
    if (!m_pagerAttached || target < 0 || target >= count || target == m_page) return false;
    setAnimating(true);
    emit animateTo(target, alsoScroll);
    return true;
}

void WelcomePageController::pageAnimationFinished()
{
    setAnimating(false);
}

void WelcomePageController::next()
{
    if (isLast()) {
        finish();
    } else {
        goToPage(kSlideCount, m_page + 1, true);
    }
}

bool WelcomePageController::updateViewportFraction(double fraction)
{
    if (m_viewportFraction && std::abs(*m_viewportFraction - fraction) < kFractionTolerance) return false;
    // The view lays the slides out again at the slide shown.
    m_viewportFraction = fraction;
    ++m_pagerGeneration;
    emit viewportFractionChanged();
    return true;
}

bool WelcomePageController::wheel(double deltaX, double deltaY, bool pageCanScroll)
{
    if (!isDesktop()) return false;
    if (!m_hoveringPager && pageCanScroll) return false;
    const double delta = std::abs(deltaY) >= std::abs(deltaX) ? deltaY : deltaX;
    if (delta == 0.0) return false;
    // Qt's delta is positive for a turn away from the user (or to the left): that goes back.
    const int target = delta < 0 ? m_page + 1 : m_page - 1;
    const bool inRange = target >= 0 && target < kSlideCount;
    // Swallowed while an animation runs; past either end it is the scroll view's.
    if (!inRange && !m_animating) return false;
    if (inRange) goToPage(kSlideCount, target, false);
    return true;
}

void WelcomePageController::finish()
{
    startDetached(finishAsync(), QStringLiteral("Completing the welcome pages"), logger());
}

QCoro::Task<> WelcomePageController::finishAsync()
{
    if (m_busy) co_return;
    setBusy(true);
    const LifetimeRef alive = m_lifetime.ref();
    try {
        co_await complete();
    } catch (...) {
        // The page stays, so the user can try again.
        if (alive) setBusy(false);
        throw;
    }
    if (!alive) co_return;
    setBusy(false);
}

QCoro::Task<> WelcomePageController::complete()
{
    const LifetimeRef alive = m_lifetime.ref();
    // Opened from the settings the flow was completed long ago: the page only closes.
    if (!m_fromSettings) {
        if (!m_flow) throw Error(QStringLiteral("The welcome page has no flow"));
        co_await m_flow->setWelcomeCompleted();
    }
    if (alive) emit completed();
}

void WelcomePageController::changeLanguage(const QString& tag)
{
    startDetached(changeLanguageAsync(tag), QStringLiteral("Changing the language"), logger());
}

QCoro::Task<> WelcomePageController::changeLanguageAsync(QString tag)
{
    const std::optional<AppLocale> locale = appLocaleFromTag(tag);
    if (!locale || !m_flow) co_return;
    // The flow outlives the page: the language is stored even when the page goes meanwhile.
    QPointer<WelcomeFlow> flow = m_flow;
    co_await flow->changeLanguage(*locale);
}

} // namespace loomtide
