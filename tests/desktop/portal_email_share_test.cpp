/*
 * Sends share requests through PortalEmailShare to a fake mail composer on a private session bus
 * and checks the status or Error that comes back. A request crosses the bus as a ComposeEmail call
 * with its files as descriptors; the fake records it, replies with a request path and then emits
 * Response on that path, which settles the share. The tests steer the fake through its public
 * fields between calls and read what it recorded afterwards. Qt's meta type for descriptor lists
 * must be registered before the first call, which SetUp does.
 */
#include "core/util/error.h"
#include "desktop/platform/portal_email_share.h"
#include "private_session_bus.h"
#include "run_task.h"

#include <QDBusArgument>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace loomtide;
using loomtide::test::runTask;

namespace {

// The portal's mail composer at the edge: records what it was asked, reads the attachments through
// the descriptors it got, and answers the request with the response code it is given, as the real
// portal does (a Response signal on the request's object path, after the call's reply).
class FakeEmailPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Email")
public:
    explicit FakeEmailPortal(QDBusConnection bus) : m_bus(std::move(bus))
    {
        m_registered = m_bus.registerObject(PortalEmailShare::kPath, this, QDBusConnection::ExportAllSlots) &&
                       m_bus.registerService(PortalEmailShare::kService);
    }
    bool registered() const { return m_registered; }

    // Set by a test before a share: the code goes into the Response signal, while failCall makes
    // the call itself fail, so no Response follows.
    uint responseCode = 0;
    bool failCall = false;
    int calls = 0;
    QString parentWindow;
    QVariantMap options;
    QList<QByteArray> attachments;

public slots:
    QDBusObjectPath ComposeEmail(const QString& parent, const QVariantMap& given)
    {
        // Counted and recorded even when the call is then refused; each call overwrites the
        // previous call's record.
        ++calls;
        parentWindow = parent;
        options = given;
        attachments.clear();
        if (given.contains(QStringLiteral("attachment_fds"))) {
            QList<QDBusUnixFileDescriptor> fds;
            // QtDBus hands over a nested array still marshalled, as a QDBusArgument, so it has to
            // be streamed into the typed list.
            given.value(QStringLiteral("attachment_fds")).value<QDBusArgument>() >> fds;
            for (const auto& fd : fds) {
                QFile file;
                // Opening by descriptor leaves its ownership with the QDBusUnixFileDescriptor,
                // which closes it; the QFile does not.
                if (file.open(fd.fileDescriptor(), QIODevice::ReadOnly)) attachments << file.readAll();
            }
        }
        if (failCall) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.Failed"), QStringLiteral("No mail client"));
            return {};
        }
        QString sender = message().service();
        // The request path uses the caller's unique name without the colon and with dots replaced:
        // :1.42 becomes 1_42, so token t gives a path ending in request/1_42/t. The caller can
        // work out the same path and listen on it before the reply arrives.
        sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                 .arg(sender, given.value(QStringLiteral("handle_token")).toString());
        const uint code = responseCode;
        // The zero timer fires only after this slot has returned, so the reply goes out before the
        // signal. The code was copied, so a later change to responseCode does not affect this
        // request.
        QTimer::singleShot(0, this, [this, path, code] {
            QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                                             QStringLiteral("Response"));
            signal << code << QVariantMap();
            m_bus.send(signal);
        });
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection m_bus;
    bool m_registered = false;
};

class PortalEmailShareTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qDBusRegisterMetaType<QList<QDBusUnixFileDescriptor>>();
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start (scripts/install-deps installs dbus)";
        client = std::make_unique<QDBusConnection>(bus.connect(QStringLiteral("share-client")));
        ASSERT_TRUE(client->isConnected());
    }
    void startPortal()
    {
        // Kept out of SetUp so that a test can first share with no portal on the bus.
        portal = std::make_unique<FakeEmailPortal>(bus.connect(QStringLiteral("share-portal")));
        ASSERT_TRUE(portal->registered());
    }
    QString file(const char* name, const QByteArray& bytes)
    {
        QFile out(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        // The QFile's destructor flushes and closes the file, so the bytes are written out when
        // the caller gets the path.
        return out.fileName();
    }

    // Declared first so that it is destroyed last, after the connection and the portal that use
    // it.
    test::PrivateSessionBus bus;
    std::unique_ptr<QDBusConnection> client;
    std::unique_ptr<FakeEmailPortal> portal;
    QTemporaryDir dir;
};

// The composer gets the text as the body and the files as open descriptors; its answer 0 is success,
// 1 a cancel and anything else another end.
TEST_F(PortalEmailShareTest, ResponsesAndWhatTheComposerGets)
{
    startPortal();
    PortalEmailShare share(*client, [] { return QStringLiteral("x11:2a"); });
    const QString one = file("IMG_1.png", "first image");
    const QString two = file("notes.pdf", "second file");

    const ShareStatus sent =
        runTask(share.share(ShareRequest{QStringLiteral("line one\nline two"), QStringList{one, two}, {}}));
    EXPECT_EQ(sent, ShareStatus::success);
    EXPECT_EQ(portal->parentWindow, QStringLiteral("x11:2a"));
    EXPECT_EQ(portal->options.value(QStringLiteral("body")).toString(), QStringLiteral("line one\nline two"));
    EXPECT_EQ(portal->attachments, (QList<QByteArray>{"first image", "second file"}));

    portal->responseCode = 1;
    EXPECT_EQ(runTask(share.share(ShareRequest{QStringLiteral("text"), std::nullopt, {}})), ShareStatus::dismissed);
    EXPECT_FALSE(portal->options.contains(QStringLiteral("attachment_fds")));
    portal->responseCode = 2;
    EXPECT_EQ(runTask(share.share(ShareRequest{std::nullopt, QStringList{one}, {}})), ShareStatus::unavailable);
    EXPECT_FALSE(portal->options.contains(QStringLiteral("body")));
}

// Failures: the portal refusing the call, no portal on the bus, no bus; malformed requests and
// unreadable files never reach the portal.
TEST_F(PortalEmailShareTest, Failures)
{
    PortalEmailShare share(*client);
    try {
        runTask(share.share(ShareRequest{QStringLiteral("text"), std::nullopt, {}}));
        FAIL() << "no portal, yet shared";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Could not open the mail composer: ")))
            << e.message().toStdString();
    }

    startPortal();
    portal->failCall = true;
    try {
        runTask(share.share(ShareRequest{QStringLiteral("text"), std::nullopt, {}}));
        FAIL() << "refused, yet shared";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Could not open the mail composer: No mail client"));
    }
    const int calls = portal->calls;

    // failCall is still set, so an Error alone would not show where a request stopped. The
    // unchanged call count does: missing, empty and unreadable content is turned down before
    // ComposeEmail.
    EXPECT_THROW(runTask(share.share(ShareRequest{})), Error);
    EXPECT_THROW(runTask(share.share(ShareRequest{QString(), std::nullopt, {}})), Error);
    EXPECT_THROW(runTask(share.share(ShareRequest{std::nullopt, QStringList{}, {}})), Error);
    EXPECT_THROW(runTask(share.share(ShareRequest{std::nullopt, QStringList{dir.filePath("missing.png")}, {}})), Error);
    EXPECT_EQ(portal->calls, calls);

    // Nothing listens at this path, so the connection object exists but is not connected.
    QDBusConnection noBus = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/loomtide-share-bus"),
                                                          QStringLiteral("share-none"));
    PortalEmailShare unreachable(noBus);
    try {
        runTask(unreachable.share(ShareRequest{QStringLiteral("text"), std::nullopt, {}}));
        FAIL() << "no bus, yet shared";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Could not open the mail composer: no session bus"));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("share-none"));
}

} // namespace

#include "portal_email_share_test.moc"
