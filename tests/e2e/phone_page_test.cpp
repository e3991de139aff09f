// The phone page in a real browser: headless Chromium (Debian's) driven through playwright-core,
// a fake camera that films a drawn EAN-13 barcode, the real phone scanner service on 127.0.0.1,
// and the page's library served from its npm package so that its integrity digest is checked.
// The service gets a range of ports found free, whatever else listens on the computer.
#include "core/barcode_scanner_controller.h"
#include "services/wifi_scanner_service.h"
#include "support/free_ports.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>

namespace {

// These thirteen digits are drawn on the fake camera's picture, read back by zbarimg at start, and
// expected on the channel and in the toast.
const QString kCode = QStringLiteral("7591234567894");

// Codes handed to the page at moments of its own clock (ms), and whether each is posted.
struct RepeatStep {
    int at;
    const char* code;
    bool posted;
};
// Traced: A at 2700 is posted because B came between, which opens a new window. A at 5199 is 2499
// ms after that and is dropped, and A at 5200 is exactly 2500 ms after it and is posted.
const RepeatStep kRepeatSteps[] = {
    {0, "A", true},      {2499, "A", false},  // the same code within 2500 ms
    {2500, "A", true},                        // 2500 ms after it was accepted
    {2600, "B", true},   {2700, "A", true},   // another code in between: A again at once
    {2800, "A", false},  {5199, "A", false},  {5200, "A", true},
};

// The page's rules on its own clock with stand-ins (camera list, video ready state, built-in detector).
// Steps: "tick MS" runs the page's clock on, "ready N" sets the video's ready state (4 at first),
// "hold"/"release" keep the detector's answers waiting, "capture" presses the capture button.
// Scans read "<strategy>@<ms since the loop started>".
#define CRAFTED_QR "<img src=x onerror=\"window.__ran=1\">"
// Each row is sent to the driver as its camera, answer and step lists. The driver reports the row
// back under the name "rule" plus its index, which pageRules reads.
struct RuleRow {
    const char* name;
    const char* cameras;   // the camera labels, "|" between them
    const char* answers;   // the detector's answers call by call, "|" between them ("" = nothing)
    const char* steps;     // "; " between them
    const char* observed;  // "scans", "camera", "posts" or "log" (its lines naming an answered code)
    const char* expected;
};
// Worked timings: "tick 159; tick 1; tick 480" shows nothing until 160 ms, then alternating
// strategies every 160 ms up to 640. In the not-ready row the cycle at 320 is skipped without
// advancing, so S2 follows at 480. In the capture row the answers split into seven empty answers
// and then the code, so all eight strategies run at 0 ms.
const RuleRow kRuleRows[] = {
    {"a crafted QR's text reaches the log as text", "Back Camera", CRAFTED_QR, "tick 160", "log",
     "[Nativo] Detectado: " CRAFTED_QR "\n✓ Éxito Auto (S1: Estándar): " CRAFTED_QR},
    {"no scan while the video is not ready", "Back Camera", "", "ready 0; tick 160; ready 1; tick 160; ready 2; tick 160; ready 3; tick 160",
     "scans", ""},
    {"one automatic scan at a time", "Back Camera", "", "hold; tick 800; release; tick 160", "scans", "S1@160 S2@960"},
    {"a cycle every 160 ms", "Back Camera", "", "tick 159; tick 1; tick 480", "scans", "S1@160 S2@320 S1@480 S2@640"},
    {"cycles while not ready keep the sequence", "Back Camera", "", "tick 160; ready 3; tick 160; ready 4; tick 320", "scans",
     "S1@160 S2@480 S1@640"},
    {"the code is posted as JSON", "Back Camera", "7591234567894", "tick 160", "posts",
     "application/json {\"barcode\":\"7591234567894\"}"},
    {"the rear main lens is chosen",
     "Front Camera|Back Ultra Camera|Back Dual Wide Camera|Back Telephoto Camera|Cámara trasera 0.5x|Rear Zoom Camera|"
     "Back Camera|Cámara entorno",
     "", "", "camera", "Back Camera"},
    {"a manual capture tries all eight strategies", "Back Camera", "|||||||7591234567894", "capture", "scans",
     "S1@0 S2@0 S3@0 S4@0 S5@0 S6@0 S7@0 S8@0"},
};

// An empty text gives an empty array rather than a single empty string, which is how "" means no
// answers, no cameras or no steps.
QJsonArray splitToJson(const char* text, const char* separator)
{
    QJsonArray out;
    if (*text)
        for (const QString& part : QString::fromUtf8(text).split(QString::fromLatin1(separator)))
            out.append(part);
    return out;
}

// Hands the service one fixed interface, so the link it builds does not depend on the machine's
// own network.
class OneInterface final : public NetworkInterfaceProvider {
public:
    QList<NetworkInterfaceEntry> interfaces() override
    {
        // Only the port and code of the link are used; the browser goes to 127.0.0.1.
        return {{QStringLiteral("wlan0"), {QHostAddress(QStringLiteral("192.168.1.50"))}}};
    }
};

// EAN-13: the modules of a 13-digit code (true = bar).
std::vector<bool> ean13Modules(const QString& code)
{
    // Indexed by digit: two 7-module patterns per digit, and for the leading digit, which of those
    // two each of the next six digits uses.
    static const char* const L[] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                    "0110001", "0101111", "0111011", "0110111", "0001011"};
    static const char* const G[] = {"0100111", "0110011", "0011011", "0100001", "0011101",
                                    "0111001", "0000101", "0010001", "0001001", "0010111"};
    static const char* const parity[] = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                         "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};
    // The code must hold 13 decimal digits. The result is 3 + 6×7 + 5 + 6×7 + 3 = 95 modules,
    // start and end guards included.
    std::string bits = "101";
    // The leading digit is never drawn as bars; it only chooses the pattern for each of the left
    // six digits.
    const int first = code[0].digitValue();
    for (int i = 1; i <= 6; ++i) {
        const int d = code[i].digitValue();
        bits += parity[first][i - 1] == 'L' ? L[d] : G[d];
    }
    bits += "01010";
    for (int i = 7; i <= 12; ++i) {
        // Right-half digits are the L pattern with every module inverted.
        std::string r = L[code[i].digitValue()];
        for (char& c : r)
            c = c == '0' ? '1' : '0';
        bits += r;
    }
    bits += "101";
    std::vector<bool> out;
    for (char c : bits)
        out.push_back(c == '1');
    return out;
}

QImage barcodeFrame(const QString& code)
{
    // A white 640×480 grey image, matching the video size written by writeY4m.
    QImage image(640, 480, QImage::Format_Grayscale8);
    image.fill(255);
    const std::vector<bool> modules = ean13Modules(code);
    const int module = 4;
    // 95 modules at 4 px each make 380 px, so left = (640 - 380) / 2 = 130 and the code is
    // centred.
    const int left = (image.width() - int(modules.size()) * module) / 2;
    // Bars fill rows 140 to 339, a band 200 px tall, with white margins above and below for the
    // readers.
    for (int y = 140; y < 340; ++y) {
        uchar* line = image.scanLine(y);
        for (size_t i = 0; i < modules.size(); ++i)
            if (modules[i])
                std::fill_n(line + left + int(i) * module, module, uchar(0));
    }
    return image;
}

// A YUV4MPEG2 file of the image (grey: chroma at 128), a few identical frames.
bool writeY4m(const QImage& grey, const QString& path)
{
    QFile f(path);
    // Returns false only if the file cannot be opened; the writes that follow are not checked.
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // The header declares the size, 10 frames per second, progressive scan, square pixels and
    // 4:2:0 chroma layout.
    f.write(QStringLiteral("YUV4MPEG2 W%1 H%2 F10:1 Ip A1:1 C420jpeg\n").arg(grey.width()).arg(grey.height()).toLatin1());
    // In 4:2:0 each chroma plane is a quarter of the luma size, 320 × 240 = 76800 bytes here. The
    // value 128 means no colour, so the picture stays grey.
    const QByteArray chroma(qsizetype(grey.width() / 2) * (grey.height() / 2), char(128));
    // Three identical frames follow, each with the luma rows and then the two chroma planes.
    for (int frame = 0; frame < 3; ++frame) {
        f.write("FRAME\n");
        for (int y = 0; y < grey.height(); ++y)
            f.write(reinterpret_cast<const char*>(grey.constScanLine(y)), grey.width());
        f.write(chroma);
        f.write(chroma);
    }
    return true;
}

QString findChromium()
{
    // Debian's install locations are tried first, then PATH. An empty result makes initTestCase
    // fail with its setup message.
    for (const QString& path : {QStringLiteral("/usr/lib/chromium/chromium"), QStringLiteral("/usr/bin/chromium")})
        if (QFile::exists(path))
            return path;
    return QStandardPaths::findExecutable(QStringLiteral("chromium"));
}

// A value that is not an array yields an empty list, so a missing result field compares as no
// lines.
QStringList strings(const QJsonValue& v)
{
    QStringList out;
    for (const QJsonValue& e : v.toArray())
        out << e.toString();
    return out;
}

QStringList withoutTime(const QStringList& logs)
{
    QStringList out;
    // Strips one leading bracketed stamp and its space, so "[12:00:01] Cámaras: 1" becomes
    // "Cámaras: 1"; lines without one stay unchanged.
    static const QRegularExpression stamp(QStringLiteral("^\\[[^\\]]*\\] "));
    for (const QString& line : logs)
        out << QString(line).remove(stamp);
    return out;
}

// One named run of the driver: its reported JSON plus what the service delivered during it, both
// stored by initTestCase.
struct Scenario {
    QJsonObject result;
    QStringList channel;     // texts that reached the scanner channel during it
    QList<qint64> arrivals;  // when, in ms since the run began
};

}  // namespace

class PhonePageTest : public QObject {
    Q_OBJECT

private:
    // Holds the PNG and the Y4M video; the video must exist for the whole browser run in
    // initTestCase.
    QTemporaryDir m_dir;
    OneInterface m_interfaces;
    std::unique_ptr<WifiScannerService> m_service;
    // Filled once in initTestCase from the driver's RESULT lines and only read by the test slots.
    std::map<QString, Scenario> m_scenarios;
    QString m_driverError;

    // An unknown name returns an empty static Scenario, so a scenario the driver never reported
    // fails its checks instead of crashing.
    const Scenario& scenario(const char* name)
    {
        static const Scenario none;
        const auto it = m_scenarios.find(QString::fromLatin1(name));
        return it == m_scenarios.end() ? none : it->second;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The source tree path comes from the build's POS_SOURCE_DIR definition; the npm packages
        // and the driver script are found under it.
        const QString source = QStringLiteral(POS_SOURCE_DIR);
        const QString chromium = findChromium();
        QVERIFY2(!chromium.isEmpty(), "chromium is missing: scripts/setup installs it");
        const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
        QVERIFY2(!node.isEmpty(), "node is missing: scripts/setup installs it");
        const QString modules = source + QStringLiteral("/.deps/node/node_modules");
        QVERIFY2(QFile::exists(modules + QStringLiteral("/playwright-core/package.json")) &&
                     QFile::exists(modules + QStringLiteral("/html5-qrcode/html5-qrcode.min.js")),
                 "the npm packages are missing: run scripts/setup");

        // The fake camera's picture, checked with a reader of its own first.
        const QImage frame = barcodeFrame(kCode);
        const QString png = m_dir.filePath(QStringLiteral("barcode.png"));
        QVERIFY(frame.save(png));
        QProcess zbar;
        // With --raw and -q, zbarimg prints only the decoded data, so the trimmed output must
        // equal kCode exactly.
        zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png});
        // waitForFinished also returns false when the program could not be started, hence the
        // setup hint.
        QVERIFY2(zbar.waitForFinished(10000), "zbarimg (zbar-tools) is missing: scripts/setup installs it");
        QCOMPARE(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), kCode);
        const QString video = m_dir.filePath(QStringLiteral("camera.y4m"));
        QVERIFY(writeY4m(frame, video));

        WifiScannerSettings settings;
        {
            // Ten ports found free; the object is scoped so that only the first and last numbers
            // are kept for the settings.
            const FreePortRange ports(10);
            QVERIFY(ports.isValid());
            settings.firstPort = ports.first();
            settings.lastPort = ports.last();
        }
        settings.tunnelHost = QStringLiteral("localhost.run");
        settings.tunnelUser = QStringLiteral("nokey");
        settings.tunnelDomains = {QStringLiteral("lhr.life"), QStringLiteral("localhost.run")};
        settings.sshProgram = QStringLiteral("/nonexistent/ssh");
        m_service = std::make_unique<WifiScannerService>(settings, m_interfaces);
        // A missing link means the service did not start, and every scenario would then be
        // meaningless.
        const std::optional<QString> link = m_service->start();
        QVERIFY(link);
        // The link's tail after "pairing=" is the code the page must send; it must be 32
        // characters long.
        const QString pairing = link->section(QStringLiteral("pairing="), 1);
        QCOMPARE(pairing.size(), 32);

        QObject owner;
        // Arrival times are measured from just before the driver starts, on the test's own clock,
        // not the page's.
        QElapsedTimer clock;
        clock.start();
        QStringList channel;
        QList<qint64> arrivals;
        // Every text the service delivers lands in channel and arrivals until a RESULT line moves
        // them into that scenario.
        BarcodeScannerController::subscribe(&owner, [&](const QString& text) {
            channel << text;
            arrivals << clock.elapsed();
        });

        // Only the time and code of each step are sent; the posted flags stay here as the expected
        // answer.
        QJsonArray repeatSteps;
        for (const RepeatStep& step : kRepeatSteps)
            repeatSteps.append(QJsonArray{step.at, QString::fromLatin1(step.code)});
        QJsonArray rules;
        for (const RuleRow& row : kRuleRows)
            rules.append(QJsonObject{{QStringLiteral("cameras"), splitToJson(row.cameras, "|")},
                                     {QStringLiteral("answers"), splitToJson(row.answers, "|")},
                                     {QStringLiteral("steps"), splitToJson(row.steps, "; ")}});
        // The whole configuration goes to the driver as one compact JSON command-line argument.
        QJsonObject config{{QStringLiteral("port"), int(m_service->port())},
                           {QStringLiteral("repeatSteps"), repeatSteps},
                           {QStringLiteral("rules"), rules},
                           {QStringLiteral("pairing"), pairing},
                           {QStringLiteral("wrongPairing"), QString(32, QLatin1Char('0'))},
                           {QStringLiteral("chromium"), chromium},
                           {QStringLiteral("video"), video},
                           {QStringLiteral("nodeModules"), modules}};
        QProcess driver;
        // Standard error is kept apart and collected so that it can serve as the failure message
        // if the run does not finish.
        driver.setProcessChannelMode(QProcess::SeparateChannels);
        QByteArray errors;
        bool done = false;
        connect(&driver, &QProcess::readyReadStandardError, this, [&] { errors += driver.readAllStandardError(); });
        // The driver writes one line per scenario, "RESULT <name> <json>", then "DONE". A partial
        // line waits in the buffer until canReadLine sees its end.
        connect(&driver, &QProcess::readyReadStandardOutput, this, [&] {
            while (driver.canReadLine()) {
                const QByteArray line = driver.readLine().trimmed();
                if (line == "DONE") {
                    done = true;
                } else if (line.startsWith("RESULT ")) {
                    // Seven bytes skip "RESULT ". The name runs to the first space and everything
                    // after it is the JSON, which may itself contain spaces.
                    const QByteArray rest = line.mid(7);
                    const qsizetype space = rest.indexOf(' ');
                    // What reached the server before the page reported is on the channel now.
                    QCoreApplication::processEvents();
                    Scenario& s = m_scenarios[QString::fromUtf8(rest.left(space))];
                    s.result = QJsonDocument::fromJson(rest.mid(space + 1)).object();
                    // Taking and emptying the lists gives each scenario only the texts that
                    // arrived since the previous RESULT.
                    s.channel = std::exchange(channel, {});
                    s.arrivals = std::exchange(arrivals, {});
                    // The driver waits for this reply before its next scenario, so channel texts
                    // cannot spill from one scenario into the next.
                    driver.write("next\n");
                }
            }
        });
        driver.start(node, {source + QStringLiteral("/tests/e2e/phone_page_driver.mjs"),
                            QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact))});
        QVERIFY2(driver.waitForStarted(10000), "node does not start");
        // qWaitFor keeps the event loop running, which is what delivers the driver's output and
        // the service's posts to the slots above.
        QVERIFY2(QTest::qWaitFor([&] { return done || driver.state() == QProcess::NotRunning; }, 150000),
                 "the browser run did not end");
        driver.waitForFinished(10000);
        // On failure, whatever the driver wrote to standard error is the message.
        QVERIFY2(done, errors.constData());
    }

    // The page on 127.0.0.1 reads the filmed barcode with the library and the code reaches the channel.
    void scanReachesTheChannel()
    {
        const Scenario& s = scenario("scan");
        QVERIFY2(!s.result.contains(QStringLiteral("error")), qPrintable(s.result.value(QStringLiteral("error")).toString()));
        QVERIFY(s.result.value(QStringLiteral("scannerShown")).toBool());
        // Exactly one request for the library: the page loads it once for the whole scan.
        QCOMPARE(s.result.value(QStringLiteral("libraryRequests")).toInt(), 1);
        QCOMPARE(s.result.value(QStringLiteral("toast")).toString().simplified(), QStringLiteral("✓ Escaneado: ") + kCode);
        QVERIFY(!s.channel.isEmpty());
        // Several posts may arrive while the code is held in view, but each must carry kCode.
        for (const QString& text : s.channel)
            QCOMPARE(text, kCode);
        for (const QJsonValue& status : s.result.value(QStringLiteral("statuses")).toArray())
            QCOMPARE(status.toInt(), 200);
        const QStringList logs = withoutTime(strings(s.result.value(QStringLiteral("logs"))));
        QVERIFY2(logs.contains(QStringLiteral("Cámaras: 1")), qPrintable(logs.join(QLatin1Char('\n'))));
        // At least one automatic success line ends with the code, whichever strategy found it.
        QVERIFY(std::any_of(logs.cbegin(), logs.cend(), [](const QString& l) { return l.startsWith(QStringLiteral("✓ Éxito Auto (S")) && l.endsWith(kCode); }));
        QVERIFY(s.result.value(QStringLiteral("outside")).toArray().isEmpty());
    }

    // One code held in view: posted at most twice in 3 s, never twice within 2.5 s.
    void heldCodePostsAtMostTwice()
    {
        const Scenario& s = scenario("scan");
        const int posts = s.result.value(QStringLiteral("postsIn3s")).toInt();
        // The page's own count over its first 3 s must be one or two.
        QVERIFY2(posts >= 1 && posts <= 2, qPrintable(QString::number(posts)));
        // Measured when texts reach the channel, so the bound here is 2000 ms, looser than the
        // page's own window.
        for (qsizetype i = 1; i < s.arrivals.size(); ++i)
            QVERIFY2(s.arrivals[i] - s.arrivals[i - 1] >= 2000, qPrintable(QString::number(s.arrivals[i] - s.arrivals[i - 1])));
    }

    // The repeat rule: exactly the steps that pass it are posted, and each reaches the channel.
    void repeatWindowIsTwoAndAHalfSeconds()
    {
        const Scenario& s = scenario("repeat");
        QVERIFY2(!s.result.contains(QStringLiteral("error")), qPrintable(s.result.value(QStringLiteral("error")).toString()));
        QStringList expected;
        QStringList expectedCodes;
        // Only the steps marked posted are expected, in table order, both as "time code" pairs
        // from the page and as codes on the channel.
        for (const RepeatStep& step : kRepeatSteps)
            if (step.posted) {
                expected << QStringLiteral("%1 %2").arg(step.at).arg(QString::fromLatin1(step.code));
                expectedCodes << QString::fromLatin1(step.code);
            }
        QStringList posted;
        for (const QJsonValue& p : s.result.value(QStringLiteral("posted")).toArray())
            posted << QStringLiteral("%1 %2").arg(p.toArray().at(0).toInt()).arg(p.toArray().at(1).toString());
        QCOMPARE(posted, expected);
        QCOMPARE(s.channel, expectedCodes);
        for (const QJsonValue& status : s.result.value(QStringLiteral("statuses")).toArray())
            QCOMPARE(status.toInt(), 200);
    }

    // The page's rules, one row of kRuleRows each, on its own clock with the stand-ins.
    void pageRules_data()
    {
        QTest::addColumn<int>("row");
        // Each row becomes a data row named by its description, carrying only its index into
        // kRuleRows.
        for (int i = 0; i < int(std::size(kRuleRows)); ++i)
            QTest::newRow(kRuleRows[i].name) << i;
    }

    void pageRules()
    {
        QFETCH(int, row);
        const RuleRow& rule = kRuleRows[row];
        const Scenario& s = scenario(qPrintable(QStringLiteral("rule%1").arg(row)));
        QVERIFY2(!s.result.contains(QStringLiteral("error")), qPrintable(s.result.value(QStringLiteral("error")).toString()));
        const QString observed = QString::fromLatin1(rule.observed);
        // The observed field must exist before its string is compared with the row's expected
        // text; an empty expected string means nothing was observed.
        QVERIFY2(s.result.contains(observed), rule.observed);
        QCOMPARE(s.result.value(observed).toString(), QString::fromUtf8(rule.expected));
    }

    // Eleven automatic cycles follow the sequence S1 S2 S1 S2 S3 S1 S2 S4 S1 S2 S6.
    void strategyOrder()
    {
        // Automatic cycles log as "Auto: <strategy>: ...", and the strategy name is the part
        // before the next colon.
        const QStringList logs = withoutTime(strings(scenario("scan").result.value(QStringLiteral("logs"))));
        QStringList autos;
        for (const QString& line : logs)
            if (line.startsWith(QStringLiteral("Auto: ")))
                autos << line.mid(6).section(QLatin1Char(':'), 0, 0);
        QVERIFY2(autos.size() >= 11, qPrintable(autos.join(QLatin1Char(' '))));
        const QStringList expected = {"S1", "S2", "S1", "S2", "S3", "S1", "S2", "S4", "S1", "S2", "S6"};
        QCOMPARE(autos.mid(0, 11), expected);
        // A twelfth cycle, if logged, must start the sequence again with S1.
        if (autos.size() > 11)
            QCOMPARE(autos[11], QStringLiteral("S1"));
    }

    // A host name that is not a secure context: the insecure error screen, no camera touched.
    void insecureHostShowsTheError()
    {
        const Scenario& s = scenario("insecure");
        QVERIFY2(!s.result.contains(QStringLiteral("error")), qPrintable(s.result.value(QStringLiteral("error")).toString()));
        QVERIFY(!s.result.value(QStringLiteral("secureContext")).toBool());
        // No media calls at all: the page stops before asking for any camera.
        QCOMPARE(s.result.value(QStringLiteral("mediaCalls")).toInt(), 0);
        QCOMPARE(strings(s.result.value(QStringLiteral("detail"))),
                 (QStringList{QStringLiteral("ERROR DE CONEXIÓN INSEGURA (HTTP):"),
                              QStringLiteral("Los navegadores móviles bloquean estrictamente el acceso a la cámara en enlaces HTTP "
                                             "locales (como 192.168.x.x)."),
                              QStringLiteral("✓ SOLUCIÓN: Abre el enlace seguro HTTPS que termina en .lhr.life (mostrado en tu "
                                             "pantalla de VedovuvIZI).")}));
        QCOMPARE(s.result.value(QStringLiteral("note")).toString().simplified(),
                 QStringLiteral("* Nota: Asegúrate de estar usando el enlace HTTPS seguro (que termina en .lhr.life)."));
        QVERIFY(s.result.value(QStringLiteral("scannerHidden")).toBool());
        QVERIFY(s.result.value(QStringLiteral("welcomeHidden")).toBool());
        const QStringList logs = withoutTime(strings(s.result.value(QStringLiteral("logs"))));
        // No log line starts with "Cámaras", so the page never listed the cameras.
        QVERIFY(!std::any_of(logs.cbegin(), logs.cend(), [](const QString& l) { return l.startsWith(QStringLiteral("Cámaras")); }));
        QVERIFY(s.channel.isEmpty());
    }

    // A library whose bytes do not match the digest never runs.
    void tamperedLibraryIsRefused()
    {
        const Scenario& s = scenario("tampered");
        QVERIFY2(!s.result.contains(QStringLiteral("error")), qPrintable(s.result.value(QStringLiteral("error")).toString()));
        // The library is requested once but refused, so the reader it defines never exists and
        // nothing is posted.
        QCOMPARE(s.result.value(QStringLiteral("libraryRequests")).toInt(), 1);
        QVERIFY(s.result.value(QStringLiteral("integrityRefused")).toBool());
        QVERIFY(!s.result.value(QStringLiteral("readerDefined")).toBool());
        QVERIFY(withoutTime(strings(s.result.value(QStringLiteral("logs")))).contains(QStringLiteral("Error: Motor JS no disponible.")));
        QCOMPARE(s.result.value(QStringLiteral("posts")).toInt(), 0);
        QVERIFY(s.channel.isEmpty());
    }

    // A post the server refuses (403): the page shows the failure alert instead of the success toast.
    void refusedPostShowsTheFailure()
    {
        const Scenario& s = scenario("refused");
        QVERIFY2(!s.result.contains(QStringLiteral("error")), qPrintable(s.result.value(QStringLiteral("error")).toString()));
        QCOMPARE(s.result.value(QStringLiteral("alert")).toString(), QStringLiteral("La caja rechazó el código (403). Vuelve a abrir el enlace."));
        QVERIFY(s.result.value(QStringLiteral("successHidden")).toBool());
        const QJsonArray statuses = s.result.value(QStringLiteral("statuses")).toArray();
        QVERIFY(!statuses.isEmpty());
        // Every status the page saw must be 403, and nothing reached the channel.
        for (const QJsonValue& status : statuses)
            QCOMPARE(status.toInt(), 403);
        QVERIFY(s.channel.isEmpty());
    }

    // Texts reach the page as text, the log keeps its newest 100 lines.
    void pageTextsArePlain()
    {
        const Scenario& s = scenario("text");
        QVERIFY2(!s.result.contains(QStringLiteral("error")), qPrintable(s.result.value(QStringLiteral("error")).toString()));
        QCOMPARE(s.result.value(QStringLiteral("lang")).toString(), QStringLiteral("es"));
        QCOMPARE(s.result.value(QStringLiteral("title")).toString(), QStringLiteral("VedovuvIZI Live Scanner"));
        QCOMPARE(s.result.value(QStringLiteral("logCount")).toInt(), 100);
        // The newest line ends with "] línea 149" after its time stamp.
        QVERIFY(s.result.value(QStringLiteral("newest")).toString().endsWith(QStringLiteral("] línea 149")));
        const QString markup = s.result.value(QStringLiteral("markup")).toString();
        QCOMPARE(s.result.value(QStringLiteral("toast")).toString().simplified(), QStringLiteral("✓ Escaneado: ") + markup);
        // The toast must contain only a SPAN element, so the markup appears in it as text.
        QCOMPARE(strings(s.result.value(QStringLiteral("toastElements"))), QStringList{QStringLiteral("SPAN")});
        QVERIFY(!s.result.value(QStringLiteral("ran")).toBool());
        // The same markup reaches the channel once, unchanged.
        QCOMPARE(s.channel, QStringList{markup});
    }

    // Destroys the service once the last test slot has run.
    void cleanupTestCase() { m_service.reset(); }
};

QTEST_GUILESS_MAIN(PhonePageTest)
#include "phone_page_test.moc"
