// The headless node: the whole peer network stack without a window, driven by commands on stdin.
// It is made for test hosts in network namespaces and refuses to run anywhere else.

#include "app/start_up.h"
#include "app/state_container.h"
#include "core/clipboard/clipboard_history_notifier.h"
#include "core/clipboard/clipboard_state_notifier.h"
#include "core/clipboard/memory_clipboard_access.h"
#include "core/model/nearby_devices_state.h"
#include "core/security/peer_fingerprint_registry.h"
#include "core/security/security_context_notifier.h"
#include "core/store/app_settings_notifier.h"
#include "core/store/preferences_store.h"
#include "core/util/async.h"
#include "core/util/error.h"
#include "core/util/linux_shell_bridge.h"
#include "core/util/log.h"
#include "core/util/platform.h"
#include "harness/node_commands.h"
#include "harness/node_options.h"
#include "harness/recording_ui_services.h"
#include "harness/shifted_time_source.h"
#include "i18n/locale_settings_applier.h"
#include "network/discovery/connectivity_watcher.h"
#include "network/discovery/discovery_client.h"
#include "network/discovery/discovery_controller.h"
#include "network/discovery/multicast_service.h"
#include "network/discovery/nearby_devices_multicast.h"
#include "network/discovery/nearby_devices_notifier.h"
#include "network/discovery/network_notifier.h"
#include "network/discovery/network_state_listener.h"
#include "network/discovery/registry_discovery_targets.h"
#include "network/discovery/server_identity_change.h"
#include "network/discovery/wifi_info.h"
#include "network/pairing/favorites_notifier.h"
#include "network/send/send_sessions_notifier.h"
#include "network/server/server_notifier.h"
#include "network/transfer/transfer_progress_notifier.h"
#include "ui/clipboard_tab_actions.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>
#include <cstdio>
#include <map>
#include <memory>

using namespace loomtide;

namespace {

void printLine(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    // When stdout is a pipe it is buffered in blocks, so without the flush a program that waits
    // for an answer line might not see it until much later.
    std::fflush(stdout);
}

// Throws on a bad value, so a handler that calls it needs no check of its own: dispatch turns the
// exception into an error line. 1 and 65535 pass; 0, 65536 and "80x" are refused.
int toPort(const QString& text)
{
    bool ok = false;
    const int port = text.toInt(&ok);
    if (!ok || port < 1 || port > 65535) throw Error(QStringLiteral("invalid port ") + text);
    return port;
}

QString describe(const Device& d)
{
    // The fingerprint, type and alias go in through one arg call, which fills its markers in a
    // single pass. An alias that itself holds the text %4 is therefore printed as it is.
    return QStringLiteral("ip=%1 port=%2 fingerprint=%3 type=%4 alias=\"%5\"")
        .arg(d.ip)
        .arg(d.port)
        .arg(d.fingerprint, deviceTypeName(d.deviceType), d.alias);
}

// Text from outside on one line: line breaks and quotes escaped.
QString oneLine(const QString& text)
{
    QString out = text;
    // Backslashes have to come first. Done last, this step would also double the backslashes that
    // the next two replacements add, and a line break would come out as two backslashes and an n.
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    out.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    out.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return out;
}

// The MIME type under which set-image puts an image of that format.
QString imageMimeType(const QString& format)
{
    static const std::map<QString, QString> types = {
        {QStringLiteral("png"), clipboard_mime::kPng},   {QStringLiteral("jpeg"), clipboard_mime::kJpeg},
        {QStringLiteral("bmp"), clipboard_mime::kBmp},   {QStringLiteral("tiff"), clipboard_mime::kTiff},
        {QStringLiteral("webp"), clipboard_mime::kWebp},
    };
    // The lookup is in lower case, so PNG and png name the same type. "jpg" isn't in the table and
    // is refused.
    const auto it = types.find(format.toLower());
    if (it == types.end())
        throw Error(QStringLiteral("unknown image format ") + format + QStringLiteral(" (png, jpeg, bmp, tiff, webp)"));
    return it->second;
}

QByteArray readWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("cannot read ") + path + QStringLiteral(": ") + file.errorString());
    // Copied in pieces, as a clipboard's bytes arrive from the display server. Pages the kernel
    // filled directly are slow on their first touch from the process in some virtual machines
    // (about 1.7 s per GiB), and a later push would pay that instead of this command.
    constexpr qint64 kPiece = 1024 * 1024;
    QByteArray bytes;
    // The size only saves regrowing the array. The loop ends when a read returns nothing, so a
    // file that reports a size of 0 but has content is still read whole.
    bytes.reserve(file.size());
    QByteArray piece(kPiece, Qt::Uninitialized);
    for (;;) {
        const qint64 count = file.read(piece.data(), kPiece);
        // A negative count is a read error and zero is the end of the file. The two must stay
        // apart, or a failed read would pass for a complete, shorter file.
        if (count < 0) throw Error(QStringLiteral("cannot read ") + path + QStringLiteral(": ") + file.errorString());
        if (count == 0) break;
        // Only count bytes of the piece are valid: the buffer starts uninitialized, and a short
        // read leaves older bytes behind its end.
        bytes.append(piece.constData(), count);
    }
    return bytes;
}

// The recording fake, with snack bars and pairing request pages printed; a page stays open until
// the approve or decline command answers it.
class NodeUiServices final : public RecordingUiServices {
public:
    // Awaited after a pairing request page has been answered, with the candidate and the decision.
    // It may be empty, in which case the answer goes no further; Node sets it in its constructor.
    std::function<QCoro::Task<>(const FavoriteDevice&, bool)> onPageAnswer;

    void showErrorSnackBar(const QString& text, std::optional<SnackBarAction> action = std::nullopt) override
    {
        // The base class gets the call first and action is moved into it, so action must not be
        // used after this line.
        RecordingUiServices::showErrorSnackBar(text, std::move(action));
        printLine(QStringLiteral("snackbar error: ") + text);
    }
    void showInfoSnackBar(const QString& text) override
    {
        RecordingUiServices::showInfoSnackBar(text);
        printLine(QStringLiteral("snackbar info: ") + text);
    }
    QCoro::Task<> pushPairingRequestPage(const FavoriteDevice& candidate) override
    {
        co_await RecordingUiServices::pushPairingRequestPage(candidate);
        // Nothing suspends between printing this line and opening m_page below. A command sent in
        // reply to the line runs on the same event loop, so it can't arrive before there is a page
        // to answer.
        printLine(QStringLiteral("pairing-request fingerprint=%1 ip=%2 alias=\"%3\"")
                      .arg(candidate.fingerprint, candidate.ip, oneLine(candidate.alias)));
        m_page = OneShot<bool>();
        // Waits as long as it takes; there is no time limit here. The command lock isn't taken in
        // this method, so the approve or decline command can run meanwhile and reach answerPage.
        const bool approved = co_await m_page->wait();
        // The page closes before the callback runs. While the callback is still storing the
        // favorite, a further approve or decline finds no page and is reported as an error.
        m_page.reset();
        if (onPageAnswer) co_await onPageAnswer(candidate, approved);
    }
    // False when no pairing request page is open.
    bool answerPage(bool approve)
    {
        if (!m_page) return false;
        return m_page->answer(approve);
    }

private:
    // Holds a value exactly while a page waits for its answer; answerPage takes an empty one to
    // mean that no page is open.
    std::optional<OneShot<bool>> m_page;
};

// The container's addresses, multicast and discovery control, under the names the commands use.
struct NodeDiscovery {
    // All three refer into the container, so this object must go before the container does. Node
    // sees to that by declaring m_discovery after m_container.
    NetworkNotifier& network;
    NearbyDevicesMulticast& nearbyMulticast;
    DiscoveryController& controller;

    explicit NodeDiscovery(StateContainer& c)
        : network(c.networkState()), nearbyMulticast(c.nearbyMulticast()), controller(c.discoveryController())
    {}
};

// Checks all the words before it looks for the flag, so an unknown word fails whichever flag is
// asked for. "smart-scan force" gives false for startup and true for force; "smart-scan now"
// throws the usage text.
bool flagIn(const QStringList& args, const QString& flag, const QString& usage)
{
    for (const QString& arg : args)
        if (arg != QLatin1String("startup") && arg != QLatin1String("force"))
            throw Error(QStringLiteral("usage: ") + usage);
    return args.contains(flag);
}

// Owns everything the node runs on. run builds the container and starts it, then fills the command
// table, and only then starts reading stdin; from there on each line passes through onLine, the
// lock and dispatch. Handlers and callbacks keep a plain pointer to this object, so it must stay
// in place and outlive the event loop.
class Node {
public:
    // Only sets up the table and the page callback. The callback uses m_container, which is still
    // null here; it can do so because pages come from the container that run creates.
    explicit Node(NodeOptions options) : m_options(std::move(options)), m_commands(printLine)
    {
        // The page's order: the favourite is stored before the answer goes out.
        m_ui.onPageAnswer = [this](const FavoriteDevice& candidate, bool approved) -> QCoro::Task<> {
            // A declined request stores nothing but still gets its answer, since answerPairing is
            // called in both cases.
            if (approved) {
                UpsertFavoriteAction store{candidate};
                co_await m_container->favorites().dispatch(std::move(store));
            }
            m_container->server().answerPairing(approved);
        };
    }

    // May throw at several steps; main's wrapper prints the error and asks for exit code 1. Must
    // run once only, as it creates the members that later commands use without a null check.
    QCoro::Task<> run()
    {
        PreferencesStore::OpenOptions open;
        open.folder = m_options.dataFolder;
        std::unique_ptr<PreferencesStore> store = co_await PreferencesStore::open(m_locale, open);
        m_store = std::move(store);
        ContainerOverrides overrides;
        // The container gets plain pointers to the node's own UI, clipboard, clock and store. They
        // stay owned here and are declared before m_container, so they are destroyed after it.
        overrides.uiServices = &m_ui;
        overrides.launchArguments = QCoreApplication::arguments().mid(1);
        overrides.persistence = m_store.get();
        overrides.clipboard = &m_clipboard;
        overrides.nearbyDevicesTime = &m_registryClock;
        m_container = std::make_unique<StateContainer>(std::move(overrides));

        // Settings from the command line go in before postStartInit, so that the start already
        // works with them, a port for example, and needn't be repeated.
        for (const auto& [key, value] : m_options.settings)
            co_await applyNodeSetting(m_container->settings(), key, value);
        m_discovery = std::make_unique<NodeDiscovery>(*m_container);
        // The application's own start after the first frame; the node has no window, so its page is
        // shown at once, and no autostart entry.
        const std::optional<ScreenRef> context = m_ui.navigatorContext();
        // Named first: g++ 12 destroys a temporary inside a co_await operand twice.
        ScreenRef home = context ? *context : ScreenRef();
        co_await postStartInit(*m_container, home);
        // postStartInit returning doesn't prove that the server runs; an empty state means it
        // doesn't. The commands would have little to work with then, so the start counts as
        // failed.
        const std::optional<ServerState> started = m_container->server().state();
        if (!started) throw Error(QStringLiteral("the server did not start"));
        // The table is filled before the reader exists, so even a line that was waiting on stdin
        // since the process began finds its command.
        addCommands();
        // The end of input is handled as a quit line. It takes its turn behind the lines already
        // read, so a script piped into the node has its commands run before the node leaves.
        m_reader = std::make_unique<StdinLineReader>([this](const QString& line) { onLine(line); },
                                                     [this] { onLine(QStringLiteral("quit")); });
        const QString fingerprint = m_container->securityContext().state().certificateHash;
        // The signal for whoever drives the node that commands are now accepted. Port and alias
        // come from the running server's state, not from the options.
        printLine(QStringLiteral("ready port=%1 fingerprint=%2 alias=\"%3\"")
                      .arg(started->port)
                      .arg(fingerprint, started->alias));
    }

private:
    void onLine(const QString& line)
    {
        // One command at a time, in the order they came.
        startDetached(
            [](Node* self, QString text) -> QCoro::Task<> {
                // Kept until dispatch has finished, its suspensions included, so a handler that
                // waits holds up the commands behind it. That is why pair, send and fetch move
                // their long part into a detached coroutine.
                auto guard = co_await self->m_lock.lock();
                co_await self->m_commands.dispatch(text);
            }(this, line),
            QStringLiteral("node command"));
    }

    // Called once by run, after the container and m_discovery exist. The handlers may capture this
    // and use the captures after a suspension, unlike the detached lambdas, because the table
    // keeps the handler objects for as long as the node lives.
    void addCommands()
    {
        // Must exist before a send or fetch can run, since both use it without a null check.
        m_tabActions = std::make_unique<ClipboardTabActions>(m_container->sendSessions(), m_container->favorites(),
                                                             m_container->clipboardState());
        // The notifier is sender and context at once, so the connection ends with it. Each change
        // prints at most one line per session; printSendProgress decides which changes are worth
        // one.
        QObject::connect(&m_container->transferProgress(), &TransferProgressNotifier::changed,
                         &m_container->transferProgress(), [this] { printSendProgress(); });
        addTransferCommands();
        m_commands.add(QStringLiteral("help"), QStringLiteral("help"), [this](const QStringList&) -> QCoro::Task<> {
            printLine(m_commands.help());
            // Without an await in the body, this co_return is what makes the lambda a coroutine
            // and gives it the task that Handler has to return.
            co_return;
        });
        m_commands.add(QStringLiteral("status"), QStringLiteral("status"), [this](const QStringList&) -> QCoro::Task<> {
            printStatus();
            co_return;
        });
        m_commands.add(QStringLiteral("info"), QStringLiteral("info HOST PORT [announce] [FINGERPRINT]"),
                       [this](const QStringList& args) -> QCoro::Task<> {
                           if (args.size() < 2)
                               throw Error(QStringLiteral("usage: info HOST PORT [announce] [FINGERPRINT]"));
                           const int port = toPort(args.at(1));
                           bool announce = false;
                           std::optional<QString> expected;
                           // The extra words may come in either order. "info HOST 4000 ABC
                           // announce" sets announce and expects the fingerprint ABC; of two words
                           // that aren't announce, the later one counts.
                           for (const QString& extra : args.mid(2)) {
                               if (extra == QLatin1String("announce"))
                                   announce = true;
                               else
                                   expected = extra;
                           }
                           std::optional<Device> device = co_await m_container->discoveryClient().requestInfo(
                               announce, args.at(0), port, expected);
                           // No answer isn't an error for this command: printAnswer prints "info
                           // none", so a test can check that a host is silent.
                           printAnswer(QStringLiteral("info"), device, args.at(0), port);
                       });
        m_commands.add(QStringLiteral("hello"), QStringLiteral("hello HOST PORT [FINGERPRINT]"),
                       [this](const QStringList& args) -> QCoro::Task<> {
                           if (args.size() < 2) throw Error(QStringLiteral("usage: hello HOST PORT [FINGERPRINT]"));
                           const int port = toPort(args.at(1));
                           std::optional<QString> expected;
                           // The fingerprint is optional, and expected stays empty without it.
                           // Words after the third are ignored.
                           if (args.size() > 2) expected = args.at(2);
                           std::optional<Device> device =
                               co_await m_container->discoveryClient().sendHello(expected, args.at(0), port);
                           printAnswer(QStringLiteral("hello"), device, args.at(0), port);
                       });
        // Copied into the handler, because this local is gone by the time the command runs.
        const QString scanUsage = QStringLiteral("smart-scan [startup] [force]");
        m_commands.add(QStringLiteral("smart-scan"), scanUsage,
                       [this, scanUsage](const QStringList& args) -> QCoro::Task<> {
                           // Both flags are read before the scan starts, so a mistyped word stops
                           // the command without any discovery traffic.
                           const bool startup = flagIn(args, QStringLiteral("startup"), scanUsage);
                           const bool force = flagIn(args, QStringLiteral("force"), scanUsage);
                           co_await m_discovery->controller.smartScan(startup, force);
                           // Counts everything the registry holds once the scan has returned,
                           // including devices that were known before it.
                           printLine(QStringLiteral("smart-scan done nearby=%1")
                                         .arg(m_container->nearbyDevices().state().devices.size()));
                       });
        m_commands.add(QStringLiteral("quick-scan"), QStringLiteral("quick-scan"),
                       [this](const QStringList&) -> QCoro::Task<> {
                           co_await m_discovery->controller.quickScan();
                           // As with smart-scan, the number is the size of the whole registry and
                           // not the number of new devices.
                           printLine(QStringLiteral("quick-scan done nearby=%1")
                                         .arg(m_container->nearbyDevices().state().devices.size()));
                       });
        m_commands.add(QStringLiteral("restart-discovery"), QStringLiteral("restart-discovery"),
                       [this](const QStringList&) -> QCoro::Task<> {
                           co_await m_discovery->controller.restartDiscovery();
                           printLine(QStringLiteral("restart-discovery done"));
                       });
        // Takes two ways: alias and port go through changeServerIdentity, which restarts the
        // server, while other keys are written by applyNodeSetting as at the start. Exactly two
        // words are needed, so an alias with blanks has to be quoted.
        m_commands.add(
            QStringLiteral("set-setting"), QStringLiteral("set-setting KEY VALUE"),
            [this](const QStringList& args) -> QCoro::Task<> {
                if (args.size() != 2) throw Error(QStringLiteral("usage: set-setting KEY VALUE"));
                const QString& key = args.at(0);
                if (key == QLatin1String("alias") || key == QLatin1String("port")) {
                    // The name and the port change the way the settings page changes them.
                    const SettingsState current = m_container->settings().state();
                    // Name and port are handed over together, so the one that wasn't named keeps
                    // its current value. With the name A and port 4000, "set-setting port 5000"
                    // passes A and 5000. An invalid port throws here, before anything has changed.
                    const QString name = key == QLatin1String("alias") ? args.at(1) : current.deviceName;
                    const int port = key == QLatin1String("port") ? toPort(args.at(1)) : current.port;
                    NearbyDevicesNotifier& nearby = m_container->nearbyDevices();
                    // The callbacks may refer to nearby and to this node, because the call is
                    // awaited here and the frame outlives it.
                    const bool changed = co_await changeServerIdentity(
                        ServerIdentityChangeServices{
                            [this](QString alias, int p) { return m_container->server().restartWith(alias, p); },
                            m_container->settings(), [&nearby] { nearby.clearDevices(); },
                            [this] { return m_discovery->nearbyMulticast.restartMulticast(); }, m_discovery->controller,
                            m_ui},
                        name, port);
                    // Turned into an exception so that the done line below is printed only after a
                    // restart that worked.
                    if (!changed) throw Error(QStringLiteral("server restart failed"));
                } else {
                    co_await applyNodeSetting(m_container->settings(), key, args.at(1));
                }
                printLine(QStringLiteral("set-setting done ") + key);
            });
        m_commands.add(QStringLiteral("devices"), QStringLiteral("devices"),
                       [this](const QStringList&) -> QCoro::Task<> {
                           for (const auto& [ip, device] : m_container->nearbyDevices().state().devices)
                               printLine(QStringLiteral("device ") + describe(device));
                           // Printed even when the registry is empty, so a reader knows that the
                           // list is complete and needn't guess by waiting.
                           printLine(QStringLiteral("devices end"));
                           co_return;
                       });
        m_commands.add(QStringLiteral("advance-clock"), QStringLiteral("advance-clock SECONDS"),
                       [this](const QStringList& args) -> QCoro::Task<> {
                           bool ok = false;
                           // Without an argument ok stays false, so a missing number is refused by
                           // the same test as one that can't be read.
                           const qint64 seconds = args.isEmpty() ? -1 : args.at(0).toLongLong(&ok);
                           // Accepts 0 to 31536000 seconds, which is 365 days. The bound also
                           // keeps the multiplication by 1000 below far from overflowing, and the
                           // clock is never moved back.
                           if (!ok || seconds < 0 || seconds > 365LL * 24 * 3600)
                               throw Error(QStringLiteral("usage: advance-clock SECONDS"));
                           m_registryClock.advance(Millis(seconds * 1000));
                           // The offset is kept in milliseconds and shown in whole seconds, the
                           // unit the command takes.
                           printLine(QStringLiteral("clock offset=%1").arg(m_registryClock.offset().count() / 1000));
                           co_return;
                       });
        m_commands.add(QStringLiteral("pair"), QStringLiteral("pair HOST PORT"),
                       [this](const QStringList& args) -> QCoro::Task<> {
                           if (args.size() < 2) throw Error(QStringLiteral("usage: pair HOST PORT"));
                           const int port = toPort(args.at(1));
                           // pair needs a whole Device, so the address is first asked who it is.
                           // This part runs under the command lock, and a host that doesn't answer
                           // is reported as an error of this command.
                           std::optional<Device> device =
                               co_await m_container->discoveryClient().requestInfo(false, args.at(0), port);
                           if (!device) throw Error(QStringLiteral("no device at ") + args.at(0));
                           // The answer may wait for a person: other commands go on meanwhile.
                           startDetached(
                               [](Node* self, Device d) -> QCoro::Task<> {
                                   co_await self->m_container->sendSessions().pair(d, false);
                                   // Says that the pairing call has returned, whether the peer
                                   // agreed or not; the favorites command shows what was stored.
                                   printLine(QStringLiteral("pair done"));
                               }(this, *device),
                               QStringLiteral("pairing"));
                       });
        // Registers approve and decline with one body. The handler copies approve and name, since
        // both end with each turn of the loop.
        for (const bool approve : {true, false}) {
            const QString name = approve ? QStringLiteral("approve") : QStringLiteral("decline");
            m_commands.add(name, name, [this, approve, name](const QStringList&) -> QCoro::Task<> {
                // Reached when no page is open, for example after the request has been answered
                // already. It shows up as "error: no pairing request to approve".
                if (!m_ui.answerPage(approve)) throw Error(QStringLiteral("no pairing request to ") + name);
                co_return;
            });
        }
        m_commands.add(QStringLiteral("favorites"), QStringLiteral("favorites"),
                       [this](const QStringList&) -> QCoro::Task<> {
                           // The loop doesn't suspend, so no other code on the event loop can
                           // change the favorites halfway through. A favorite without a pair id
                           // shows "-", which keeps the fields in place.
                           for (const FavoriteDevice& f : m_container->favorites().state())
                               printLine(QStringLiteral("favorite id=%1 pairId=%2 fingerprint=%3 ip=%4 port=%5 "
                                                        "copy=%6 paste=%7 alias=\"%8\"")
                                             .arg(f.id, f.pairId.value_or(QStringLiteral("-")), f.fingerprint, f.ip)
                                             .arg(f.port)
                                             .arg(f.allowCopy ? "true" : "false", f.allowPaste ? "true" : "false",
                                                  oneLine(f.alias)));
                           printLine(QStringLiteral("favorites end"));
                           co_return;
                       });
        m_commands.add(QStringLiteral("clipboard"), QStringLiteral("clipboard"),
                       [this](const QStringList&) -> QCoro::Task<> {
                           // The notifier's state is only as new as its last refresh, so it is
                           // brought up to date before it is read.
                           co_await m_container->clipboardState().refreshClipboard();
                           const ClipboardState state = m_container->clipboardState().state();
                           // Html and images are shown only as present or not. A missing text and
                           // an empty one look the same here, as both print empty quotes.
                           printLine(QStringLiteral("clipboard text=\"%1\" html=%2 image=%3")
                                         .arg(oneLine(state.text.value_or(QString())))
                                         .arg(state.html ? "yes" : "no", state.image ? "yes" : "no"));
                       });
        m_commands.add(QStringLiteral("set-text"), QStringLiteral("set-text TEXT"),
                       [this](const QStringList& args) -> QCoro::Task<> {
                           ClipboardContent content;
                           // The words are joined again with single blanks, so a run of blanks
                           // survives only inside double quotes: set-text a, three blanks, b
                           // stores "a b". With no words at all the text is empty.
                           content.formats.push_back({QStringLiteral("text/plain"), args.join(u' ').toUtf8()});
                           m_clipboard.write(content);
                           // Makes the notifier take in the new content before the done line
                           // appears, so the next command already works with it. The other set
                           // commands that write the clipboard end the same way.
                           co_await m_container->clipboardState().refreshClipboard();
                           printLine(QStringLiteral("set-text done"));
                       });
        m_commands.add(
            QStringLiteral("history"), QStringLiteral("history"), [this](const QStringList&) -> QCoro::Task<> {
                // As it stands once every change already queued has been written (a push's entry
                // is stored after the push ended).
                QCoro::Task<> settled = m_container->history().runSerialized([]() -> QCoro::Task<> { co_return; });
                co_await std::move(settled);
                // No suspension happens inside the loop, so the entries can't change between two
                // printed lines. Without a fingerprint the field shows "-"; a missing alias or
                // text shows empty quotes.
                for (const ClipboardEntry& e : m_container->history().state())
                    printLine(QStringLiteral("history id=%1 pasted=%2 fingerprint=%3 alias=\"%4\" text=\"%5\"")
                                  .arg(e.id, e.pasted ? "true" : "false", e.fingerprint.value_or(QStringLiteral("-")),
                                       oneLine(e.alias.value_or(QString())), oneLine(e.text.value_or(QString()))));
                printLine(QStringLiteral("history end"));
                co_return;
            });
        const QString announceUsage = QStringLiteral("announce [force] [burst]");
        m_commands.add(QStringLiteral("announce"), announceUsage,
                       [this, announceUsage](const QStringList& args) -> QCoro::Task<> {
                           // Both words are optional and may come in either order; an unknown one
                           // throws before anything is sent.
                           for (const QString& arg : args)
                               if (arg != QLatin1String("force") && arg != QLatin1String("burst"))
                                   throw Error(QStringLiteral("usage: ") + announceUsage);
                           m_container->nearbyMulticast().announce(args.contains(QStringLiteral("burst")),
                                                                   args.contains(QStringLiteral("force")));
                           // The announcement isn't awaited, so this line says started, not done:
                           // it may still be under way when the next command runs.
                           printLine(QStringLiteral("announce started"));
                           co_return;
                       });
        m_commands.add(QStringLiteral("quick-check"), QStringLiteral("quick-check [force]"),
                       [this](const QStringList& args) -> QCoro::Task<> {
                           co_await m_container->nearbyDevices().checkKnownDevices(
                               args.contains(QStringLiteral("force")));
                           // Printed after the check has been awaited, so the count already
                           // reflects what the check changed in the registry.
                           printLine(QStringLiteral("quick-check done nearby=%1")
                                         .arg(m_container->nearbyDevices().state().devices.size()));
                       });
        m_commands.add(QStringLiteral("exit-announce"), QStringLiteral("exit-announce"),
                       [this](const QStringList&) -> QCoro::Task<> {
                           // Sends what quit sends but leaves the server running and the process
                           // alive, so the effect on the peers can be watched on its own.
                           co_await m_container->nearbyMulticast().sendExitAnnouncement();
                           printLine(QStringLiteral("exit-announce done"));
                       });
        m_commands.add(QStringLiteral("quit"), QStringLiteral("quit"), [this](const QStringList&) -> QCoro::Task<> {
            // A quit line is usually followed by the end of input, which raises a second quit.
            // That one gets the lock after the first and stops here, so the announcement, the stop
            // and "bye" happen once.
            if (m_quitting) co_return;
            m_quitting = true;
            // As the application's exit does.
            co_await m_container->nearbyMulticast().sendExitAnnouncement();
            // The server stops only after the exit announcement has been awaited. Transfers
            // started by send or fetch aren't waited for here.
            co_await m_container->server().stop();
            printLine(QStringLiteral("bye"));
            // Only asks the event loop to end. This handler still returns normally, and the node
            // is destroyed after exec has returned in main.
            QCoreApplication::exit(0);
        });
    }

    // The push and fetch commands with the clipboard contents they need and the cancels.
    void addTransferCommands()
    {
        m_commands.add(QStringLiteral("send"), QStringLiteral("send HOST PORT | send FINGERPRINT"),
                       [this](const QStringList& args) -> QCoro::Task<> {
                           // The target is settled while the command still holds the lock, so an
                           // unknown device gives an error line and "send started" never appears
                           // for it.
                           const Device device = co_await findTarget(args, QStringLiteral("send"));
                           co_await m_container->clipboardState().refreshClipboard();
                           printLine(QStringLiteral("send started"));
                           // Uploads may take long: other commands go on meanwhile.
                           startDetached(
                               [](Node* self, Device d) -> QCoro::Task<> {
                                   co_await self->m_tabActions->sendClipboardToDevice(std::move(d));
                                   // Marks the end of the call and not its success; a push that
                                   // was refused or cancelled without an exception prints it too.
                                   printLine(QStringLiteral("send done"));
                               }(this, device),
                               QStringLiteral("push"));
                       });
        m_commands.add(QStringLiteral("fetch"), QStringLiteral("fetch HOST PORT | fetch FINGERPRINT"),
                       [this](const QStringList& args) -> QCoro::Task<> {
                           // Unlike send, this needs no clipboard refresh first, as the content
                           // comes from the peer. There is no started line either; only the done
                           // line follows.
                           const Device device = co_await findTarget(args, QStringLiteral("fetch"));
                           // The peer may answer late: other commands go on meanwhile.
                           startDetached(
                               [](Node* self, Device d) -> QCoro::Task<> {
                                   co_await self->m_tabActions->fetchClipboardFromDevice(std::move(d));
                                   printLine(QStringLiteral("fetch done"));
                               }(this, device),
                               QStringLiteral("copy request"));
                       });
        m_commands.add(QStringLiteral("set-text-file"), QStringLiteral("set-text-file FILE"),
                       [this](const QStringList& args) -> QCoro::Task<> {
                           if (args.size() != 1) throw Error(QStringLiteral("usage: set-text-file FILE"));
                           const QByteArray bytes = readWholeFile(args.at(0));
                           // Stateless makes a character cut off at the end of the file count as
                           // an error. Otherwise the decoder would keep its first bytes and wait
                           // for more.
                           QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                           // decode only prepares the conversion; turning its result into a
                           // QString performs it. The variable is therefore needed for hasError to
                           // have something to report, although its text isn't used.
                           const QString text = utf8.decode(bytes);
                           Q_UNUSED(text);
                           if (utf8.hasError()) throw Error(QStringLiteral("not UTF-8 text: ") + args.at(0));
                           ClipboardContent content;
                           // The file's own bytes go on the clipboard and not the decoded text, so
                           // they arrive unchanged. A file that isn't UTF-8 has thrown by now and
                           // left the clipboard as it was.
                           content.formats.push_back({clipboard_mime::kText, bytes});
                           m_clipboard.write(content);
                           co_await m_container->clipboardState().refreshClipboard();
                           printLine(QStringLiteral("set-text-file done"));
                       });
        m_commands.add(QStringLiteral("set-html"), QStringLiteral("set-html HTML"),
                       [this](const QStringList& args) -> QCoro::Task<> {
                           if (args.isEmpty()) throw Error(QStringLiteral("usage: set-html HTML"));
                           const QByteArray html = args.join(u' ').toUtf8();
                           // HTML travels only beside a text: the text on the clipboard stays, or
                           // the HTML itself becomes the text when there is none.
                           QByteArray text = html;
                           // Must run before the write below, while the old content is still
                           // there. An empty text counts as none, so the HTML source stands in for
                           // it; if there were several filled text formats, the last would be
                           // taken.
                           for (const auto& [type, data] : m_clipboard.content().formats)
                               if (type == clipboard_mime::kText && !data.isEmpty()) text = data.bytes();
                           ClipboardContent content;
                           content.formats.push_back({clipboard_mime::kText, text});
                           content.formats.push_back({clipboard_mime::kHtml, html});
                           m_clipboard.write(content);
                           co_await m_container->clipboardState().refreshClipboard();
                           printLine(QStringLiteral("set-html done"));
                       });
        m_commands.add(QStringLiteral("set-image"), QStringLiteral("set-image FILE FORMAT"),
                       [this](const QStringList& args) -> QCoro::Task<> {
                           if (args.size() != 2) throw Error(QStringLiteral("usage: set-image FILE FORMAT"));
                           // Looked up before the file is read, so an unknown format fails without
                           // reading a large file. The name given decides the type; the file's
                           // bytes aren't compared with it.
                           const QString type = imageMimeType(args.at(1));
                           ClipboardContent content;
                           content.formats.push_back({type, readWholeFile(args.at(0))});
                           m_clipboard.write(content);
                           co_await m_container->clipboardState().refreshClipboard();
                           printLine(QStringLiteral("set-image done"));
                       });
        m_commands.add(QStringLiteral("cancel-send"), QStringLiteral("cancel-send"),
                       [this](const QStringList&) -> QCoro::Task<> {
                           const SendSessionsNotifier::Sessions& sessions = m_container->sendSessions().state();
                           if (sessions.empty()) throw Error(QStringLiteral("no send session to cancel"));
                           // Takes a copy of the id, since cancelling may remove the very entry
                           // that the key belongs to. Only the first session is cancelled; with
                           // several under way the command has to be given again.
                           const QString id = sessions.begin()->first;
                           m_container->sendSessions().cancelSession(id);
                           printLine(QStringLiteral("cancel-send done"));
                           co_return;
                       });
        m_commands.add(QStringLiteral("cancel-receive"), QStringLiteral("cancel-receive"),
                       [this](const QStringList&) -> QCoro::Task<> {
                           const std::optional<ServerState> server = m_container->server().state();
                           // A stopped server and a running one without a session give the same
                           // error, and the test order keeps an empty state from being read.
                           if (!server || !server->session) throw Error(QStringLiteral("nothing is being received"));
                           m_container->server().cancelReceive();
                           printLine(QStringLiteral("cancel-receive done"));
                           co_return;
                       });
    }

    // HOST PORT: the device that answers an info request there; FINGERPRINT: the nearby device
    // with that fingerprint.
    QCoro::Task<Device> findTarget(const QStringList& args, const QString& command)
    {
        // The number of words decides: one is a fingerprint and is looked up among the devices
        // already known, without network traffic; two are an address that is asked now and needn't
        // be in the registry.
        if (args.size() == 1) {
            // Compares the whole fingerprint exactly, letter case included, and returns a copy, so
            // later changes to the registry don't touch the device a transfer works with.
            for (const auto& [ip, device] : m_container->nearbyDevices().state().devices)
                if (device.fingerprint == args.at(0)) co_return device;
            throw Error(QStringLiteral("no nearby device with fingerprint ") + args.at(0));
        }
        // arg fills both places marked %1 with the same word, so send gives "usage: send HOST PORT
        // | send FINGERPRINT".
        if (args.size() != 2) throw Error(QStringLiteral("usage: %1 HOST PORT | %1 FINGERPRINT").arg(command));
        const int port = toPort(args.at(1));
        std::optional<Device> device = co_await m_container->discoveryClient().requestInfo(false, args.at(0), port);
        if (!device) throw Error(QStringLiteral("no device at ") + args.at(0));
        co_return *device;
    }

    // One line per change of a push's progress, at most every 10 % or 250 ms, and at its end.
    void printSendProgress()
    {
        const TransferProgressNotifier& progress = m_container->transferProgress();
        // Real time and not m_registryClock, so advance-clock doesn't disturb the spacing of the
        // lines.
        const Millis now = systemTime().now();
        for (const auto& [sessionId, session] : m_container->sendSessions().state()) {
            const auto fractions = progress.progress().find(sessionId);
            // A session can be listed before it has any progress. It is passed over and gets no
            // mark yet, so its first line appears with its first numbers.
            if (fractions == progress.progress().end()) continue;
            qint64 total = 0;
            double sent = 0;
            for (const auto& [fileId, file] : session.files) {
                // Files without a token count neither in the total nor in what was sent; otherwise
                // a session that transfers only some of its files could never reach its total.
                if (!file.token) continue;
                total += file.file.size;
                // Weighs each file's fraction by its size. Files of 1000 and 3000 bytes at 1.0 and
                // 0.5 give 1000 + 1500 = 2500 of 4000 bytes, a fraction of 0.625. A file with no
                // entry yet counts as 0.
                sent += fractions->value(fileId, 0.0) * static_cast<double>(file.file.size);
            }
            const qint64 sentBytes = static_cast<qint64>(sent);
            // With nothing but empty files the total is 0; the session then counts as complete and
            // the division is avoided.
            const double fraction = total > 0 ? sent / static_cast<double>(total) : 1.0;
            ProgressMark& mark = m_progressMarks[sessionId];
            // operator[] has just made a fresh mark if the session had none, and its time is still
            // the minimum. The tests below check first before they subtract that time, as now
            // minus the minimum would overflow.
            const bool first = mark.at == Millis::min();
            // Changes that add no whole byte stay silent. This also stops the last line from
            // repeating, since the next test lets a finished session through.
            if (!first && sentBytes == mark.sent) continue;
            // Say the last line showed 1000 of 10000 bytes. 1500 bytes 100 ms later is held back,
            // being 5 % more and too soon; 1500 after 300 ms is printed, and so is 2500 after 100
            // ms. Reaching 10000 is printed at once.
            if (!first && sentBytes < total && fraction - mark.fraction < 0.1 && now - mark.at < Millis(250)) continue;
            // Moves only when a line is printed, so small steps add up against the last printed
            // line until they are worth a new one.
            mark = ProgressMark{now, sentBytes, fraction};
            printLine(QStringLiteral("progress session=%1 sent=%2 total=%3").arg(sessionId).arg(sentBytes).arg(total));
        }
        // Ended sessions leave no marks behind.
        for (auto it = m_progressMarks.begin(); it != m_progressMarks.end();)
            it = m_container->sendSessions().state().find(it->first) ? std::next(it) : m_progressMarks.erase(it);
    }

    void printAnswer(const QString& command, const std::optional<Device>& device, const QString& ip, int port)
    {
        if (!device) {
            printLine(command + QStringLiteral(" none"));
            return;
        }
        // The device's own fingerprint is printed as fingerprint=, and the one the registry
        // observed for this address and port as tls=, so a test can compare the two. "-" means
        // that none was observed.
        const std::optional<QString> tls = m_container->fingerprintRegistry().observed(ip, port);
        printLine(command + QLatin1Char(' ') + describe(*device) + QStringLiteral(" tls=") +
                  tls.value_or(QStringLiteral("-")));
    }

    // Prints a block that ends with "status end", because the number of nearby lines in between
    // varies. A stopped server has no port or alias to show, so its line lacks both fields.
    void printStatus()
    {
        const std::optional<ServerState> server = m_container->server().state();
        const NearbyDevicesState nearby = m_container->nearbyDevices().state();
        const QString fingerprint = m_container->securityContext().state().certificateHash;
        // The alias is filled in last, so a text like %2 inside it can't be taken for a marker by
        // a later arg call.
        if (server)
            printLine(QStringLiteral("status server=running port=%1 fingerprint=%2 nearby=%3 alias=\"%4\"")
                          .arg(server->port)
                          .arg(fingerprint)
                          .arg(nearby.devices.size())
                          .arg(server->alias));
        else
            printLine(QStringLiteral("status server=stopped fingerprint=%1 nearby=%2")
                          .arg(fingerprint)
                          .arg(nearby.devices.size()));
        for (const auto& [ip, device] : nearby.devices)
            printLine(QStringLiteral("nearby ") + describe(device));
        printLine(QStringLiteral("status end"));
    }

    // The order of the members is part of the design: they are destroyed from the last to the
    // first, so the reader and the discovery references go before the container, and the container
    // before the store, clock, clipboard and UI it points to.
    NodeOptions m_options;
    LocaleSettingsApplier m_locale;
    NodeUiServices m_ui;
    MemoryClipboardAccess m_clipboard;
    // The registry's time rules run on it; sockets keep real time.
    ShiftedTimeSource m_registryClock;
    // Opened by run and lent to the container as a plain pointer, so it must not be replaced while
    // the container lives.
    std::unique_ptr<PreferencesStore> m_store;
    std::unique_ptr<StateContainer> m_container;
    std::unique_ptr<NodeDiscovery> m_discovery;
    NodeCommands m_commands;
    // Null until the end of run; no command line is read from stdin before it exists.
    std::unique_ptr<StdinLineReader> m_reader;
    std::unique_ptr<ClipboardTabActions> m_tabActions;
    // The last progress line printed per send session.
    struct ProgressMark {
        // The minimum means that no line has been printed for the session yet, which lets its
        // first one through without any waiting.
        Millis at = Millis::min();
        qint64 sent = 0;
        double fraction = 0;
    };
    std::map<QString, ProgressMark> m_progressMarks;
    // Taken by onLine for each command; waiting lines queue up on it.
    AsyncMutex m_lock;
    // Set by the first quit before it suspends and never cleared.
    bool m_quitting = false;
};

} // namespace

// Returns 2 without starting anything when the test namespace isn't marked or the options are
// wrong. After that the result is the code handed to QCoreApplication::exit, which is 0 for quit.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Qt builds its standard data and settings paths from these two names, so they are set before
    // anything can ask for such a path.
    QCoreApplication::setOrganizationName(QStringLiteral("Loomtide"));
    QCoreApplication::setApplicationName(QStringLiteral("Loomtide"));

    // The node talks to whatever network it finds; only a test namespace is safe for that.
    if (qgetenv("LOOMTIDE_IN_TEST_NAMESPACE") != "1") {
        std::fputs("loomtide-node: refusing to run outside a test network namespace (LOOMTIDE_IN_TEST_NAMESPACE=1 "
                   "is not set)\n",
                   stderr);
        return 2;
    }
    NodeOptions options;
    try {
        options = parseNodeOptions(QCoreApplication::arguments().mid(1));
    } catch (const std::exception& e) {
        // Goes to stderr, so that stdout carries nothing but the node's answer lines.
        std::fprintf(stderr, "loomtide-node: %s\n", errorText(e).toLocal8Bit().constData());
        return 2;
    }
    // Set before the node is built, so its first records already pass the chosen level and reach
    // the printer.
    LogRoot::setLevel(options.verbose ? LogLevel::All : LogLevel::Info);
    LogRoot::addListener(logRecordPrinter);

    // Declared after app and therefore destroyed before it, while Qt is still there for the node's
    // objects. It stays on this stack frame until exec returns, which the pointers held by
    // handlers and detached coroutines rely on.
    Node node(std::move(options));
    startDetached(
        [](Node& n) -> QCoro::Task<> {
            try {
                // Covers errors of the start only. Once run has returned, commands report their
                // own errors through dispatch and the node keeps going.
                co_await n.run();
            } catch (const std::exception& e) {
                printLine(QStringLiteral("error: ") + errorText(e));
                QCoreApplication::exit(1);
            }
        }(node),
        QStringLiteral("node start"));
    return app.exec();
}
