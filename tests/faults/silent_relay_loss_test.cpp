// The network to the relay dies without a FIN or an RST: the bridge and the relay share a
// private network whose loopback the test takes down, so every packet is dropped without a word
// to either end. The loss must show through the ordinary lost-link road within 45 s, whatever
// the link was doing; a blip of 10 s must end nothing.
// Real time throughout: the kernel's timers decide, and the bridge's tick runs on real timers,
// so it writes to the relay as the program does (keep-alives while no remote user is linked,
// status lines with the monitor on).

#include "support/bridge_fixture.h"
#include "support/private_network.h"

#include "core/rules/link_failure_text.h"

#include <QElapsedTimer>
#include <QRadioButton>

namespace {

using test::PrivateNetwork;

// The longest the user may look at a link that is gone.
constexpr int lossShownWithinMs = 45'000;
// A blip the link must live through.
constexpr int blipMs = 10'000;
// Past the moment a link cut for the blip would have been ended (about 20 s after the last
// word from the relay, or after the first write it left unanswered).
constexpr int afterBlipMs = 12'000;
// Long enough for the relay's acknowledgement of the last line written (delayed up to 40 ms):
// cut before it, the line would count as unacknowledged data rather than the link as idle.
constexpr int idleAfterMs = 1'000;
// The idle link's first keep-alive probe goes out 5 s after the relay's last segment: a blip
// that starts just before it loses the most probes.
constexpr int beforeFirstProbeMs = 4'500;

class SilentRelayLoss : public test::BridgeOnRealLinks {
protected:
    void SetUp() override
    {
        switch (network.enter()) {
        case PrivateNetwork::Place::unavailable:
            GTEST_SKIP() << network.skipReason();
        case PrivateNetwork::Place::reported:
            GTEST_SKIP() << "passed alone in a child process (its output is above)";
        case PrivateNetwork::Place::here:
            break;
        }
        // Before the window exists: its timers are started through the services.
        services.realTimers = true;
        BridgeOnRealLinks::SetUp();
    }

    // Cuts the network; the time since, for the deadlines.
    QElapsedTimer cutNetwork()
    {
        EXPECT_TRUE(network.setLoopbackUp(false)) << "the loopback does not go down";
        QElapsedTimer sinceCut;
        sinceCut.start();
        return sinceCut;
    }

    PrivateNetwork network;
};

// --- A link that stays dead -----------------------------------------------------------------

enum class LinkState { RemoteControl, WaitingForRemoteUser };

struct LossCase {
    const char *name;
    LinkState state;
};

void PrintTo(const LossCase &c, std::ostream *out) { *out << c.name; }

class LinkLost : public SilentRelayLoss, public ::testing::WithParamInterface<LossCase> {
protected:
    const QByteArray key = "ABCD-EFGH-IJKL-MN";
    // While no remote user is linked, every sixth tick sends the keep-alive.
    static constexpr qint64 keepAliveTick = 6;
};

TEST_P(LinkLost, ShowsAsLostAndTheOutputsGoOffWithin45Seconds)
{
    const bool remoteControl = GetParam().state == LinkState::RemoteControl;
    if (remoteControl) {
        // Monitor Off and no inactivity timeout: nothing goes to the relay, only probes can tell.
        bringUpRemoteControl();
        ASSERT_FALSE(HasFatalFailure());
        QTest::qWait(idleAfterMs);
    } else {
        connectToRelay();
        ASSERT_FALSE(HasFatalFailure());
        exchangeKey(key);
        ASSERT_FALSE(HasFatalFailure());
        // Cut two ticks before the keep-alive, so it goes out into the dead link a few seconds
        // before the probes would tell: then the unanswered write is what must end the link.
        ASSERT_TRUE(test::waitUntil([this] { return window->pcount == keepAliveTick - 1; }, 35'000));
    }
    ASSERT_EQ(window->linked, remoteControl);
    unit.clearRecords();
    clearLog();

    const QElapsedTimer sinceCut = cutNetwork();
    ASSERT_TRUE(test::waitUntil([this] { return !window->serverconnected; }, lossShownWithinMs))
        << "the link still shows up " << sinceCut.elapsed() / 1000 << " s after the network was cut";
    RecordProperty("lossShownAfterMs", int(sinceCut.elapsed()));

    // The outputs off first, if a remote user had them; then the disconnected window, saying why.
    if (remoteControl) {
        EXPECT_TRUE(unit.waitForCommand("K"));
    } else {
        EXPECT_EQ(log().count(QStringLiteral(">SERVER|;ping=") + QString::fromLatin1(key)), 1)
            << "no keep-alive went out into the dead link";
        QTest::qWait(50);
        EXPECT_FALSE(unit.commands().contains("K")) << unit.received().toStdString();
    }
    EXPECT_EQ(logStartingWith(QStringLiteral(" ERROR |Network error ")).size(), 1);
    const kelvo::LinkFailureText lost = kelvo::relayLostText(QStringLiteral("Connection timed out"));
    EXPECT_EQ(window->serverinfo()->text(), lost.status);
    EXPECT_EQ(window->infoLabel()->text(), lost.explanation);
    EXPECT_EQ(lamp(), QStringLiteral("red"));
    EXPECT_EQ(window->connectButton()->text(), QStringLiteral("Connect"));
    EXPECT_TRUE(window->connectionKey()->text().isEmpty());
    EXPECT_FALSE(window->stopButton()->isVisibleTo(window.get()));
    EXPECT_FALSE(window->linked);
    EXPECT_TRUE(services.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(EachLinkState, LinkLost,
                         ::testing::Values(LossCase{"RemoteControl", LinkState::RemoteControl},
                                           LossCase{"WaitingForRemoteUser", LinkState::WaitingForRemoteUser}),
                         [](const auto &info) { return std::string(info.param.name); });

// --- A blip -------------------------------------------------------------------------------------

struct BlipCase {
    const char *name;
    int monitor; // monitor10 index: 0 Off (an idle link), 1 every 5 secs (status lines written)
};

void PrintTo(const BlipCase &c, std::ostream *out) { *out << c.name; }

class Blip : public SilentRelayLoss, public ::testing::WithParamInterface<BlipCase> {};

TEST_P(Blip, Of10SecondsLeavesRemoteControlRunning)
{
    window->monitor10(GetParam().monitor)->setChecked(true);
    bringUpRemoteControl();
    ASSERT_FALSE(HasFatalFailure());
    relay.clearRecords();
    if (GetParam().monitor == 0) {
        // The status line of the remote user's arrival was the last exchange.
        QTest::qWait(beforeFirstProbeMs);
    } else {
        // Just after a status line: the next goes out into the blip, and its retransmissions
        // are what must get through.
        ASSERT_TRUE(relay.waitForLine(unit.statusLine(), 10'000));
        QTest::qWait(beforeFirstProbeMs);
    }

    const QElapsedTimer sinceCut = cutNetwork();
    const auto stillInControl = [this] {
        return window->serverconnected && window->linked && lamp() == QStringLiteral("green");
    };
    EXPECT_FALSE(test::waitUntil([&] { return !stillInControl(); }, blipMs));
    ASSERT_TRUE(network.setLoopbackUp(true)) << "the loopback does not come back";
    // Nothing from the relay meanwhile: its own bytes would revive the link whatever the
    // bridge's socket did.
    EXPECT_FALSE(test::waitUntil([&] { return !stillInControl(); }, afterBlipMs))
        << "remote control ended " << sinceCut.elapsed() / 1000 << " s after the network was cut";
    ASSERT_TRUE(stillInControl());
    EXPECT_EQ(window->connectButton()->text(), QStringLiteral("Disconnect"));
    EXPECT_TRUE(logStartingWith(QStringLiteral(" ERROR |Network error ")).isEmpty());

    // The session works on: a remote command reaches the unit, which was never switched off.
    EXPECT_FALSE(unit.commands().contains("K"));
    ASSERT_TRUE(relay.send("A5"));
    EXPECT_TRUE(unit.waitForCommand("A5"));
}

INSTANTIATE_TEST_SUITE_P(IdleAndWriting, Blip,
                         ::testing::Values(BlipCase{"MonitorOff", 0}, BlipCase{"MonitorEvery5Secs", 1}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
