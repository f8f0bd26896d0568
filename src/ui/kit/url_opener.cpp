/*
 * Checks a link and passes it to an opener that can be exchanged. Links::open runs isOpenableLink
 * first and reaches the opener only for accepted links; the opener is one shared object, created
 * on first use and swapped by setUrlOpener.
 */
#include "ui/kit/url_opener.h"

#include <QDesktopServices>
#include <QLoggingCategory>

namespace loomtide {

namespace {

Q_LOGGING_CATEGORY(lcLinks, "Links")

std::shared_ptr<UrlOpener>& currentOpener()
{
    static std::shared_ptr<UrlOpener> opener = std::make_shared<DesktopUrlOpener>();
    return opener;
}

} // namespace

bool DesktopUrlOpener::openUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

bool isOpenableLink(const QUrl& url)
{
    if (!url.isValid() || url.isRelative()) return false;
    const QString scheme = url.scheme().toLower();
    // A mail link has no host and keeps its address in the path, so it is judged by the path and a
    // web link by its host.
    if (scheme == QLatin1String("mailto")) return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

UrlOpener& urlOpener()
{
    return *currentOpener();
}

std::shared_ptr<UrlOpener> setUrlOpener(std::shared_ptr<UrlOpener> opener)
{
    if (!opener) opener = std::make_shared<DesktopUrlOpener>();
    // After the swap the parameter holds the former opener, which the caller can pass in again
    // later to restore it.
    std::swap(currentOpener(), opener);
    return opener;
}

bool Links::open(const QUrl& url)
{
    if (!isOpenableLink(url)) {
        qCWarning(lcLinks) << "Refused to open a link with scheme" << url.scheme();
        return false;
    }
    return urlOpener().openUrl(url);
}

} // namespace loomtide
