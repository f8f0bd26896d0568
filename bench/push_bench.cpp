// Clipboard pushes between two headless nodes on two test hosts joined by veth: throughput of
// image pushes and the receiver's peak resident memory, beside a raw upload of the same file over
// the same link (our HTTP client against a bare upload route, and curl). Run as root inside a
// network namespace (scripts/bench push_bench). Prints figures; asserts nothing about time.
// --quick: 16 and 64 MiB, one round. --rounds N: rounds per size (default 2). --sizes 256,1024:
// the sizes in MiB. The data folders and the body files live on tmpfs (/dev/shm) so that both the
// push and the raw upload see the same (no) disk work; --disk keeps them in the default temporary
// folder. --text N: instead, N short text pushes to the paired receiver by fingerprint beside N
// fresh-connection POSTs of our client to the same server (data folders on disk unless --tmpfs).
// --history N: both nodes start with N history entries of 36 KB texts each (166 make a 6 MB
// preferences file) and a history depth of 1,000. --node PATH: the node binary to drive (another
// build's, to compare side by side).
//
// Goals it reports: receiver memory growth under 32 MiB for every size; push throughput at least
// 90% of the raw upload; a short text push at most 1.3 times one fresh-connection POST.

#include "bench_support.h"
#include "core/model/clipboard_entry.h"
#include "core/security/peer_fingerprint_registry.h"
#include "core/security/security_context.h"
#include "core/store/preferences_file.h"
#include "core/util/error.h"
#include "network/client/peer_http_clients.h"
#include "network/http/http_client.h"
#include "network/http/http_server.h"
#include "network/send/upload_plan.h"
#include "node_process.h"
#include "test_hosts.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QSslKey>
#include <QSslSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unistd.h>
#include <vector>

using namespace loomtide;
using namespace loomtide::e2e;
using bench::kMiB;
using bench::residentMemoryKiB;
using bench::toMiB;

namespace {

const QString kAddress1 = QStringLiteral("192.168.77.1");
const QString kAddress2 = QStringLiteral("192.168.77.2");
constexpr int kTransferTimeoutMs = 600'000;

[[noreturn]] void fail(const QString& why)
{
    throw std::runtime_error(why.toStdString());
}

StoredSecurityContext readIdentity(const QString& dir)
{
    QFile file(dir + QStringLiteral("/identity"));
    if (!file.open(QIODevice::ReadOnly)) fail(QStringLiteral("cannot read the identity"));
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.size() < 3) fail(QStringLiteral("the identity file is incomplete"));
    StoredSecurityContext identity;
    identity.privateKey = QString::fromLatin1(lines[0]);
    identity.certificate = QString::fromLatin1(lines[1]);
    identity.certificateHash = QString::fromLatin1(lines[2]);
    return identity;
}

// ---- children inside the hosts ----

// The raw upload's receiving end, on host 2: the bare upload route, no sessions, no tokens.
// Ends when its standard input closes.
int serve(const QString& dir, const QString& address)
{
    const StoredSecurityContext identity = readIdentity(dir);
    HttpRouter router;
    bench::addUploadRoute(router, dir);
    HttpServer server(std::move(router));
    server.listen(QHostAddress(address), 0,
                  serverTlsConfiguration(toCertificatePem(identity.certificate), toPrivateKeyPem(identity.privateKey)));
    std::printf("port %u\n", static_cast<unsigned>(server.port()));
    std::fflush(stdout);
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        char buffer[256];
        if (::read(0, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    return QCoreApplication::exec();
}

// The raw upload's sending end, on host 1: one POST of the file on a fresh TLS connection with our
// client in chunks of chunkSize; prints "upload seconds=S" (connection, handshake, body and answer) or "upload error:
// TEXT".
QCoro::Task<int> upload(QString dir, QString url, QString path, qint64 chunkSize)
{
    const StoredSecurityContext identity = readIdentity(dir);
    PeerFingerprintRegistry registry{systemTime()};
    HttpClientOptions options;
    options.connectTimeout = Millis{10'000};
    options.sendTimeout = Millis{60'000};
    options.receiveTimeout = Millis{60'000};
    const std::shared_ptr<HttpClient> client = createTlsHttpClient(identity, registry, options);
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        std::printf("upload error: cannot read %s\n", qPrintable(path));
        co_return 1;
    }
    const qint64 size = file->size();
    HttpClientRequest request{"POST", QUrl(url)};
    request.expectedFingerprint = identity.certificateHash;
    request.headers.push_back({"Content-Type", "application/octet-stream"});
    request.stream = HttpBodyStream{file, size, chunkSize};
    QElapsedTimer timer;
    timer.start();
    HttpAnswer answer = co_await client->send(std::move(request));
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    if (answer.body != "{\"bytes\":" + QByteArray::number(size) + "}") {
        std::printf("upload error: the server answered %d %s\n", answer.status, answer.body.constData());
        co_return 1;
    }
    std::printf("upload seconds=%.6f\n", seconds);
    co_return 0;
}

// The reference of a short push, on host 1: count bare TLS handshakes with this identity, then
// count fresh-connection POSTs of our client to the same server (an upload without its parameters,
// answered 400 at once). Prints "handshake ms=A,B,..." and "post ms=A,B,...".
QCoro::Task<int> post(QString dir, QString url, QString fingerprint, int count)
{
    const StoredSecurityContext identity = readIdentity(dir);
    const QUrl target(url);
    QStringList handshakes;
    for (int i = 0; i < count; ++i) {
        QSslSocket socket;
        socket.setSslConfiguration(clientTlsConfiguration(identity));
        socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        QEventLoop loop;
        QObject::connect(&socket, &QSslSocket::encrypted, &loop, &QEventLoop::quit);
        QObject::connect(&socket, &QSslSocket::errorOccurred, &loop, &QEventLoop::quit);
        QElapsedTimer timer;
        timer.start();
        socket.connectToHostEncrypted(target.host(), static_cast<quint16>(target.port()));
        loop.exec();
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        if (!socket.isEncrypted()) {
            std::printf("post error: handshake failed: %s\n", qPrintable(socket.errorString()));
            co_return 1;
        }
        socket.abort();
        handshakes << QString::number(ms, 'f', 3);
    }
    std::printf("handshake ms=%s\n", qPrintable(handshakes.join(QLatin1Char(','))));

    PeerFingerprintRegistry registry{systemTime()};
    HttpClientOptions options;
    options.connectTimeout = Millis{10'000};
    options.sendTimeout = Millis{10'000};
    options.receiveTimeout = Millis{10'000};
    const std::shared_ptr<HttpClient> client = createTlsHttpClient(identity, registry, options);
    QStringList posts;
    for (int i = 0; i < count; ++i) {
        HttpClientRequest request{"POST", target};
        request.expectedFingerprint = fingerprint;
        request.headers.push_back({"Content-Type", "application/json"});
        request.body = "{}";
        QElapsedTimer timer;
        timer.start();
        int status = 0;
        try {
            HttpAnswer answer = co_await client->send(std::move(request));
            status = answer.status;
        } catch (const HttpRequestError& e) {
            status = e.answer() ? e.answer()->status : -1;
            if (status < 0) {
                std::printf("post error: %s\n", e.what());
                co_return 1;
            }
        }
        posts << QString::number(static_cast<double>(timer.nsecsElapsed()) / 1e6, 'f', 3);
        Q_UNUSED(status);
    }
    std::printf("post ms=%s\n", qPrintable(posts.join(QLatin1Char(','))));
    co_return 0;
}

// ---- the measuring parent ----

struct Figures {
    double seconds = 0;
    double prepSeconds = 0;    // push only: from the send command to the paste request (info, history file)
    double uploadSeconds = 0;  // push only: from the sender's first upload line to its end
    double tailSeconds = 0;    // push only: from the uploads' end to the push's (the history file's write)
    qint64 baseKiB = 0;        // receiver VmHWM before
    qint64 peakKiB = 0;        // receiver VmHWM after
    qint64 transferRssKiB = 0; // push only: highest VmRSS seen while the push ran
};

std::pair<qint64, qint64> memoryOf(qint64 pid)
{
    return residentMemoryKiB(QStringLiteral("/proc/%1/status").arg(pid));
}

// Waits for a line while sampling a process's VmRSS; the line or empty.
QString waitSampling(HostProcess& process, const QRegularExpression& pattern, int timeoutMs, qint64 pid,
                     qint64& highestRss)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const QString line = process.waitForLine(pattern, 20);
        highestRss = std::max(highestRss, memoryOf(pid).second);
        if (!line.isEmpty()) return line;
        if (timer.elapsed() > timeoutMs || !process.isRunning()) return {};
    }
}

// The regular files under a data folder's History directory.
QStringList historyFiles(const QString& dataFolder)
{
    QStringList out;
    QDirIterator it(dataFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QStringLiteral("/History/"))) out << path;
    }
    return out;
}

void clearHistoryFiles(const QString& dataFolder)
{
    for (const QString& path : historyFiles(dataFolder))
        QFile::remove(path);
}

// Same size and the same bytes at the start, the middle and the end.
bool sameContents(const QString& a, const QString& b)
{
    QFile fa(a);
    QFile fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size()) return false;
    const qint64 size = fa.size();
    for (const qint64 at : {qint64(0), size / 2, std::max<qint64>(0, size - kMiB)}) {
        fa.seek(at);
        fb.seek(at);
        if (fa.read(kMiB) != fb.read(kMiB)) return false;
    }
    return true;
}

struct Run {
    TestHosts& hosts;
    QString work;
    QString self;
    StoredSecurityContext identity;

    QTemporaryDir senderData;
    QTemporaryDir receiverData;
    HostProcess* sender = nullptr;
    HostProcess* receiver = nullptr;
    QString receiverPort;
    QString pairedFingerprint;
    QString node = nodeBinary();

    QString allLines(HostProcess* process) const { return process->lines().join(QLatin1Char('\n')); }

    QString startNode(HostProcess*& process, int host, const QString& data, const QString& alias)
    {
        process = &hosts.start(
            host, QStringList{node, QStringLiteral("--data"), data, QStringLiteral("--alias"), alias} + kQuietDiscovery,
            {QStringLiteral("LOOMTIDE_IN_TEST_NAMESPACE=1")});
        const QString ready = process->waitForLine(QRegularExpression(QStringLiteral("^(ready |error: )")), 30'000);
        if (!ready.startsWith(QStringLiteral("ready ")))
            fail(alias + QStringLiteral(" did not start:\n") + allLines(process));
        return ready;
    }

    void stopNode(HostProcess*& process)
    {
        if (!process) return;
        process->send(QStringLiteral("quit"));
        process->waitForLine(QRegularExpression(QStringLiteral("^bye$")), 10'000);
        process->stop(2000);
        process = nullptr;
    }

    // A fresh receiver process on the same data folder, so its peak memory belongs to one push;
    // pairs again only when its identity changed.
    void restartReceiver()
    {
        stopNode(receiver);
        const QString ready = startNode(receiver, 2, receiverData.path(), QStringLiteral("Receiver"));
        receiverPort = fieldOf(ready, QStringLiteral("port"));
        const QString fingerprint = fieldOf(ready, QStringLiteral("fingerprint"));
        if (fingerprint == pairedFingerprint) return;
        sender->send(QStringLiteral("pair ") + kAddress2 + QLatin1Char(' ') + receiverPort);
        if (receiver->waitForLine(QRegularExpression(QStringLiteral("^pairing-request "))).isEmpty())
            fail(QStringLiteral("no pairing request reached the receiver:\n") + allLines(sender));
        receiver->send(QStringLiteral("approve"));
        if (sender->waitForLine(QStringLiteral("snackbar info: Paired with \u2068Receiver\u2069")).isEmpty() ||
            sender->waitForLine(QStringLiteral("pair done")).isEmpty())
            fail(QStringLiteral("pairing failed:\n") + allLines(sender));
        pairedFingerprint = fingerprint;
    }

    void setImage(const QString& path)
    {
        sender->send(QStringLiteral("set-image ") + path + QStringLiteral(" tiff"));
        const QString answer =
            sender->waitForLine(QRegularExpression(QStringLiteral("^(set-image done|error: )")), kTransferTimeoutMs);
        if (answer != QStringLiteral("set-image done"))
            fail(QStringLiteral("set-image failed: ") + (answer.isEmpty() ? QStringLiteral("no answer") : answer));
    }

    Figures push(const QString& path, qint64 size)
    {
        restartReceiver();
        const qint64 pid = receiver->pid();
        Figures figures;
        figures.baseKiB = memoryOf(pid).first;
        figures.transferRssKiB = memoryOf(pid).second;

        QElapsedTimer timer;
        timer.start();
        sender->send(QStringLiteral("send ") + kAddress2 + QLatin1Char(' ') + receiverPort);
        const QRegularExpression progress(QStringLiteral(
            "^(send done|error: )|\\[TCP\\] (Sending /PASTE|Uploading \\S+ to |Uploading (finished|was))"));
        std::optional<qint64> uploadStart;
        std::optional<qint64> uploadEnd;
        QString outcome;
        for (;;) {
            const QString line = waitSampling(*sender, progress, kTransferTimeoutMs, pid, figures.transferRssKiB);
            if (line.isEmpty()) fail(QStringLiteral("the push did not end:\n") + allLines(sender));
            if (line.startsWith(QStringLiteral("error: "))) fail(QStringLiteral("send failed: ") + line);
            if (line.contains(QStringLiteral("Uploading finished")) || line.contains(QStringLiteral("Uploading was"))) {
                outcome = line;
                uploadEnd = timer.nsecsElapsed();
            } else if (line.contains(QStringLiteral("] Sending /PASTE")))
                figures.prepSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
            else if (line.contains(QStringLiteral("] Uploading ")) && !uploadStart)
                uploadStart = timer.nsecsElapsed();
            if (line == QStringLiteral("send done")) break;
        }
        const qint64 end = timer.nsecsElapsed();
        figures.seconds = static_cast<double>(end) / 1e9;
        if (uploadStart) figures.uploadSeconds = static_cast<double>(end - *uploadStart) / 1e9;
        if (uploadEnd) figures.tailSeconds = static_cast<double>(end - *uploadEnd) / 1e9;
        if (!outcome.contains(QStringLiteral("finished successfully")))
            fail(QStringLiteral("the push did not succeed (%1):\n").arg(outcome) + allLines(sender));

        // The receiver saved it into its history; then it tries the clipboard (random bytes are no
        // image it can decode) and answers with a snack bar.
        if (receiver->waitForLine(QRegularExpression(QStringLiteral("^snackbar ")), 60'000).isEmpty())
            fail(QStringLiteral("the receiver did not finish:\n") + allLines(receiver));
        QString saved;
        for (const QString& file : historyFiles(receiverData.path()))
            if (!file.endsWith(QStringLiteral(".uploading")) && QFileInfo(file).size() == size) saved = file;
        if (saved.isEmpty() || !sameContents(saved, path))
            fail(QStringLiteral("the receiver's history holds no copy of the image:\n") + allLines(receiver));
        figures.peakKiB = memoryOf(pid).first;
        figures.transferRssKiB = std::max(figures.transferRssKiB, memoryOf(pid).second);

        clearHistoryFiles(receiverData.path());
        clearHistoryFiles(senderData.path());
        return figures;
    }

    // The bare upload server on host 2 and its upload URL.
    std::pair<HostProcess&, QString> startRawServer()
    {
        HostProcess& server = hosts.start(2, {self, QStringLiteral("--serve"), work, kAddress2});
        const QString portLine = server.waitForLine(QRegularExpression(QStringLiteral("^port ")), 30'000);
        if (portLine.isEmpty()) fail(QStringLiteral("the raw upload server did not start"));
        return {server, QStringLiteral("https://%1:%2/upload").arg(kAddress2, portLine.mid(5).trimmed())};
    }

    Figures rawUpload(const QString& path, qint64 chunkSize)
    {
        auto [server, url] = startRawServer();
        Figures figures;
        figures.baseKiB = memoryOf(server.pid()).first;
        HostProcess& client =
            hosts.start(1, {self, QStringLiteral("--upload"), work, url, path, QString::number(chunkSize)});
        const QString result = client.waitForLine(QRegularExpression(QStringLiteral("^upload ")), kTransferTimeoutMs);
        if (!result.startsWith(QStringLiteral("upload seconds=")))
            fail(QStringLiteral("the raw upload failed: ") + (result.isEmpty() ? QStringLiteral("no answer") : result));
        figures.seconds = fieldOf(result, QStringLiteral("seconds")).toDouble();
        figures.peakKiB = memoryOf(server.pid()).first;
        client.stop(1000);
        server.stop(1000);
        return figures;
    }

    // curl -T on host 1 against the same route; its own time_total.
    Figures curlUpload(const QString& path, qint64 size)
    {
        auto [server, url] = startRawServer();
        Figures figures;
        figures.baseKiB = memoryOf(server.pid()).first;
        QString output;
        const int rc = runCommand(QStringLiteral("ip"),
                                  {QStringLiteral("netns"), QStringLiteral("exec"), hosts.namespaceName(1),
                                   QStringLiteral("curl"), QStringLiteral("-k"), QStringLiteral("-sS"),
                                   QStringLiteral("-H"), QStringLiteral("Content-Type: application/octet-stream"),
                                   QStringLiteral("-w"), QStringLiteral("\n%{http_code} %{time_total}"),
                                   QStringLiteral("-X"), QStringLiteral("POST"), QStringLiteral("-T"), path, url},
                                  &output, kTransferTimeoutMs);
        const QStringList lines = output.split(QLatin1Char('\n'));
        const QStringList result = lines.value(1).split(QLatin1Char(' '));
        if (rc != 0 || lines.value(0) != QStringLiteral("{\"bytes\":%1}").arg(size) || result.value(0) != "200")
            fail(QStringLiteral("curl's upload did not arrive whole: ") + output);
        figures.seconds = result.value(1).toDouble();
        figures.peakKiB = memoryOf(server.pid()).first;
        server.stop(1000);
        return figures;
    }
};

struct Row {
    qint64 size = 0;
    std::vector<Figures> pushes;
    std::vector<Figures> raws;        // our client, the push's chunk size
    std::vector<Figures> smallChunks; // our client, its default 256 KiB chunks (as the transport bench)
    std::vector<Figures> curls;
};

double median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// The median rate of the rounds in MiB/s.
double medianRate(qint64 size, const std::vector<Figures>& rounds, double Figures::*seconds = &Figures::seconds)
{
    std::vector<double> rates;
    for (const Figures& f : rounds)
        if (f.*seconds > 0) rates.push_back(static_cast<double>(size) / static_cast<double>(kMiB) / (f.*seconds));
    return median(rates);
}

void report(const std::vector<Row>& rows, int rounds, qint64 senderPeakKiB, const QString& storage)
{
    std::printf("\nimage pushes (tiff, sent unchanged) from host 1 to host 2 over veth, median of %d rounds, MiB/s;\n"
                "  data folders and body files: %s\n"
                "  push   = from the send command to its end; prep = its seconds before the paste request (median)\n"
                "           (the node's info request, the image written to the sender's history)\n"
                "  tail   = seconds from the uploads' end to the push's (the sender's history file written)\n"
                "  upload = from the sender's upload line to the end of the push\n"
                "  raw    = our HTTP client, fresh TLS connection, bare upload route, the push's chunk size;\n"
                "           raw256 the same with 256 KiB chunks; curl = curl -T; ratio = push / raw\n"
                "  receiver VmHWM in MiB, a fresh receiver per push, before -> after (worst round);\n"
                "  RSS = highest receiver VmRSS sampled during the push.\n\n",
                rounds, qPrintable(storage));
    std::printf("  %-8s %7s %6s %6s %7s %7s %7s %7s %6s %25s %6s\n", "size", "push", "prep", "tail", "upload", "raw",
                "raw256", "curl", "ratio", "receiver VmHWM", "RSS");
    bool memoryGoal = true;
    bool rateGoal = true;
    for (const Row& row : rows) {
        const double push = medianRate(row.size, row.pushes);
        const double uploadPart = medianRate(row.size, row.pushes, &Figures::uploadSeconds);
        const double raw = medianRate(row.size, row.raws);
        const double raw256 = medianRate(row.size, row.smallChunks);
        const double curl = medianRate(row.size, row.curls);
        const Figures* worst = &row.pushes.front();
        qint64 highestRss = 0;
        std::vector<double> preps;
        std::vector<double> tails;
        for (const Figures& f : row.pushes) {
            if (f.peakKiB - f.baseKiB > worst->peakKiB - worst->baseKiB) worst = &f;
            highestRss = std::max(highestRss, f.transferRssKiB);
            preps.push_back(f.prepSeconds);
            tails.push_back(f.tailSeconds);
        }
        const double growth = toMiB(worst->peakKiB - worst->baseKiB);
        const double ratio = raw > 0 ? push / raw : 0;
        memoryGoal = memoryGoal && growth < 32.0;
        rateGoal = rateGoal && ratio >= 0.9;
        const QString size = QString::number(row.size / kMiB) + QStringLiteral(" MiB");
        std::printf("  %-8s %7.1f %6.2f %6.2f %7.1f %7.1f %7.1f %7.1f %5.0f%% %7.1f -> %6.1f (+%5.1f) %6.1f\n",
                    qPrintable(size), push, median(preps), median(tails), uploadPart, raw, raw256, curl, 100.0 * ratio,
                    toMiB(worst->baseKiB), toMiB(worst->peakKiB), growth, toMiB(highestRss));
    }
    qint64 rawServerPeak = 0;
    for (const Row& row : rows)
        for (const Figures& f : row.raws)
            rawServerPeak = std::max(rawServerPeak, f.peakKiB);
    std::printf("\ngoal: receiver memory growth under 32 MiB for every size: %s\n", memoryGoal ? "met" : "NOT met");
    std::printf("goal: push throughput at least 90%% of the raw upload: %s\n", rateGoal ? "met" : "NOT met");
    std::printf("raw upload server VmHWM %.1f MiB at most; sender node VmHWM %.1f MiB (the image is on its\n"
                "in-memory clipboard)\n",
                toMiB(rawServerPeak), toMiB(senderPeakKiB));
}

std::vector<double> parseMillis(const QString& line)
{
    std::vector<double> out;
    for (const QString& item : line.section(QLatin1Char('='), 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        out.push_back(item.toDouble());
    return out;
}

struct WriteProbe {
    double medianMs = 0;
    qint64 bytes = 0;
};

// The largest JSON file of a data folder (its preferences) written count times as a change writes
// it, to a probe file beside it.
WriteProbe probeHistoryWrite(const QString& dataFolder, int count)
{
    QString preferences;
    qint64 largest = -1;
    QDirIterator files(dataFolder, QDir::Files);
    while (files.hasNext()) {
        const QString path = files.next();
        if (path.endsWith(QStringLiteral(".json")) && QFileInfo(path).size() > largest) {
            largest = QFileInfo(path).size();
            preferences = path;
        }
    }
    QFile source(preferences);
    if (!source.open(QIODevice::ReadOnly)) fail(QStringLiteral("no preferences file in ") + dataFolder);
    const QByteArray bytes = source.readAll();
    const QString probe = dataFolder + QStringLiteral("/bench-write-probe.json");
    std::vector<double> writes;
    for (int i = 0; i < count; ++i) {
        QElapsedTimer timer;
        timer.start();
        PreferencesFile::writeAtomically(probe, bytes);
        writes.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    QFile::remove(probe);
    return WriteProbe{median(writes), bytes.size()};
}

// A history of count entries of 36 KB texts (escaping included: quotes, line breaks, accents) in the
// data folder's preferences, newest first, at the largest depth.
void seedHistory(const QString& dataFolder, int count)
{
    QString text;
    const QString line = QStringLiteral("The \"quick\" brown fox jumps over the lazy dog; 0123456789 \u00e9\u00e8 "
                                        "\u4e2d\u6587.\n");
    while (text.size() < 36 * 1024)
        text += line;
    text.truncate(36 * 1024);
    Json list = Json::array();
    const QDateTime newest = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < count; ++i) {
        ClipboardEntry entry;
        entry.id = QStringLiteral("seed%1").arg(i);
        entry.text = QStringLiteral("%1: ").arg(i) + text;
        entry.timestamp = newest.addSecs(-60LL * i);
        entry.fingerprint = QStringLiteral("5eed");
        entry.alias = QStringLiteral("Seeded device");
        entry.pasted = false;
        list.push_back(jsonText(entry.toJson()).toStdString());
    }
    Json object = Json::object();
    object["history_depth"] = 1000;
    object["history"] = std::move(list);
    QDir().mkpath(dataFolder);
    PreferencesFile::writeAtomically(dataFolder + QStringLiteral("/preferences.json"),
                                     QByteArray::fromStdString(object.dump(2)));
}

// Short text pushes by fingerprint, each from the send command to "send done", beside fresh
// handshakes and fresh-connection POSTs of our client to the same receiver, and the receiver's
// preferences file written as a history change writes it (atomically, synced).
void textLatency(Run& r, int count)
{
    const QString senderPort =
        fieldOf(r.startNode(r.sender, 1, r.senderData.path(), QStringLiteral("Sender")), QStringLiteral("port"));
    r.restartReceiver();
    // By fingerprint: the receiver announces itself, so the sender has it among its nearby devices.
    r.receiver->send(QStringLiteral("hello ") + kAddress1 + QLatin1Char(' ') + senderPort);
    if (!r.receiver->waitForLine(QRegularExpression(QStringLiteral("^hello "))).startsWith(QStringLiteral("hello ip=")))
        fail(QStringLiteral("the sender does not answer hello:\n") + r.allLines(r.receiver));
    r.sender->send(QStringLiteral("set-text a short text from the push benchmark"));
    if (r.sender->waitForLine(QStringLiteral("set-text done")).isEmpty()) fail(QStringLiteral("set-text failed"));

    // The receiver takes 20 pushes a minute from one address: a fresh receiver every 10, each
    // warmed by one push that is not counted.
    std::vector<double> pushes;
    std::vector<double> preps; // from the send command to the paste request's log line
    for (int done = 0, sinceStart = 0; done < count; ++sinceStart) {
        if (sinceStart == 11) {
            r.restartReceiver();
            sinceStart = 0;
        }
        const bool counted = sinceStart > 0;
        QElapsedTimer timer;
        timer.start();
        r.sender->send(QStringLiteral("send ") + r.pairedFingerprint);
        const QRegularExpression step(QStringLiteral("^(send done|error: )|\\] Sending /PASTE"));
        QString end;
        double requestAt = -1;
        while (end.isEmpty()) {
            const QString line = r.sender->waitForLine(step, kTransferTimeoutMs);
            if (line.isEmpty() || line.startsWith(QStringLiteral("error: ")) || line == QStringLiteral("send done"))
                end = line.isEmpty() ? QStringLiteral("no answer") : line;
            else
                requestAt = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        }
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        if (end != QStringLiteral("send done")) fail(QStringLiteral("the text push failed:\n") + r.allLines(r.sender));
        if (r.receiver->waitForLine(QRegularExpression(QStringLiteral("^snackbar ")), 10'000).isEmpty())
            fail(QStringLiteral("the receiver did not take the text:\n") + r.allLines(r.receiver));
        if (counted) {
            pushes.push_back(ms);
            if (requestAt >= 0) preps.push_back(requestAt);
            ++done;
        }
    }

    // What the harness itself adds: a command without network work, through the same pipes.
    std::vector<double> roundTrips;
    for (int i = 0; i < count; ++i) {
        QElapsedTimer timer;
        timer.start();
        r.sender->send(QStringLiteral("clipboard"));
        if (r.sender->waitForLine(QRegularExpression(QStringLiteral("^clipboard "))).isEmpty())
            fail(QStringLiteral("the sender does not answer"));
        roundTrips.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }

    const QString url = QStringLiteral("https://%1:%2/corvel/vantor/upload").arg(kAddress2, r.receiverPort);
    HostProcess& client =
        r.hosts.start(1, {r.self, QStringLiteral("--post"), r.work, url, r.pairedFingerprint, QString::number(count)});
    const QString handshakeLine =
        client.waitForLine(QRegularExpression(QStringLiteral("^(handshake|post error)")), 60'000);
    const QString postLine = client.waitForLine(QRegularExpression(QStringLiteral("^post ")), 60'000);
    if (!handshakeLine.startsWith(QStringLiteral("handshake ms=")) || !postLine.startsWith(QStringLiteral("post ms=")))
        fail(QStringLiteral("the reference POSTs failed: ") + handshakeLine + QLatin1Char(' ') + postLine);
    client.stop(1000);

    // The history writes: each side's preferences file as it is now, written as a change writes it.
    const WriteProbe receiverWrite = probeHistoryWrite(r.receiverData.path(), count);
    const WriteProbe senderWrite = probeHistoryWrite(r.senderData.path(), count);
    r.stopNode(r.receiver);
    r.stopNode(r.sender);

    const double push = median(pushes);
    const double post = median(parseMillis(postLine));
    const double handshake = median(parseMillis(handshakeLine));
    std::printf("\nshort text push to the paired receiver by fingerprint, median of %d, ms (node %s):\n", count,
                qPrintable(r.node));
    std::printf("  push (send command to send done)          %7.2f  (min %.2f, max %.2f)\n", push,
                *std::min_element(pushes.begin(), pushes.end()), *std::max_element(pushes.begin(), pushes.end()));
    std::printf(
        "    of it before the paste request          %7.2f  (finding the device, its info, the history entry)\n",
        median(preps));
    std::printf("  reference: one fresh-connection POST      %7.2f\n", post);
    std::printf("  phases:\n");
    std::printf("    TLS handshake                           %7.2f\n", handshake);
    std::printf("    request to answer (POST - handshake)    %7.2f\n", post - handshake);
    std::printf("    the receiver's history write            %7.2f  (preferences file of %lld bytes, atomic, synced)\n",
                receiverWrite.medianMs, static_cast<long long>(receiverWrite.bytes));
    std::printf("    the sender's history write              %7.2f  (preferences file of %lld bytes, atomic, synced)\n",
                senderWrite.medianMs, static_cast<long long>(senderWrite.bytes));
    std::printf("  a node command's round trip, no network   %7.2f\n", median(roundTrips));
    std::printf("  push - POST                               %7.2f\n", push - post);
    std::printf("goal: a short text push at most 1.3 times the POST: %s (%.2f)\n",
                push <= 1.3 * post ? "met" : "NOT met", post > 0 ? push / post : 0.0);
}

void run(const QStringList& args)
{
    std::vector<qint64> sizes{16 * kMiB, 256 * kMiB, 1024 * kMiB};
    int rounds = 2;
    if (args.contains(QStringLiteral("--quick"))) {
        sizes = {16 * kMiB, 64 * kMiB};
        rounds = 1;
    }
    if (const qsizetype at = args.indexOf(QStringLiteral("--rounds")); at >= 0)
        rounds = std::max(1, args.value(at + 1).toInt());
    if (const qsizetype at = args.indexOf(QStringLiteral("--sizes")); at >= 0) {
        sizes.clear();
        for (const QString& item : args.value(at + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
            sizes.push_back(item.toLongLong() * kMiB);
    }
    const qsizetype textAt = args.indexOf(QStringLiteral("--text"));
    const bool tmpfs =
        textAt >= 0 ? args.contains(QStringLiteral("--tmpfs")) : !args.contains(QStringLiteral("--disk"));
    QString storage = QStringLiteral("the default temporary folder (disk)");
    if (tmpfs && QFileInfo(QStringLiteral("/dev/shm")).isWritable()) {
        qputenv("TMPDIR", "/dev/shm");
        storage = QStringLiteral("tmpfs (/dev/shm)");
    }
    std::printf("data folders: %s\n", qPrintable(storage));

    TestHosts hosts;
    QTemporaryDir work;
    if (!work.isValid()) fail(QStringLiteral("cannot create a work folder"));
    Run r{hosts, work.path(), QCoreApplication::applicationFilePath(), createSecurityContext()};
    QFile identityFile(r.work + QStringLiteral("/identity"));
    if (!identityFile.open(QIODevice::WriteOnly)) fail(QStringLiteral("cannot write the identity"));
    identityFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    identityFile.write(r.identity.privateKey.toLatin1() + '\n' + r.identity.certificate.toLatin1() + '\n' +
                       r.identity.certificateHash.toLatin1() + '\n');
    identityFile.close();

    if (const qsizetype at = args.indexOf(QStringLiteral("--node")); at >= 0) r.node = args.value(at + 1);
    if (const qsizetype at = args.indexOf(QStringLiteral("--history")); at >= 0) {
        const int entries = args.value(at + 1).toInt();
        seedHistory(r.senderData.path(), entries);
        seedHistory(r.receiverData.path(), entries);
        std::printf("history: %d entries of 36 KB texts on both nodes\n", entries);
    }
    if (textAt >= 0) {
        textLatency(r, std::max(1, args.value(textAt + 1).toInt()));
        return;
    }
    r.startNode(r.sender, 1, r.senderData.path(), QStringLiteral("Sender"));
    std::vector<Row> rows;
    for (const qint64 size : sizes) {
        std::printf("%lld MiB:", static_cast<long long>(size / kMiB));
        std::fflush(stdout);
        const QString path = bench::makeRandomFile(r.work, size);
        Row row{size, {}, {}, {}, {}};
        const qint64 pushChunk = uploadChunkSize(UploadProfile{4, true}, size);
        for (int round = 0; round < rounds; ++round) {
            auto note = [](const char* what, const Figures& f) {
                std::printf(" %s %.2f s,", what, f.seconds);
                if (f.uploadSeconds > 0) std::printf(" (prep %.2f, tail %.2f),", f.prepSeconds, f.tailSeconds);
                std::fflush(stdout);
            };
            row.raws.push_back(r.rawUpload(path, pushChunk));
            note("raw", row.raws.back());
            row.smallChunks.push_back(r.rawUpload(path, 256 * 1024));
            note("raw256", row.smallChunks.back());
            row.curls.push_back(r.curlUpload(path, size));
            note("curl", row.curls.back());
            if (round == 0) r.setImage(path);
            row.pushes.push_back(r.push(path, size));
            note("push", row.pushes.back());
        }
        std::printf("\n");
        QFile::remove(path);
        rows.push_back(std::move(row));
    }
    const qint64 senderPeak = memoryOf(r.sender->pid()).first;
    r.stopNode(r.receiver);
    r.stopNode(r.sender);
    report(rows, rounds, senderPeak, storage);
}

// A child mode's exit code: its task's result, or 1 with the failure printed for the parent.
int childExitCode(QCoro::Task<int> work, const char* what)
{
    int code = 1;
    auto guarded = [](QCoro::Task<int> task, const char* name, int& c) -> QCoro::Task<> {
        try {
            const int result = co_await std::move(task);
            c = result;
        } catch (const std::exception& e) {
            std::printf("%s error: %s\n", name, e.what());
        }
    };
    QCoro::waitFor(guarded(std::move(work), what, code));
    std::fflush(stdout);
    return code;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() >= 4 && args[1] == QStringLiteral("--serve")) return serve(args[2], args[3]);
    if (args.size() >= 6 && args[1] == QStringLiteral("--post"))
        return childExitCode(post(args[2], args[3], args[4], args[5].toInt()), "post");
    if (args.size() >= 6 && args[1] == QStringLiteral("--upload"))
        return childExitCode(upload(args[2], args[3], args[4], args[5].toLongLong()), "upload");
    try {
        run(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "\npush_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
