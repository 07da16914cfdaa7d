// The ping tick on a real unit port and relay link, its timer shots fired by hand and the clock
// scripted: polling by the monitor interval, the keep-alive, the inactivity timeout and the
// no-response check.

#include "support/bridge_fixture.h"

#include "platform/dialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include <limits>

using namespace kelvo;

namespace {

using test::LinkedBridge;

// Fixture on a linked bridge with the ping tick started and both read and write times set to the
// scripted clock, so a first tick finds no command waiting for an answer and no answer older than
// the margin.
class PingTick : public LinkedBridge {
protected:
    void SetUp() override
    {
        LinkedBridge::SetUp();
        startPing();
        window->lastRead = clockSeconds();
        window->lastWrite = window->lastRead;
    }

    void tick()
    {
        // An ASSERT inside a helper returns only from the helper: the failure is recorded, but the
        // calling test goes on to its next line.
        ASSERT_TRUE(window->ping()->isArmed()) << "the tick must be due";
        window->ping()->fire();
    }

    // The tick reads the minutes text, so "0.5" is a limit of thirty seconds, as the inactivity
    // test below counts it from the last remote command.
    void armInactivity(const QString &minutes)
    {
        window->slaveTimeout()->setChecked(true);
        window->timeoutMinutes()->setText(minutes);
    }
};

// index picks a radio button through monitor10(); the three cases poll on every tick, on every
// second tick or never, which fits a tick of five seconds.
struct MonitorCase {
    const char *name;
    qint64 index;
    QList<int> pollTicks; // ticks 1 to 6 that send "S"
};

// gtest calls PrintTo for a parameter value, so failures show the case name instead of the
// struct's bytes.
void PrintTo(const MonitorCase &c, std::ostream *out) { *out << c.name; }

class MonitorInterval : public PingTick, public ::testing::WithParamInterface<MonitorCase> {};

TEST_P(MonitorInterval, PollsWhileLinkedOnItsTicks)
{
    const MonitorCase &c = GetParam();
    // Polling applies only while linked; unlinked, the sixth tick sends a keep-alive instead, as
    // the next test shows.
    window->linked = true;
    window->monitor10(c.index)->setChecked(true);
    unit.setSilent(true); // only the polls matter here
    qsizetype polls = 0;
    for (int t = 1; t <= 6; ++t) {
        // pcount counts the cycle from 1, so before tick t it must read t; a tick that skipped or
        // doubled the count would shift every later poll.
        ASSERT_EQ(window->pcount, t);
        tick();
        if (c.pollTicks.contains(t)) {
            ++polls;
            // The count is cumulative: after tick 4 of the Every10Secs case the unit must have
            // seen two commands.
            ASSERT_TRUE(unit.waitForCommands(polls)) << "tick " << t;
        }
        // Logged as it is sent: this tick polled or did not, whatever the unit has seen yet.
        EXPECT_EQ(log().count(QStringLiteral(">SERIAL|S")), polls) << "tick " << t;
        // Without this the silent unit would leave each poll unanswered, and a later tick would
        // raise the no-response box, polling again on Retry.
        window->lastRead = window->lastWrite; // the unit counts as answering
    }
    settle();
    EXPECT_EQ(unit.commands(), QList<QByteArray>(polls, "S"));
    // Six ticks leave the count one past the cycle; the wrap waits for the next tick.
    EXPECT_EQ(window->pcount, 7);
    EXPECT_FALSE(window->fadetimer()->isArmed()) << "no keep-alive while linked";
    EXPECT_EQ(lamp(), QStringLiteral("amber"));
    EXPECT_TRUE(relay.lines().isEmpty());
    EXPECT_TRUE(services.boxes.empty());

    tick();
    EXPECT_EQ(window->pcount, 2) << "7 goes back to 1 at the start of the next tick";
}

INSTANTIATE_TEST_SUITE_P(Intervals, MonitorInterval,
                         ::testing::Values(MonitorCase{"Off", 0, {}},
                                           MonitorCase{"Every5Secs", 1, {1, 2, 3, 4, 5, 6}},
                                           MonitorCase{"Every10Secs", 2, {2, 4, 6}}),
                         [](const auto &info) { return std::string(info.param.name); });

// Unlinked, ticks 1 to 5 leave the lamp and fade timer alone; the sixth turns the lamp grey and
// arms a single-shot fade timer, and only its firing sends the ping, with the lamp back to amber.
TEST_F(PingTick, KeepAliveOnlyOnTheSixthTickWhileNotLinked)
{
    window->linked = false;
    window->monitor10(1)->setChecked(true);
    for (int t = 1; t <= 5; ++t) {
        tick();
        EXPECT_FALSE(window->fadetimer()->isArmed()) << "tick " << t;
        EXPECT_EQ(lamp(), QStringLiteral("amber"));
    }
    tick();
    EXPECT_EQ(lamp(), QStringLiteral("grey"));
    EXPECT_EQ(window->fadetimer()->Mode(), platform::Timer::modeSingle);
    ASSERT_TRUE(window->fadetimer()->isArmed());
    settle();
    EXPECT_TRUE(relay.received().isEmpty()) << "nothing goes out before the fade timer fires";

    window->fadetimer()->fire();
    EXPECT_EQ(lamp(), QStringLiteral("amber"));
    ASSERT_TRUE(relay.waitForLines(1));
    // The ping carries the last key the relay issued; before a ";203" line there is nothing after
    // the '='.
    EXPECT_EQ(relay.received(), QByteArray(";ping=\r")) << "before any key";
    EXPECT_EQ(log(), QStringList{">SERVER|;ping="});
    settle();
    EXPECT_TRUE(unit.commands().isEmpty()) << "no poll while not linked";

    relay.clearRecords();
    deliver(";203 key ABCD-EFGH-IJKL-MN");
    ASSERT_TRUE(relay.waitForLines(1));
    relay.clearRecords();
    // Fresh times so that six ticks on a unit that answers nothing raise no box.
    window->lastRead = window->lastWrite = clockSeconds();
    // Six more ticks: the first wraps 7 back to 1, so the sixth of these is a sixth tick again and
    // arms the fade timer.
    for (int t = 1; t <= 6; ++t)
        tick();
    window->fadetimer()->fire();
    ASSERT_TRUE(relay.waitForLines(1));
    EXPECT_EQ(relay.received(), QByteArray(";ping=ABCD-EFGH-IJKL-MN\r"));
}

TEST_F(PingTick, NoKeepAliveWhenLinkedOnTheSixthTick)
{
    // Setting the count to 6 makes the very next tick the sixth; monitor off means no poll either.
    window->pcount = 6;
    window->linked = true;
    window->monitor10(0)->setChecked(true);
    tick();
    EXPECT_FALSE(window->fadetimer()->isArmed());
    EXPECT_EQ(lamp(), QStringLiteral("amber"));
}

TEST_F(PingTick, InactivityTimeoutFiresHalfASecondAfterTheLimitNotAtIt)
{
    armInactivity(QStringLiteral("0.5"));
    // The fraction is dropped: lastRemote becomes 1'700'000'000, and the limit of 30 seconds ends
    // at 1'700'000'030.0.
    services.clock = 1'700'000'000.9;
    deliver("A10");
    ASSERT_TRUE(unit.waitForCommand("A10"));
    ASSERT_EQ(window->lastRemote, 1'700'000'000);
    // Counts the A10 as answered so the no-response check stays quiet, and only the inactivity
    // check can raise a box.
    window->lastRead = window->lastWrite;
    unit.clearRecords();
    test::clearLog();

    services.clock = 1'700'000'030.0; // the limit exactly
    tick();
    settle();
    EXPECT_TRUE(services.boxes.empty());
    EXPECT_TRUE(unit.commands().isEmpty());

    services.clock = 1'700'000'030.5;
    int shown = 0;
    // Runs while the box is shown: by then the tick has stopped, cleared lastRemote to 0 and sent
    // the K logged before the box.
    services.onBox = [&](const ScriptedServices::ShownBox &box) {
        EXPECT_EQ(box.kind, ScriptedServices::BoxKind::plain);
        EXPECT_EQ(box.text,
                  QStringLiteral("Outputs turned off. No commands were received by the end of the timeout period"));
        EXPECT_FALSE(window->ping()->Enabled());
        EXPECT_EQ(window->lastRemote, 0);
        EXPECT_EQ(log(), (QStringList{" STATUS|Timeout - no remote commands received", ">SERIAL|K"}));
        ++shown;
        // Moving the clock inside the box shows that the times written after the box take the
        // moment of the answer, 1'700'000'042.7 truncated to 042.
        services.clock = 1'700'000'042.7; // the user answers later
    };
    tick();
    EXPECT_EQ(shown, 1);
    services.onBox = nullptr;
    ASSERT_TRUE(unit.waitForCommand("K"));
    EXPECT_EQ(window->lastWrite, 1'700'000'042);
    EXPECT_EQ(window->lastRead, 1'700'000'042);
    EXPECT_TRUE(window->ping()->Enabled());
    EXPECT_TRUE(window->serverconnected) << "the links stay up";

    // lastRemote is 0 after the timeout, so however long the silence no second box comes until a
    // new remote command.
    services.clock += 1000;
    tick();
    EXPECT_EQ(services.boxes.size(), 1u) << "once per remote command";

    // A5 sets lastRemote to the current clock; 31 seconds is one past the limit, so the next tick
    // fires again.
    deliver("A5");
    services.clock += 31;
    tick();
    EXPECT_EQ(services.boxes.size(), 2u) << "a new remote command arms it again";
}

struct HugeCase {
    const char *name;
    const char *minutes;
};

void PrintTo(const HugeCase &c, std::ostream *out) { *out << c.name; }

class HugeTimeout : public PingTick, public ::testing::WithParamInterface<HugeCase> {};

// Each case makes the minutes, as seconds or added to lastRemote, too large for a qint64 or
// infinite; the tick must treat the limit as never reached instead of wrapping to a small or
// negative value.
TEST_P(HugeTimeout, NeverFires)
{
    armInactivity(QString::fromLatin1(GetParam().minutes));
    window->lastRemote = 1'700'000'000;
    // A billion seconds of silence, far past any ordinary limit, so only overflow handling keeps
    // the box away.
    services.clock = 1'700'000'000.0 + 1e9;
    window->lastRead = window->lastWrite = clockSeconds();
    tick();
    settle();
    EXPECT_TRUE(services.boxes.empty());
    EXPECT_TRUE(unit.commands().isEmpty());
    // The timeout path clears lastRemote to 0, so an unchanged value shows it never ran.
    EXPECT_EQ(window->lastRemote, 1'700'000'000);
}

INSTANTIATE_TEST_SUITE_P(
    Minutes, HugeTimeout,
    ::testing::Values(HugeCase{"SecondsBeyond64Bits", "2e17"},
                      HugeCase{"SumBeyond64Bits", "153722867266666666"},
                      HugeCase{"Infinite", "1e999"}, HugeCase{"AtTheSaturationPoint", "153722867280912930.1"}),
    [](const auto &info) { return std::string(info.param.name); });

// Each entry breaks one of the four conditions: box unchecked, no remote command yet, empty
// minutes, negative or non-numeric minutes; with all four met, the 100 seconds since lastRemote
// would pass the one-minute limit.
TEST_F(PingTick, TimeoutNeedsItsFourConditions)
{
    services.clock = 1'700'000'100.0;
    // Both times equal, so the no-response check cannot raise the box being counted.
    window->lastRead = window->lastWrite = clockSeconds();
    struct Off {
        bool checked;
        qint64 lastRemote;
        const char *minutes;
    };
    for (const Off &off : {Off{false, 1'700'000'000, "1"}, Off{true, 0, "1"}, Off{true, 1'700'000'000, ""},
                           Off{true, 1'700'000'000, "-1"}, Off{true, 1'700'000'000, "x1"}}) {
        window->slaveTimeout()->setChecked(off.checked);
        window->timeoutMinutes()->setText(QString::fromLatin1(off.minutes));
        window->lastRemote = off.lastRemote;
        tick();
        EXPECT_TRUE(services.boxes.empty()) << off.checked << " " << off.lastRemote << " " << off.minutes;
    }
}

// The times below count back from the scripted clock, which the tick does not move.
constexpr qint64 now = 1'700'000'000;
// A lastRead just below this makes lastRead plus the margin overflow, as the NoSumPastTheRange
// case checks.
constexpr qint64 maxTime = std::numeric_limits<qint64>::max();

struct SilenceCase {
    const char *name;
    qint64 lastRead;
    // Otherwise the time the status request went out.
    qint64 unansweredSince; // 0: every status request answered
    bool alive;
    bool fires;
};

void PrintTo(const SilenceCase &c, std::ostream *out) { *out << c.name; }

class NoResponse : public PingTick, public ::testing::WithParamInterface<SilenceCase> {};

TEST_P(NoResponse, FiresWhenARequestWentUnansweredPastTheMargin)
{
    const SilenceCase &c = GetParam();
    // SetUp took the times from the scripted clock; the cases count back from now, so they only
    // mean what they say if the clock starts there.
    ASSERT_EQ(clockSeconds(), now);
    window->lastRead = c.lastRead;
    window->lastWrite = now - 1; // a command since the last answer, whatever that proves
    window->unansweredSince = c.unansweredSince;
    window->itsAlive = c.alive;
    unit.setSilent(true);
    tick();
    ASSERT_EQ(services.boxes.size(), c.fires ? 1u : 0u);
}

// An answer older than 20 seconds fires only with a request out for at least three seconds;
// itsAlive false or a lastRead of 0 fires without one, and a lastRead whose sum with the margin
// would pass qint64 must not fire.
INSTANTIATE_TEST_SUITE_P(
    Times, NoResponse,
    ::testing::Values(SilenceCase{"TwentySecondsSinceTheLastAnswerIsStillFine", now - 20, now - 15, true, false},
                      SilenceCase{"AskedAndMoreThanTwentySeconds", now - 21, now - 15, true, true},
                      SilenceCase{"AskedTwoSecondsAgoIsNotJudgedYet", now - 60, now - 2, true, false},
                      SilenceCase{"AskedThreeSecondsAgo", now - 60, now - 3, true, true},
                      SilenceCase{"NothingAskedSinceTheLastAnswer", now - 60, 0, true, false},
                      SilenceCase{"NotAliveSinceConnect", now, 0, false, true},
                      SilenceCase{"PortErrorSinceTheLastAnswer", 0, 0, true, true},
                      SilenceCase{"NoSumPastTheRange", maxTime - 5, now - 60, true, false}),
    [](const auto &info) { return std::string(info.param.name); });

struct AskCase {
    const char *name;
    qint64 lastRead;
    qint64 lastWrite;
    qint64 unansweredSince;
    bool asks;
};

void PrintTo(const AskCase &c, std::ostream *out) { *out << c.name; }

class StatusRequestDue : public PingTick, public ::testing::WithParamInterface<AskCase> {};

// With no poll (monitor off), a command the unit has not confirmed gets a status request from
// the tick in time for the next tick to judge the answer: the last answer would be past the
// margin by then.
TEST_P(StatusRequestDue, AsksWhenAnUnconfirmedCommandWouldOutlastTheMargin)
{
    const AskCase &c = GetParam();
    // Monitor off, so any "S" the unit sees can only be the status request the tick decided on.
    window->monitor10(0)->setChecked(true);
    window->linked = true;
    window->lastRead = c.lastRead;
    window->lastWrite = c.lastWrite;
    window->unansweredSince = c.unansweredSince;
    unit.setSilent(true);
    tick();
    settle();
    EXPECT_TRUE(services.boxes.empty());
    EXPECT_EQ(unit.commands(), c.asks ? QList<QByteArray>{"S"} : QList<QByteArray>{});
    // Asking records the clock in unansweredSince; when nothing is asked it keeps its old value.
    EXPECT_EQ(window->unansweredSince, c.asks ? now : c.unansweredSince);
}

INSTANTIATE_TEST_SUITE_P(
    Times, StatusRequestDue,
    ::testing::Values(AskCase{"StillWithinTheMarginAtTheNextTick", now - 15, now - 1, 0, false},
                      AskCase{"PastTheMarginByTheNextTick", now - 16, now - 1, 0, true},
                      AskCase{"NoCommandSinceTheLastAnswer", now - 60, now - 60, 0, false},
                      AskCase{"ARequestIsOutAlready", now - 16, now - 1, now - 1, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PingTick, TheRequestItAskedDecidesTheNextTick)
{
    window->monitor10(0)->setChecked(true);
    window->linked = true;
    // The same setup twice: an answer clears unansweredSince and moves lastRead, so five seconds
    // later nothing fires; silence leaves a request out five seconds and an answer 21 seconds old,
    // and the box comes.
    for (const bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "answers" : "silent");
        unit.setSilent(!answers);
        unit.clearRecords();
        window->lastRead = clockSeconds() - 16;
        window->lastWrite = clockSeconds() - 1;
        window->unansweredSince = 0;
        tick();
        ASSERT_TRUE(unit.waitForCommand("S"));
        if (answers) {
            // The answer reaches the bridge asynchronously, so this waits for it before moving the
            // clock.
            ASSERT_TRUE(test::waitUntil([this] { return window->unansweredSince == 0; }));
            EXPECT_EQ(window->lastRead, clockSeconds());
        }
        services.clock += 5;
        tick();
        EXPECT_EQ(services.boxes.size(), answers ? 0u : 1u);
    }
}

TEST_F(PingTick, NoResponseRetryAsksAgainAndKeepsTicking)
{
    // itsAlive false fires the no-response check on the first tick, whatever the times.
    window->itsAlive = false;
    int shown = 0;
    services.onBox = [&](const ScriptedServices::ShownBox &box) {
        EXPECT_EQ(box.kind, ScriptedServices::BoxKind::coded);
        EXPECT_EQ(box.code, platform::MsgBoxCode::CautionRetryCancel);
        EXPECT_TRUE(box.title.isEmpty());
        EXPECT_EQ(box.text, QStringLiteral("No response from the Q6. Please check the connection then click Retry, "
                                           "or click Cancel to disconnect"));
        EXPECT_FALSE(window->ping()->Enabled());
        EXPECT_EQ(log(), QStringList{" SERIAL|Timeout - Q6 not responding"});
        ++shown;
    };
    tick();
    EXPECT_EQ(shown, 1);
    // No answer is pushed here; after the box returns, the tick runs again and a status request
    // goes out with the relay link still up.
    EXPECT_TRUE(window->ping()->Enabled());
    ASSERT_TRUE(unit.waitForCommand("S"));
    EXPECT_TRUE(window->serverconnected);
}

TEST_F(PingTick, NoResponseCancelDisconnects)
{
    window->itsAlive = false;
    // The pushed answer makes the box return Cancel, which closes the serial port, sends ";quit"
    // to the relay and leaves the tick stopped.
    services.pushAnswer(platform::MsgBoxAnswer::Cancel);
    tick();
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_FALSE(window->ping()->Enabled());
    EXPECT_FALSE(window->serverconnected);
    EXPECT_FALSE(window->kelvoserial()->isOpen());
    EXPECT_EQ(window->serverinfo()->text(), QStringLiteral("Not connected"));
    ASSERT_TRUE(relay.waitForLine(";quit"));
    settle();
    EXPECT_TRUE(unit.commands().isEmpty()) << "no retry poll after Cancel";
}

TEST_F(PingTick, RelayDownStopsTheTickButBothChecksStillRun)
{
    window->serverconnected = false;
    window->linked = true;
    window->pcount = 6;
    armInactivity(QStringLiteral("1"));
    window->lastRemote = clockSeconds() - 61;
    window->itsAlive = false;
    tick();
    // Both checks run on the same tick, the inactivity box first and then the no-response box.
    ASSERT_EQ(services.boxes.size(), 2u);
    EXPECT_EQ(services.boxes[0].kind, ScriptedServices::BoxKind::plain);
    EXPECT_EQ(services.boxes[1].code, platform::MsgBoxCode::CautionRetryCancel);
    // With the relay down the tick neither counts nor reaches the keep-alive, though pcount is 6.
    EXPECT_EQ(window->pcount, 6) << "no count with the relay down";
    EXPECT_FALSE(window->fadetimer()->isArmed());
    // Three commands arrive, but one is a blank line; beside it only the timeout's K and the
    // retry's S, no monitor poll.
    ASSERT_TRUE(unit.waitForCommands(3));
    EXPECT_EQ(unit.commandsBesideBlankLines(), (QList<QByteArray>{"K", "S"})) << "the off and the retry poll, no monitor poll";
    EXPECT_TRUE(window->ping()->Enabled()) << "Retry turns it on again";

    window->itsAlive = true;
    window->lastRead = window->lastWrite;
    // All checks quiet now, so this tick shows the relay check alone turning the tick off.
    tick();
    EXPECT_FALSE(window->ping()->Enabled()) << "the next tick finds the relay still down";
    EXPECT_EQ(services.boxes.size(), 2u);
}

// However late the relay link comes up, the tick runs from then on: the tick that found it
// down had stopped itself. A port closed under the bridge by an error still counts: the tick
// is what reports it.
TEST_F(PingTick, RelayComingUpLateStartsTheTickAgain)
{
    for (const bool portLost : {false, true}) {
        SCOPED_TRACE(portLost ? "port closed by an error" : "port open");
        if (portLost) {
            unit.hangUp();
            ASSERT_TRUE(test::waitUntil([this] { return window->kelvoserial()->isClosedAfterError(); }));
        }
        // As a tick that found the link still down leaves them.
        window->serverconnected = false;
        // Connect must turn the tick on again from this state, since no tick runs to do it.
        window->ping()->setEnabled(false);
        window->kelvoconnect()->Connect();
        ASSERT_TRUE(test::waitUntil([this] { return window->serverconnected; }));
        EXPECT_TRUE(window->ping()->isArmed());
        // Multiple mode keeps the tick repeating instead of firing once.
        EXPECT_EQ(window->ping()->Mode(), platform::Timer::modeMultiple);
    }
}

// A box of the tick waits: the link coming up meanwhile leaves the tick off, and the answer
// turns it on.
TEST_F(PingTick, RelayComingUpWhileATickBoxWaitsLeavesTheTickToTheAnswer)
{
    // Relay closed and itsAlive false, so the tick raises the no-response box while the relay is
    // down.
    window->kelvoconnect()->Close();
    window->serverconnected = false;
    window->itsAlive = false;
    bool armedWhileWaiting = true;
    // The link comes up while the box is open; the tick must stay unarmed, leaving it to the box's
    // answer to turn it on.
    services.onBox = [&](const ScriptedServices::ShownBox &) {
        window->kelvoconnect()->Connect();
        ASSERT_TRUE(test::waitUntil([this] { return window->serverconnected; }));
        armedWhileWaiting = window->ping()->isArmed();
    };
    tick();
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_FALSE(armedWhileWaiting);
    EXPECT_TRUE(window->ping()->isArmed()) << "Retry";
}

} // namespace
