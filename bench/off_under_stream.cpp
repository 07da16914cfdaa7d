// The local OFF under a relay that streams remote commands without a pause: the relay keeps its
// connection full (its own timer tops up what is in flight, so the bridge never finds the
// socket empty), each command is refused by the user's blocks and so answered to the relay, and
// the unit reads everything. With remote control up and logging off, an OFF click is posted to
// the event loop at a chosen moment; measured is the time from that moment to the "K" at the
// unit. The whole road is real: the window, QSerialPort on a pseudo-terminal, QSslSocket to the
// TLS test relay, all in one thread as in the program.
//
// Goal: at most 100 ms at the worst of 5 runs.

#include "remote_control.h"
#include "support/bridge_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

constexpr int runs = 5;
constexpr qint64 goalMs = 100;
constexpr int clickAfterMs = 500; // of streaming, so the buffers on the way are full
constexpr qsizetype inFlightBytes = 1 << 20;

const QByteArray command = "M1\n";
const QByteArray blocked = ";701:command blocked";

// Milliseconds from the moment the click was due to the "K" at the unit; nothing when no "K"
// came or the road did not come up.
std::optional<qint64> measureOnce()
{
    test::RealLinks links;
    if (!bench::bringUpRemoteControl(links))
        return std::nullopt;
    links.window->logging = false; // the log window's own cost is not the road's
    links.window->blockProgram()->setChecked(true);
    links.unit.setSilent(true); // reads every command, answers no status request
    links.unit.clearRecords();
    links.relay.clearRecords();

    // The relay's side: what the bridge has not answered yet is kept at the window's size.
    qsizetype answered = 0;
    QObject::connect(&links.relay, &TlsTestRelay::lineReceived, &links.relay, [&](const QByteArray &line) {
        if (line == blocked)
            ++answered;
    });
    const QByteArray chunk = command.repeated(1300); // one TLS record, decrypted whole
    const qsizetype perChunk = 1300;
    qsizetype sent = 0;
    bool pumpFailed = false;
    QTimer pump;
    pump.setTimerType(Qt::PreciseTimer);
    QObject::connect(&pump, &QTimer::timeout, [&] {
        while ((sent - answered) * command.size() < inFlightBytes) {
            if (!links.relay.send(chunk)) {
                pumpFailed = true;
                return;
            }
            sent += perChunk;
        }
        links.relay.clearRecords(); // its line list would only grow
    });

    QElapsedTimer clock;
    std::optional<qint64> offAtMs;
    QObject::connect(&links.unit, &Q6Simulator::commandReceived, &links.unit, [&](const QByteArray &received) {
        if (received == "K" && !offAtMs)
            offAtMs = clock.elapsed();
    });
    QTimer::singleShot(clickAfterMs, Qt::PreciseTimer, links.window->stopButton(),
                       [&] { links.window->stopButton()->click(); });
    clock.start();
    pump.start(1);
    const bool off = test::waitUntil([&] { return offAtMs.has_value() || pumpFailed; }, 30000);
    pump.stop();
    if (!off || !offAtMs)
        return std::nullopt;
    return *offAtMs - clickAfterMs;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qint64 worst = 0;
    for (int run = 1; run <= runs; ++run) {
        const std::optional<qint64> ms = measureOnce();
        if (!ms) {
            std::printf("off_under_stream: run %d: the road did not come up or no K reached the unit FAIL\n", run);
            return 1;
        }
        std::printf("run %d: click due to K at the unit %lld ms\n", run, static_cast<long long>(*ms));
        worst = std::max(worst, *ms);
    }
    const bool pass = worst <= goalMs;
    std::printf("off_under_stream: worst_of_%d_ms=%lld (goal <= %lld) %s\n", runs, static_cast<long long>(worst),
                static_cast<long long>(goalMs), pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
