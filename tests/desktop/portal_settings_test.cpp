// The portal reader against a real D-Bus daemon of the test's own, with a stand-in portal on it.
#include "core/util/error.h"
#include "desktop/platform/portal_settings.h"
#include "desktop/platform/system_colors.h"
#include "desktop/platform/window_frame.h"
#include "run_task.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace loomtide;

namespace {

// A session bus daemon that lives as long as the test. Its own configuration starts no services, so
// a portal installed on the machine never answers in place of the stand-in.
class PrivateBus {
public:
    // A failure at any step leaves the address empty, which the fixture's SetUp turns into a
    // failed test.
    PrivateBus()
    {
        QFile config(m_folder.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly)) return;
        config.write("<busconfig><type>session</type><listen>unix:dir=" + m_folder.path().toUtf8() +
                     "</listen><policy context=\"default\"><allow send_destination=\"*\"/><allow own=\"*\"/>"
                     "</policy></busconfig>");
        // Closed before the start so that the daemon reads the whole configuration.
        config.close();
        // --print-address makes the daemon write its address to standard output, the line read
        // below. --nofork keeps it as this QProcess's own child, so terminate() in the destructor
        // reaches it.
        m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config.fileName(),
                                                       QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (m_daemon.waitForStarted(5000) && m_daemon.waitForReadyRead(5000))
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("portal-client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("portal-service"));
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }
    const QString& address() const { return m_address; }
    // Qt returns the already open connection when the name is in use, so dropPortal() gets the
    // very connection portal() registered on.
    QDBusConnection connect(const QString& name) const { return QDBusConnection::connectToBus(m_address, name); }

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
};

enum class PortalKind { current, older, silent };

QVariant accentStructure(double r, double g, double b)
{
    QDBusArgument arg;
    arg.beginStructure();
    arg << r << g << b;
    arg.endStructure();
    return QVariant::fromValue(arg);
}

// Answers Settings.ReadOne (or, as an older portal, only Read) for two appearance settings.
class StandInPortal final : public QDBusVirtualObject {
public:
    StandInPortal(PortalKind kind, QDBusConnection bus) : m_kind(kind), m_bus(std::move(bus)) {}
    QString introspect(const QString&) const override { return {}; }
    // Returning true tells QtDBus that the message was dealt with; with false it would send an
    // error reply of its own, and the silent kind would not be silent.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        if (m_kind == PortalKind::silent) return true; // never answers
        const bool readOne = message.member() == QLatin1String("ReadOne");
        // True when the method and the kind do not match. ReadOne on an older portal compares true
        // with true and Read on a current one false with false, so both are refused; the other two
        // pairs go on.
        if (readOne == (m_kind == PortalKind::older)) {
            m_bus.send(message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("no such method")));
            return true;
        }
        const QString key = message.arguments().value(1).toString();
        QVariant value;
        if (key == QLatin1String("accent-color"))
            value = accentStructure(0.2, 0.4, 1.0);
        else if (key == QLatin1String("color-scheme"))
            value = QVariant(1u);
        if (!value.isValid()) {
            m_bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                                QStringLiteral("Requested setting not found")));
            return true;
        }
        QVariant answer = QVariant::fromValue(QDBusVariant(value));
        // Read wraps its result in one variant more than ReadOne: for color-scheme the caller gets
        // 1 inside one variant from ReadOne and inside two from Read.
        if (!readOne) answer = QVariant::fromValue(QDBusVariant(answer));
        m_bus.send(message.createReply(answer));
        return true;
    }

private:
    PortalKind m_kind;
    QDBusConnection m_bus;
};

} // namespace

class PortalSettingsOnBus : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(m_bus.address().isEmpty()) << "needs dbus-daemon (scripts/install-deps)"; }

    // Puts a stand-in portal of that kind on the bus; the reader uses a connection of its own.
    DBusPortalSettings portal(std::optional<PortalKind> kind, int timeoutMs = DBusPortalSettings::kTimeoutMs)
    {
        if (kind) {
            QDBusConnection service = m_bus.connect(QStringLiteral("portal-service"));
            // The fixture owns the object; the connection holds only a pointer to it, so it stays
            // alive until dropPortal() has unregistered it.
            m_standIn = std::make_unique<StandInPortal>(*kind, service);
            EXPECT_TRUE(
                service.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), m_standIn.get()));
            EXPECT_TRUE(service.registerService(DBusPortalSettings::kService));
        }
        return DBusPortalSettings(m_bus.connect(QStringLiteral("portal-client")), timeoutMs);
    }

    // Takes the stand-in off the bus before the next one comes.
    void dropPortal()
    {
        QDBusConnection service = m_bus.connect(QStringLiteral("portal-service"));
        // The name is released first so that no new call is routed here, then the path is freed.
        // When nothing was registered both do nothing, so TearDown can repeat this.
        service.unregisterService(DBusPortalSettings::kService);
        service.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        m_standIn.reset();
    }
    void TearDown() override { dropPortal(); }

    PrivateBus m_bus;
    std::unique_ptr<StandInPortal> m_standIn;
};

TEST_F(PortalSettingsOnBus, ReadsTheAccentColourAndTheColourScheme)
{
    // An older portal refuses ReadOne, so the same results for both kinds show that the reader
    // also manages with Read and its extra variant.
    for (PortalKind kind : {PortalKind::current, PortalKind::older}) {
        DBusPortalSettings settings = portal(kind);
        QStringList printed;
        auto colors = test::runTask(loadSystemColors(settings, [&](const QString& line) { printed << line; }));
        // QColor keeps 16-bit components, so 0.2 becomes 13107 whether it came as a double or a
        // float.
        EXPECT_EQ(colors, SystemColors{QColor::fromRgbF(0.2f, 0.4f, 1.0f)});
        EXPECT_EQ(printed.size(), 1);
        EXPECT_EQ(test::runTask(platformBrightness(settings)), ThemeBrightness::dark);
        dropPortal();
    }
}

TEST_F(PortalSettingsOnBus, AnUnknownSettingIsNothing)
{
    DBusPortalSettings settings = portal(PortalKind::current);
    auto value = test::runTask(settings.read(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("contrast")));
    EXPECT_EQ(value, std::nullopt);
}

TEST_F(PortalSettingsOnBus, AMissingOrSilentPortalIsAFailureWithinTheBound)
{
    struct Case {
        std::optional<PortalKind> kind;
        QString error;
    } cases[] = {
        {std::nullopt, "org.freedesktop.DBus.Error.ServiceUnknown"},
        {PortalKind::silent, "org.freedesktop.DBus.Error.NoReply"},
    };
    for (const auto& c : cases) {
        // The short limit matters to the silent case, which ends only by timing out; without a
        // portal the daemon itself answers that the service is unknown.
        DBusPortalSettings settings = portal(c.kind, 100);
        try {
            test::runTask(settings.read(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color")));
            // Not FAIL(), which would return from the test and skip dropPortal() and the remaining
            // cases.
            ADD_FAILURE() << "no failure for " << c.error.toStdString();
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().startsWith(c.error)) << e.message().toStdString();
        }
        dropPortal();
    }
}
