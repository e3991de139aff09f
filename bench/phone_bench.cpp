// The phone scanner's server on 127.0.0.1: a post's time from the request (a new connection, as
// the page makes) to the code on the scanner channel, beside a bare QTcpServer that echoes the
// same request back; and 100 phones posting at once, repeated, with their errors and the
// process's resident memory.
#include "bench_report.h"
#include "core/barcode_scanner_controller.h"
#include "services/wifi_scanner_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <string>
#include <vector>

namespace {

// A post through the scanner's server passes only with a median under 5 ms.
constexpr double kLimitMs = 5.0;
constexpr int kPhones = 100;
// Measured bursts of 100 phones; resident memory may grow at most kLimitGrowthMb over all of them.
constexpr int kBursts = 30;
constexpr double kLimitGrowthMb = 8.0;

// Reports a single interface with one private IPv4 address, handed to the service in place of the
// machine's own.
class OneInterface final : public NetworkInterfaceProvider {
public:
    QList<NetworkInterfaceEntry> interfaces() override
    {
        return {{QStringLiteral("wlan0"), {QHostAddress(QStringLiteral("192.168.1.50"))}}};
    }
};

// Reads VmRSS from the process status, given in kB, so "VmRSS:   51200 kB" gives 50.0 MB; returns
// 0 when the file can't be opened or has no such line.
double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Blocks in the event loop, waking on each new event, and returns only once done() is true.
template <typename Done>
void runUntil(Done done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

struct Fixture {
    OneInterface interfaces;
    std::unique_ptr<WifiScannerService> service;
    QTcpServer echo;
    QByteArray request;
    int delivered = 0;
    // Context object for the channel subscription; delivered counts each code the subscription
    // reports.
    QObject owner;

    bool start()
    {
        WifiScannerSettings settings;
        {
            // A port the system finds free, whatever else listens here.
            QTcpServer probe;
            // The probe releases the port when it leaves scope, just before the service is
            // created, so the service's range is that one port.
            if (!probe.listen(QHostAddress::AnyIPv4, 0))
                return false;
            settings.firstPort = settings.lastPort = probe.serverPort();
        }
        settings.tunnelHost = QStringLiteral("localhost.run");
        settings.tunnelUser = QStringLiteral("nokey");
        settings.tunnelDomains = {QStringLiteral("lhr.life")};
        settings.sshProgram = QStringLiteral("/nonexistent/ssh");
        service = std::make_unique<WifiScannerService>(settings, interfaces);
        // Without a link start() fails and main exits with 1 before any benchmark runs.
        const std::optional<QString> link = service->start();
        if (!link)
            return false;
        // The token is the text after "pairing=", so a link ending "?pairing=abc" gives "abc".
        const QByteArray pairing = link->section(QStringLiteral("pairing="), 1).toUtf8();
        const QByteArray body = "{\"barcode\":\"7591234567894\"}";
        // A full post as a phone's page sends it, its Content-Length matching the 27-byte JSON
        // body.
        request = "POST /scan?pairing=" + pairing + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(service->port()) +
                  "\r\nContent-Type: application/json\r\nOrigin: http://127.0.0.1\r\nUser-Agent: Mozilla/5.0 (iPhone)\r\n"
                  "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        BarcodeScannerController::subscribe(&owner, [this](const QString&) { ++delivered; });
        // The baseline: what the request costs on a bare socket server that echoes it and closes.
        QObject::connect(&echo, &QTcpServer::newConnection, &echo, [this] {
            while (QTcpSocket* s = echo.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                    s->write(s->readAll());
                    s->disconnectFromHost();
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        // The echo server listens on its own loopback port; start() fails if it can't.
        return echo.listen(QHostAddress::LocalHost, 0);
    }
};

// Set by main before any benchmark runs; the plain benchmark functions reach the fixture through
// it.
Fixture* fixture = nullptr;

// One phone: connects, posts, and is done when the code is on the channel.
void postToChannel(benchmark::State& state)
{
    for (auto _ : state) {
        // The iteration ends once delivered moves past this count, that is, one more code reached
        // the channel.
        const int before = fixture->delivered;
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, fixture->service->port());
        QObject::connect(&socket, &QTcpSocket::connected, &socket, [&socket] { socket.write(fixture->request); });
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&socket] { socket.readAll(); });
        runUntil([&] { return fixture->delivered > before; });
        // Waiting for the server to close the connection is untimed, so the socket is unconnected
        // when it is destroyed and the next iteration starts clean.
        state.PauseTiming();
        runUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; });
        state.ResumeTiming();
    }
}

void echoBaseline(benchmark::State& state)
{
    for (auto _ : state) {
        QTcpSocket socket;
        qint64 received = 0;
        socket.connectToHost(QHostAddress::LocalHost, fixture->echo.serverPort());
        QObject::connect(&socket, &QTcpSocket::connected, &socket, [&socket] { socket.write(fixture->request); });
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] { received += socket.readAll().size(); });
        // Timing stops once the whole request has come back, the echo's counterpart of delivery.
        runUntil([&] { return received >= fixture->request.size(); });
        state.PauseTiming();
        runUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; });
        state.ResumeTiming();
    }
}

struct Burst {
    int ok = 0;
    int errors = 0;
    double ms = 0;
};

// 100 phones at once: all connect and post before the server reads any.
Burst hundredPhones()
{
    Burst b;
    const int before = fixture->delivered;
    std::vector<std::unique_ptr<QTcpSocket>> phones;
    // One reply buffer per phone, indexed by its position, so each answer is judged on its own.
    std::vector<QByteArray> replies(kPhones);
    int closed = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kPhones; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        QTcpSocket* s = socket.get();
        QObject::connect(s, &QTcpSocket::connected, s, [s] { s->write(fixture->request); });
        QObject::connect(s, &QTcpSocket::readyRead, s, [s, &replies, i] { replies[size_t(i)] += s->readAll(); });
        QObject::connect(s, &QTcpSocket::disconnected, s, [&closed] { ++closed; });
        // An error other than a remote close that leaves the socket unconnected also counts as
        // closed, so the wait doesn't rest only on disconnected.
        QObject::connect(s, &QTcpSocket::errorOccurred, s, [s, &closed](QAbstractSocket::SocketError e) {
            if (e != QAbstractSocket::RemoteHostClosedError && s->state() == QAbstractSocket::UnconnectedState)
                ++closed;
        });
        s->connectToHost(QHostAddress::LocalHost, fixture->service->port());
        phones.push_back(std::move(socket));
    }
    QElapsedTimer guard;
    guard.start();
    // Waits until 100 sockets are closed and 100 more codes reached the channel, giving up after
    // 20 seconds.
    runUntil([&] { return (closed >= kPhones && fixture->delivered - before >= kPhones) || guard.elapsed() > 20000; });
    // The burst time runs from before the first connect to the end of that wait.
    b.ms = double(timer.nsecsElapsed()) / 1e6;
    for (const QByteArray& r : replies)
        (r.startsWith("HTTP/1.1 200 OK") && r.endsWith("{\"status\":\"ok\"}") ? b.ok : b.errors)++;
    // Codes missing from the channel add errors: 98 delivered gives 2 more, on top of any bad
    // replies.
    b.errors += std::max(0, kPhones - (fixture->delivered - before));
    return b;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    Fixture f;
    fixture = &f;
    if (!f.start()) {
        std::printf("the phone scanner's server could not start\n");
        return 1;
    }
    registerInterleaved("phone/post to channel", postToChannel, "phone/echo baseline", echoBaseline, benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    bool ok = true;
    std::vector<double> postMs;
    std::vector<double> ratios;
    const auto post = reporter.rounds.find("phone/post to channel");
    const auto echo = reporter.rounds.find("phone/echo baseline");
    if (post != reporter.rounds.end() && echo != reporter.rounds.end()) {
        // Round i of the post is paired with round i of the echo; wall divided by 1e6 gives
        // milliseconds.
        for (size_t i = 0; i < post->second.size(); ++i) {
            postMs.push_back(post->second[i].wall / 1e6);
            // A round with no matching echo round, or with zero echo time, gives no ratio.
            if (i < echo->second.size() && echo->second[i].wall > 0)
                ratios.push_back(post->second[i].wall / echo->second[i].wall);
        }
    }
    const Spread ratio = spreadOf(ratios);
    char detail[160];
    std::snprintf(detail, sizeof detail, "%.2fx the bare echo, range %.2fx-%.2fx", ratio.median, ratio.low, ratio.high);
    const Spread p = spreadOf(postMs);
    // Passes only when there was at least one round and the median post is under 5 ms.
    ok &= reportTarget("phone/post to channel", p, kLimitMs, " ms", p.count > 0 && p.median < kLimitMs, detail);

    // 100 phones at once, again and again: every post answered and delivered, memory level.
    // Warm-up: the allocator and the socket buffers reach their level first.
    for (int i = 0; i < 10; ++i)
        hundredPhones();
    // Memory is sampled only after the warm-up, so its one-time growth is not counted.
    const double startMb = residentMb();
    std::vector<double> burstMs;
    int errors = 0;
    double peakMb = startMb;
    for (int i = 0; i < kBursts; ++i) {
        const Burst b = hundredPhones();
        errors += b.errors;
        burstMs.push_back(b.ms);
        // Lets queued events run before memory is read.
        for (int k = 0; k < 5; ++k)
            QCoreApplication::processEvents();
        peakMb = std::max(peakMb, residentMb());
    }
    const double growth = residentMb() - startMb;
    const Spread burst = spreadOf(burstMs);
    std::printf("100 phones at once: %.1f ms per burst (median of %d, range %.1f-%.1f ms), resident %.1f MB at start, %.1f MB peak\n",
                burst.median, burst.count, burst.low, burst.high, startMb, peakMb);
    // Any error across the 30 measured bursts (3,000 posts) fails this target.
    ok &= reportTarget("phone/100 at once errors", Spread{double(errors), double(errors), double(errors), kBursts}, 0, "",
                       errors == 0, std::to_string(kBursts * kPhones) + " posts");
    char memory[96];
    std::snprintf(memory, sizeof memory, "resident after %d more bursts less before", kBursts);
    // Growth is resident size after the bursts less that before: 52.0 MB after and 47.5 MB before
    // give 4.5 MB, under the 8 MB limit.
    ok &= reportTarget("phone/100 at once memory growth", Spread{growth, growth, growth, 1}, kLimitGrowthMb, " MB",
                       growth <= kLimitGrowthMb, memory);
    // Stops the service before the fixture and application are destroyed.
    f.service->stop();
    return ok ? 0 : 1;
}
