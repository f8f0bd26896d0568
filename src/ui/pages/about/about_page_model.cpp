/*
 * Supplies the about page with its version, maker line and icon, and sends its links to the system
 * browser, while the licences page is opened through a callback given at construction.
 */
#include "ui/pages/about/about_page_model.h"

#include "core/util/async.h"
#include "core/util/platform.h"
#include "ui/kit/url_opener.h"
#include "ui/pages/home/home_page_controller.h"

#include <QCoreApplication>
#include <QDate>

namespace loomtide {

QString appVersion()
{
    // Read once: the version cannot change while the process runs.
    static const QString version = [] {
        // The first call fixes the result, so the application version has to be set before it. The
        // build-time version is used only when none was set.
        const QString set = QCoreApplication::applicationVersion();
        if (!set.isEmpty()) return set;
#ifdef LOOMTIDE_VERSION
        return QStringLiteral(LOOMTIDE_VERSION);
#else
        return QString();
#endif
    }();
    return version;
}

AboutPageModel::AboutPageModel(Services services, QObject* parent) : QObject(parent), m_services(std::move(services))
{}

bool AboutPageModel::apple() const
{
    return isApple();
}

QString AboutPageModel::makerLine() const
{
    return QStringLiteral("© %1 %2").arg(QDate::currentDate().year()).arg(QString::fromLatin1(kMaker));
}

QUrl AboutPageModel::iconForPixelRatio(double devicePixelRatio) const
{
    return QUrl(QStringLiteral("qrc") + appIconForPixelRatio(devicePixelRatio));
}

void AboutPageModel::openWebsite()
{
    Links::open(QUrl(QString::fromLatin1(kHomeUrl)));
}

void AboutPageModel::openTerms()
{
    Links::open(QUrl(QString::fromLatin1(kTermsUrl)));
}

void AboutPageModel::openPrivacy()
{
    Links::open(QUrl(QString::fromLatin1(kPrivacyUrl)));
}

void AboutPageModel::openLicenses()
{
    // The click handler cannot wait for the page to close, so the task runs detached under a name.
    if (m_services.pushLicenses) startDetached(m_services.pushLicenses(), QStringLiteral("Licenses page"));
}

} // namespace loomtide
