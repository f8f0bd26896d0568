/*
 * Turns what Qt reports about the system, the displays and a window into text for the diagnostics
 * page. Records are filled field by field and formatted by textForm, and the functions keep no
 * state between calls, so a display connected later appears in the next list.
 */
#include "ui/pages/diagnostics/system_information.h"

#include "core/util/error.h"
#include "core/util/ordered_map.h"
#include "core/util/text_form.h"

#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QSysInfo>
#include <QWindow>

namespace loomtide {

namespace {

QString sizeText(const QSize& size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// Six significant digits without trailing zeros: 59.94006 becomes "59.9401" and 2.0 becomes "2".
QString numberText(double value)
{
    // Never the language's digits or separators: the text is for bug reports.
    return QString::number(value, 'g', 6);
}

} // namespace

QStringList operatingSystemLines()
{
#if defined(Q_OS_WIN)
    const QString name = QStringLiteral("Windows");
#elif defined(Q_OS_MACOS)
    const QString name = QStringLiteral("macOS");
#else
    // Chosen at compile time; any target other than Windows and macOS gets this name.
    const QString name = QStringLiteral("Linux");
#endif
    return {name, QSysInfo::prettyProductName(), QLocale::system().name()};
}

QString deviceInformationText()
{
    OrderedMap<QString, QString> record;
    record.insertOrAssign(QStringLiteral("kernelType"), QSysInfo::kernelType());
    record.insertOrAssign(QStringLiteral("kernelVersion"), QSysInfo::kernelVersion());
    record.insertOrAssign(QStringLiteral("productType"), QSysInfo::productType());
    record.insertOrAssign(QStringLiteral("productVersion"), QSysInfo::productVersion());
    record.insertOrAssign(QStringLiteral("prettyProductName"), QSysInfo::prettyProductName());
    // The processor architecture is that of the running machine, while buildAbi below tells what
    // Qt was built for; the two can differ under emulation.
    record.insertOrAssign(QStringLiteral("cpuArchitecture"), QSysInfo::currentCpuArchitecture());
    record.insertOrAssign(QStringLiteral("buildAbi"), QSysInfo::buildAbi());
    // qVersion gives the Qt library loaded at run time, not the one compiled against.
    record.insertOrAssign(QStringLiteral("qtVersion"), QString::fromLatin1(qVersion()));
    record.insertOrAssign(QStringLiteral("platform"), QGuiApplication::platformName());
    return textForm(record);
}

QStringList displayTexts()
{
    QStringList out;
    for (const QScreen* screen : QGuiApplication::screens()) {
        OrderedMap<QString, QString> record;
        record.insertOrAssign(QStringLiteral("name"), screen->name());
        // In device-independent pixels: a 3840x2160 panel at a ratio of 2 reads "1920x1080", so
        // devicePixelRatio is needed to work out the real size.
        record.insertOrAssign(QStringLiteral("size"), sizeText(screen->size()));
        // Leaves out what the system reserves, such as a task bar or dock, where the platform
        // reports it.
        record.insertOrAssign(QStringLiteral("visibleSize"), sizeText(screen->availableSize()));
        // The place on the virtual desktop; a screen left of the primary one has a negative x, as
        // in "-1920,0".
        record.insertOrAssign(QStringLiteral("position"),
                              QStringLiteral("%1,%2").arg(screen->geometry().x()).arg(screen->geometry().y()));
        record.insertOrAssign(QStringLiteral("devicePixelRatio"), numberText(screen->devicePixelRatio()));
        record.insertOrAssign(QStringLiteral("logicalDpi"), numberText(screen->logicalDotsPerInch()));
        record.insertOrAssign(QStringLiteral("refreshRate"), numberText(screen->refreshRate()));
        out << textForm(record);
    }
    // The page model catches this: the page falls back to the view's description, while a copy
    // ends with nothing copied.
    if (out.isEmpty()) throw Error(QStringLiteral("No display"));
    return out;
}

QString viewDescription(const QWindow* window)
{
    if (!window) return QStringLiteral("-");
    OrderedMap<QString, QString> record;
    record.insertOrAssign(QStringLiteral("size"), sizeText(window->size()));
    record.insertOrAssign(QStringLiteral("devicePixelRatio"), numberText(window->devicePixelRatio()));
    // A window may have no screen; the record then simply lacks these two fields.
    if (const QScreen* screen = window->screen()) {
        record.insertOrAssign(QStringLiteral("screen"), screen->name());
        record.insertOrAssign(QStringLiteral("screenSize"), sizeText(screen->size()));
    }
    // The prefix tells this record from a display's, since both can appear in the same row.
    return QStringLiteral("View") + textForm(record);
}

} // namespace loomtide
