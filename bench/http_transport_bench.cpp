// Our HTTPS transport on 127.0.0.1: latency of a small POST on a fresh TLS connection, and upload
// throughput of our client beside curl against our server, with the server's peak resident memory.
// The server runs in a child process (this program with --serve), so its memory is its own.
// Prints figures; asserts nothing about time. --quick: 16 and 64 MiB, one round.

#include "bench_support.h"
#include "core/security/peer_fingerprint_registry.h"
#include "core/security/security_context.h"
#include "network/client/peer_http_clients.h"
#include "network/http/http_client.h"
#include "network/http/http_server.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <vector>

using namespace loomtide;

namespace {

using bench::kMiB;
using bench::residentMemoryKiB;
// Plays two roles in one program. The parent creates an identity, writes it to a work folder, then
// measures small requests and uploads; the child, started with --serve, reads that identity and
// answers /small, /upload and /memory. The identity file has to be complete before a child starts,
// and the child reports its port as its first output line. The latency run and each single upload
// start a child of their own, and Bench carries the current port along with the client that is
// kept throughout.
constexpr int kLatencyRequests = 200;
// These requests are sent and checked like the others but left out of the figures, so 205 go out
// for 200 samples.
constexpr int kLatencyWarmup = 5;

// ---- the server child ----

int serve(const QString& dir)
{
    QFile identityFile(dir + QStringLiteral("/identity"));
    if (!identityFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "serve: cannot read the identity\n");
        return 1;
    }
    // The private key comes first and the certificate second, the order in which run writes them.
    // Neither may contain a line break, as the split relies on it.
    const QList<QByteArray> lines = identityFile.readAll().split('\n');
    if (lines.size() < 2) return 1;
    const QString privateKey = QString::fromLatin1(lines[0]);
    const QString certificate = QString::fromLatin1(lines[1]);

    HttpRouter router;
    router.post(QStringLiteral("/small"), [](HttpRequest& request) -> QCoro::Task<HttpResponse> {
        // An empty result means the body was not accepted, and becomes a 413.
        std::optional<QString> body = co_await readBodyLimited(request);
        if (!body) co_return HttpResponse::text(413, QStringLiteral("Payload too large"));
        co_return HttpResponse::json(200, "{\"ok\":true}");
    });
    // Streams the body to a file block by block, as an upload receiver does.
    bench::addUploadRoute(router, dir);
    // Runs inside the child, so the default status file describes the server's own memory. The
    // answer is two numbers with a space between, which serverMemory splits again.
    router.get(QStringLiteral("/memory"), [](HttpRequest&) -> QCoro::Task<HttpResponse> {
        const auto [hwm, rss] = residentMemoryKiB();
        co_return HttpResponse::text(200, QString::number(hwm) + QLatin1Char(' ') + QString::number(rss));
    });

    // The router is moved into the server, so all routes have to be added before this.
    HttpServer server(std::move(router));
    // Port 0 lets the system choose a free one, which is why the port has to be reported back.
    server.listen(QHostAddress::LocalHost, 0,
                  serverTlsConfiguration(toCertificatePem(certificate), toPrivateKeyPem(privateKey)));
    std::printf("port %u\n", static_cast<unsigned>(server.port()));
    // Standard output is a pipe here and therefore buffered; without the flush the line would stay
    // in the child while the parent waits for it.
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// ---- the measuring parent ----

// The server child, killed when it goes out of scope.
struct Child {
    std::unique_ptr<QProcess> process;
    quint16 port = 0;

    Child() = default;
    // Lets startServer return a Child by value. The moved-from object is left with a null process,
    // so its destructor returns early and does not kill the running server.
    Child(Child&&) = default;
    ~Child()
    {
        if (!process) return;
        process->kill();
        // Collects the killed process, waiting ten seconds at most.
        process->waitForFinished(10'000);
    }
};

Child startServer(const QString& dir)
{
    Child child;
    child.process = std::make_unique<QProcess>();
    // Error messages of the child go straight to the parent's error output, while standard output
    // stays separate for the port line.
    child.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.process->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve"), dir});
    QByteArray line;
    // A read may bring only part of the line, so the pieces are joined until the line break. The
    // loop also ends when the child exits or stays silent for 30 seconds.
    while (!line.contains('\n') && child.process->waitForReadyRead(30'000))
        line += child.process->readLine();
    if (!line.startsWith("port ")) throw std::runtime_error("the server child did not start");
    // From "port 45123" and its line break, mid(5) and trimmed() leave 45123.
    child.port = static_cast<quint16>(line.mid(5).trimmed().toUInt());
    return child;
}

// State shared by all measurements. port is overwritten whenever a new child starts, so a request
// has to be built after that. The registry is declared before the client made with it, and so is
// destroyed after it.
struct Bench {
    StoredSecurityContext identity;
    PeerFingerprintRegistry registry{systemTime()};
    std::shared_ptr<HttpClient> client;
    QString dir;
    quint16 port = 0;

    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("https://127.0.0.1:") + QString::number(port) + path);
    }

    HttpClientRequest request(const QByteArray& method, const QString& path) const
    {
        HttpClientRequest r{method, url(path)};
        // The child serves with the certificate of this same identity, so its hash is the one to
        // expect.
        r.expectedFingerprint = identity.certificateHash;
        return r;
    }

    // The server child's {VmHWM, VmRSS} in KiB.
    QCoro::Task<std::pair<qint64, qint64>> serverMemory()
    {
        HttpAnswer answer = co_await client->send(request("GET", QStringLiteral("/memory")));
        const QList<QByteArray> parts = answer.body.split(' ');
        // value() yields an empty item where a part is missing, so a short answer gives 0 instead
        // of reading past the list.
        co_return std::pair<qint64, qint64>{parts.value(0).toLongLong(), parts.value(1).toLongLong()};
    }
};

QCoro::Task<> latency(Bench& bench)
{
    Child child = startServer(bench.dir);
    bench.port = child.port;
    const QByteArray body = R"({"alias":"Bench","version":"2.1","deviceModel":"Linux","deviceType":"desktop"})";
    std::vector<double> millis;
    for (int i = 0; i < kLatencyWarmup + kLatencyRequests; ++i) {
        // Built anew in each pass because send takes the request by move.
        HttpClientRequest r = bench.request("POST", QStringLiteral("/small"));
        r.headers.push_back({"Content-Type", "application/json"});
        r.body = body;
        QElapsedTimer timer;
        timer.start();
        HttpAnswer answer = co_await bench.client->send(std::move(r));
        const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        // Checked after the clock is read and before the sample is kept, so a failed request ends
        // the run instead of entering the figures.
        if (answer.status != 200) throw std::runtime_error("unexpected answer to the small POST");
        if (i >= kLatencyWarmup) millis.push_back(elapsed);
    }
    std::sort(millis.begin(), millis.end());
    // Picks a sample from the sorted list by its share: of 200, 0.5 gives index 100 and 0.95 gives
    // index 190. The min keeps a share of 1 on the last element.
    auto at = [&](double q) {
        return millis[std::min(millis.size() - 1, static_cast<std::size_t>(q * millis.size()))];
    };
    double sum = 0;
    for (double m : millis)
        sum += m;
    std::printf("small POST (%lld bytes), fresh TLS connection each, %d requests:\n",
                static_cast<long long>(body.size()), kLatencyRequests);
    std::printf("  min %.2f ms  median %.2f ms  p95 %.2f ms  max %.2f ms  mean %.2f ms\n\n", millis.front(), at(0.5),
                at(0.95), millis.back(), sum / static_cast<double>(millis.size()));
}

// Both memory fields hold VmHWM, the peak so far, read before and after the upload.
struct UploadFigures {
    double seconds = 0;
    qint64 serverBaseKiB = 0;
    qint64 serverPeakKiB = 0;
};

QCoro::Task<UploadFigures> uploadWithOurs(Bench& bench, const QString& path, qint64 size)
{
    // A peak never falls during a process's life, so each upload needs a fresh server; a reused
    // one would start with the peak of the upload before.
    Child child = startServer(bench.dir);
    bench.port = child.port;
    UploadFigures figures;
    const auto base = co_await bench.serverMemory();
    figures.serverBaseKiB = base.first;

    HttpClientRequest r = bench.request("POST", QStringLiteral("/upload"));
    r.headers.push_back({"Content-Type", "application/octet-stream"});
    // Shared ownership lets the request's stream hold on to the file while it is being sent.
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read the body file");
    r.stream = HttpBodyStream{file, size};
    // Started after the file is open. The figure covers the connection, the transfer and the
    // server's answer.
    QElapsedTimer timer;
    timer.start();
    HttpAnswer answer = co_await bench.client->send(std::move(r));
    figures.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    // The server's own count has to match: 16 MiB must come back as {"bytes":16777216}. A
    // shortened upload would otherwise pass for a fast one.
    if (answer.body != "{\"bytes\":" + QByteArray::number(size) + "}")
        throw std::runtime_error("the server received another length: " + answer.body.toStdString());

    const auto peak = co_await bench.serverMemory();
    figures.serverPeakKiB = peak.first;
    co_return figures;
}

// curl in its own process; its own time_total (connect, handshake, transfer, answer) is the figure,
// so neither process start nor --data-binary loading the file into memory counts against it.
// None when curl refuses the body (--data-binary holds less than 1 GiB in memory).
QCoro::Task<std::optional<UploadFigures>> uploadWithCurl(Bench& bench, const QString& path, qint64 size, bool streamed,
                                                         QByteArray& refusal)
{
    Child child = startServer(bench.dir);
    bench.port = child.port;
    UploadFigures figures;
    const auto base = co_await bench.serverMemory();
    figures.serverBaseKiB = base.first;

    QStringList args{QStringLiteral("-k"), QStringLiteral("-sS"),
                     QStringLiteral("-H"), QStringLiteral("Content-Type: application/octet-stream"),
                     QStringLiteral("-w"), QStringLiteral("\n%{http_code} %{time_total}")};
    // -T reads the file as it sends, but would use PUT by itself; -X POST makes the request match
    // the route.
    if (streamed)
        args << QStringLiteral("-X") << QStringLiteral("POST") << QStringLiteral("-T") << path;
    else
        args << QStringLiteral("--data-binary") << (QLatin1Char('@') + path);
    args << bench.url(QStringLiteral("/upload")).toString();
    QProcess curl;
    curl.start(QStringLiteral("curl"), args);
    // Blocks this thread for up to ten minutes, which does not hold up the server, as that is
    // another process. A curl that could not be started also ends here.
    if (!curl.waitForFinished(600'000)) throw std::runtime_error("curl did not finish");
    if (curl.exitCode() != 0) {
        const QByteArray error = curl.readAllStandardError().split('\n').value(0);
        // With --data-binary, any nonzero exit counts as a refusal: the first line of curl's error
        // text is kept for the table and no figures are returned. The streamed form throws
        // instead.
        if (!streamed) {
            refusal = error;
            co_return std::nullopt;
        }
        throw std::runtime_error("curl failed: " + error.toStdString());
    }
    const QList<QByteArray> lines = curl.readAllStandardOutput().split('\n');
    const QList<QByteArray> result = lines.value(1).split(' ');
    if (lines.value(0) != "{\"bytes\":" + QByteArray::number(size) + "}" || result.value(0) != "200")
        throw std::runtime_error("curl's upload did not arrive whole");
    figures.seconds = result.value(1).toDouble();

    const auto peak = co_await bench.serverMemory();
    figures.serverPeakKiB = peak.first;
    co_return figures;
}

// The fastest round, and the highest server peak of all rounds.
void keepBest(std::optional<UploadFigures>& best, const std::optional<UploadFigures>& round)
{
    // A refused round leaves the best so far as it was.
    if (!round) return;
    if (!best) {
        best = round;
        return;
    }
    // Each field is combined separately, so the result can mix rounds: 2.0 s with a peak of 30,000
    // KiB and 1.5 s with 28,000 KiB become 1.5 s with 30,000 KiB.
    best->serverBaseKiB = std::max(best->serverBaseKiB, round->serverBaseKiB);
    best->serverPeakKiB = std::max(best->serverPeakKiB, round->serverPeakKiB);
    best->seconds = std::min(best->seconds, round->seconds);
}

QCoro::Task<> uploads(Bench& bench, const std::vector<qint64>& sizes, int rounds)
{
    std::printf("uploads, best of %d rounds (throughput in MiB/s, against the best curl figure; server VmHWM in MiB,\n"
                "after start -> after the upload, highest of the rounds):\n",
                rounds);
    struct Row {
        qint64 size;
        const char* name;
        std::optional<UploadFigures> figures;
        QByteArray refusal;
    };
    std::vector<Row> rows;
    for (qint64 size : sizes) {
        // One file per size serves all three clients in all rounds, so they send the same bytes
        // and it is generated once.
        const QString path = bench::makeRandomFile(bench.dir, size);
        std::optional<UploadFigures> curl;
        std::optional<UploadFigures> curlStreamed;
        std::optional<UploadFigures> ours;
        QByteArray refusal;
        // The clients take turns within a round, so a slow spell of the machine is less likely to
        // hit just one of them.
        for (int round = 0; round < rounds; ++round) {
            const std::optional<UploadFigures> c = co_await uploadWithCurl(bench, path, size, false, refusal);
            keepBest(curl, c);
            // refusal is passed because the signature asks for it; a streamed run does not write
            // to it.
            const std::optional<UploadFigures> t = co_await uploadWithCurl(bench, path, size, true, refusal);
            keepBest(curlStreamed, t);
            const UploadFigures o = co_await uploadWithOurs(bench, path, size);
            keepBest(ours, o);
        }
        QFile::remove(path);
        rows.push_back({size, "curl --data-binary", curl, refusal});
        rows.push_back({size, "curl -X POST -T", curlStreamed, {}});
        rows.push_back({size, "HttpClient", ours, {}});
    }
    std::printf("  %-9s %-20s %9s %8s %22s\n", "size", "client", "MiB/s", "vs curl", "server VmHWM");
    for (const Row& row : rows) {
        const double mib = static_cast<double>(row.size) / static_cast<double>(kMiB);
        // The faster of the curl variants for this size is the yardstick. A streamed failure
        // throws, so at least that variant has figures when the table is printed.
        double curlRate = 0;
        for (const Row& other : rows)
            if (other.size == row.size && other.figures && QByteArray(other.name).startsWith("curl"))
                curlRate = std::max(curlRate, mib / other.figures->seconds);
        const QString size = QString::number(row.size / kMiB) + QStringLiteral("MiB");
        // Happens when --data-binary was refused in every round; the row then shows curl's message
        // in place of numbers.
        if (!row.figures) {
            std::printf("  %-9s %-20s %9s  (%s)\n", qPrintable(size), row.name, "n/a", row.refusal.constData());
            continue;
        }
        const double rate = mib / row.figures->seconds;
        // A rate of 450 against curl's 600 prints as 75%, and the best curl row itself as 100%.
        std::printf("  %-9s %-20s %9.1f %7.0f%% %10.1f -> %8.1f\n", qPrintable(size), row.name, rate,
                    100.0 * rate / curlRate, static_cast<double>(row.figures->serverBaseKiB) / 1024.0,
                    static_cast<double>(row.figures->serverPeakKiB) / 1024.0);
    }
    // Read after all uploads, so the peak covers the whole run of the parent, latency part and
    // file generation included.
    const auto [hwm, rss] = residentMemoryKiB();
    std::printf("\nthis process (our client) VmHWM %.1f MiB, VmRSS %.1f MiB\n", static_cast<double>(hwm) / 1024.0,
                static_cast<double>(rss) / 1024.0);
}

QCoro::Task<int> run(const QStringList& args)
{
    std::vector<qint64> sizes{16 * kMiB, 256 * kMiB, 1024 * kMiB};
    int rounds = 3;
    if (args.contains(QStringLiteral("--quick"))) {
        sizes = {16 * kMiB, 64 * kMiB};
        rounds = 1;
    }
    // Declared before bench, so the folder is removed last; each child has been killed by then, at
    // the end of its own measurement.
    QTemporaryDir temp;
    if (!temp.isValid()) throw std::runtime_error("cannot create a work folder");

    Bench bench;
    bench.dir = temp.path();
    bench.identity = createSecurityContext();
    QFile identityFile(bench.dir + QStringLiteral("/identity"));
    if (!identityFile.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the identity");
    // Set before the private key is written, so the key is not in the file while it still has the
    // default permissions.
    identityFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    identityFile.write(bench.identity.privateKey.toLatin1() + '\n' + bench.identity.certificate.toLatin1() + '\n');
    // Flushes the contents to the file, which the first child reads as soon as it starts.
    identityFile.close();

    HttpClientOptions options;
    options.connectTimeout = Millis{10'000};
    options.sendTimeout = Millis{60'000};
    options.receiveTimeout = Millis{60'000};
    // Client and server share one identity; the requests expect its hash from the server.
    bench.client = createTlsHttpClient(bench.identity, bench.registry, options);

    co_await latency(bench);
    co_await uploads(bench, sizes, rounds);
    co_return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // Checked before anything is measured, or a child would start the whole benchmark again.
    if (args.size() >= 3 && args[1] == QStringLiteral("--serve")) return serve(args[2]);

    std::exception_ptr failure;
    int code = 1;
    // Takes the arguments by value, so the coroutine owns its copy, and captures nothing that
    // could go out of scope while it is suspended. The two references point to locals of main,
    // which stay alive because waitFor blocks until the task ends.
    auto guarded = [](QStringList a, std::exception_ptr& f, int& c) -> QCoro::Task<> {
        try {
            const int result = co_await run(a);
            c = result;
        } catch (...) {
            // The exception is carried out of the coroutine and thrown again below, where its
            // message is printed.
            f = std::current_exception();
        }
    };
    QCoro::waitFor(guarded(args, failure, code));
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "http_transport_bench: %s\n", e.what());
        }
        return 1;
    }
    return code;
}
