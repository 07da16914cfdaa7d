// Who may command the unit, through the real relay and the real unit: a remote command reaches
// it only while a remote user is linked, while no box waits for the local user, and while the
// unit's line can still carry it within about a second. Anything else is refused, never held
// for later. An OFF from the remote is never refused or held, and goes ahead of what waits; the
// local OFF is handled between two reads however fast the relay streams; quitting in remote
// control switches the outputs off.

#include "support/bridge_fixture.h"

#include "platform/dialogs.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimer>

#include <algorithm>

namespace {

using kelvo::platform::MsgBoxCode;

const QByteArray blocked = ";701:command blocked";
const QString refusedPrefix = QStringLiteral(" STATUS|Remote command blocked");
const QString boxWaitsRefusal = QStringLiteral(" STATUS|Remote command blocked, a message waits for you: ");
const QString noUserRefusal = QStringLiteral(" STATUS|Remote command blocked, no remote user is linked: ");

class RemoteReach : public test::BridgeOnRealLinks {
protected:
    // Remote control up, with both ends' records and the log emptied.
    void remoteControl()
    {
        bringUpRemoteControl();
        ASSERT_FALSE(HasFatalFailure());
        forgetRecords();
    }

    void forgetRecords()
    {
        relay.clearRecords();
        unit.clearRecords();
        clearLog();
    }

    // One read from the relay, handed to the bridge's handler before this returns.
    void deliver(const QByteArray &text)
    {
        QSignalSpy handled(window->kelvoconnect(), &kelvo::platform::TlsSocket::dataAvailable);
        ASSERT_TRUE(relay.send(text));
        ASSERT_TRUE(handled.wait(5000)) << text.constData();
    }

    [[nodiscard]] qsizetype refusals() const { return relay.lines().count(blocked); }
    [[nodiscard]] QList<QByteArray> unitCommands() const { return unit.commandsBesideBlankLines(); }
    // Gives stray bytes time to arrive, for checks that something did not happen.
    static void settle() { QTest::qWait(100); }
};

// --- Commands sent while a relay notice is open ---

struct DuringNoticeCase {
    const char *name;
    QByteArray read;           // sent by the relay while the notice waits for the user
    QList<QByteArray> refused; // each refused at once, as the box's refusal
    QList<QByteArray> atUnit;  // what reaches the unit, while the box is still open
    bool linkedAfter;
};

void PrintTo(const DuringNoticeCase &c, std::ostream *out) { *out << c.name; }

class DuringNotice : public RemoteReach, public ::testing::WithParamInterface<DuringNoticeCase> {};

// The notice keeps the OFF button from the user, so what the remote sends meanwhile may not reach
// the unit, neither then nor once the box is answered; the remote's OFF does, at once.
TEST_P(DuringNotice, CommandsAreRefusedNotHeldAndOffsGoAtOnce)
{
    const DuringNoticeCase c = GetParam();
    remoteControl();
    ASSERT_FALSE(HasFatalFailure());

    bool boxDone = false;
    bool handledDuringBox = false;
    QList<QByteArray> atUnitDuringBox;
    services.onBox = [&](const ScriptedServices::ShownBox &box) {
        if (!box.text.startsWith(QLatin1String("Server message: ")))
            return;
        ASSERT_TRUE(relay.send(c.read));
        handledDuringBox = test::waitUntil(
            [&] {
                const QList<QByteArray> got = unitCommands();
                const bool allAtUnit = std::all_of(c.atUnit.begin(), c.atUnit.end(),
                                                   [&](const QByteArray &command) { return got.contains(command); });
                return refusals() == c.refused.size() && allAtUnit && window->linked == c.linkedAfter;
            },
            3000);
        settle();
        atUnitDuringBox = unitCommands();
        boxDone = true;
    };
    ASSERT_TRUE(relay.sendCode("210", " The relay restarts at noon for maintenance"));
    ASSERT_TRUE(test::waitUntil([&] { return boxDone; }));
    services.onBox = nullptr;
    settle();

    EXPECT_TRUE(handledDuringBox) << "not handled while the box was open";
    EXPECT_EQ(atUnitDuringBox, c.atUnit);
    EXPECT_EQ(unitCommands(), c.atUnit) << "after the box";
    EXPECT_EQ(refusals(), c.refused.size());
    for (const QByteArray &command : c.refused)
        EXPECT_EQ(logCount(boxWaitsRefusal + QString::fromLatin1(command)), 1) << command.constData();
    EXPECT_EQ(window->linked, c.linkedAfter);
    EXPECT_EQ(services.boxes.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    RemoteReach, DuringNotice,
    ::testing::Values(DuringNoticeCase{"Commands", "A10\nB20", {"A10", "B20"}, {}, true},
                      DuringNoticeCase{"RemoteOff", "K", {}, {"K"}, true},
                      DuringNoticeCase{"OffBesideCode202", "A35\rK\r;202", {}, {"K"}, false}),
    [](const auto &info) { return std::string(info.param.name); });

// --- The remote's OFF behind a backlog ---

struct OffForm {
    const char *name;
    QByteArray read;
};

void PrintTo(const OffForm &form, std::ostream *out) { *out << form.name; }

class RemoteOffBehindABacklog : public RemoteReach, public ::testing::WithParamInterface<OffForm> {};

// The unit stops reading and a flood fills its side of the line, then more than a second of line
// time in the serial layer. Any form the unit reads as OFF is never refused: it throws away what
// waits and reaches the unit right behind what its side already held.
TEST_P(RemoteOffBehindABacklog, IsNeverRefusedAndGoesFirst)
{
    remoteControl();
    ASSERT_FALSE(HasFatalFailure());
    unit.stopReading();
    // Writes of at most 4 KB: each is decrypted whole, so no read ends inside a command.
    const QByteArray chunk = QByteArray("B5\n").repeated(500);
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(relay.send(chunk));
    ASSERT_TRUE(relay.send("ZEND"));
    ASSERT_TRUE(test::waitUntil([this] { return window->serverinfo()->text().endsWith(QLatin1String("ZEND")); }, 30000));
    ASSERT_GT(window->kelvoserial()->bytesWaiting(), 960) << "no backlog beyond a second of line time";
    const qsizetype refusedInFlood = logStartingWith(refusedPrefix).size();
    ASSERT_TRUE(test::waitUntil([&] { return refusals() == refusedInFlood; }));
    relay.clearRecords();
    clearLog();
    const qint64 held = unit.bytesHeld();

    deliver(GetParam().read);
    ASSERT_FALSE(HasFatalFailure());

    EXPECT_TRUE(logStartingWith(refusedPrefix).isEmpty()) << log().join(u'\n').toStdString();
    EXPECT_EQ(logStartingWith(QStringLiteral(" SERIAL|Discarded ")).size(), 1);
    unit.resumeReading();
    ASSERT_TRUE(unit.waitForCommand("K", 3000)) << "no K reached the unit";
    EXPECT_LE(unit.received().indexOf("K\r") - held, 1) << "beyond the " << held << " bytes the unit held";
    settle();
    EXPECT_EQ(refusals(), 0);
}

INSTANTIATE_TEST_SUITE_P(RemoteReach, RemoteOffBehindABacklog,
                         ::testing::Values(OffForm{"Upper", "K"}, OffForm{"Lower", "k"},
                                           OffForm{"LeadingBlank", " K"}, OffForm{"TrailingBlank", "K "},
                                           OffForm{"LeadingTab", "\tK"}),
                         [](const auto &info) { return std::string(info.param.name); });

// --- Any box that waits for the local user ---

// The unit goes silent and the tick's box asks the user what to do: a remote command arriving
// while it is open is refused, not run behind the user's back.
TEST_F(RemoteReach, CommandsDoNotReachTheUnitWhileTheNoResponseBoxWaits)
{
    remoteControl();
    ASSERT_FALSE(HasFatalFailure());
    window->monitor10(1)->setChecked(true);
    unit.setSilent(true);

    bool handledDuringBox = false;
    bool refusedDuringBox = false;
    services.onBox = [&](const ScriptedServices::ShownBox &box) {
        if (box.code != MsgBoxCode::CautionRetryCancel)
            return;
        QSignalSpy handled(window->kelvoconnect(), &kelvo::platform::TlsSocket::dataAvailable);
        ASSERT_TRUE(relay.send("A25"));
        handledDuringBox = handled.wait(3000);
        refusedDuringBox = relay.waitForLine(blocked, 2000);
    };
    for (int i = 0; i < 8 && noResponseBoxes() == 0; ++i)
        tick();
    services.onBox = nullptr;
    ASSERT_EQ(noResponseBoxes(), 1);
    EXPECT_EQ(services.boxes.back().text, test::noResponseText);
    settle();

    EXPECT_TRUE(handledDuringBox);
    EXPECT_TRUE(refusedDuringBox) << "no refusal reached the relay while the box was open";
    EXPECT_FALSE(unit.commands().contains("A25"));
    EXPECT_EQ(logCount(boxWaitsRefusal + QStringLiteral("A25")), 1);
}

// --- Nobody linked ---

enum class Unlinked { afterDisconnect, afterCode202, beforeCode201 };

const char *const unlinkedNames[] = {"AfterDisconnect", "AfterCode202", "BeforeCode201"};

void PrintTo(Unlinked road, std::ostream *out) { *out << unlinkedNames[int(road)]; }

class NobodyLinked : public RemoteReach, public ::testing::WithParamInterface<Unlinked> {
protected:
    void reach()
    {
        switch (GetParam()) {
        case Unlinked::afterDisconnect:
            remoteControl();
            ASSERT_FALSE(HasFatalFailure());
            press(); // ends the remote control, keeps the relay link
            ASSERT_TRUE(relay.waitForLine(";end"));
            ASSERT_TRUE(unit.waitForCommand("K"));
            break;
        case Unlinked::afterCode202:
            remoteControl();
            ASSERT_FALSE(HasFatalFailure());
            deliver(";202");
            break;
        case Unlinked::beforeCode201:
            connectToRelay();
            ASSERT_FALSE(HasFatalFailure());
            exchangeKey("ABCD-EFGH-IJKL-MN");
            break;
        }
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(window->serverconnected);
        ASSERT_FALSE(window->linked);
        settle();
        forgetRecords();
    }
};

// The relay link is up but no remote user has the unit: a command is refused, says why, and never
// reaches the unit.
TEST_P(NobodyLinked, RemoteCommandsAreRefused)
{
    reach();
    ASSERT_FALSE(HasFatalFailure());
    deliver("A40");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(relay.waitForLine(blocked));
    settle();
    EXPECT_EQ(logCount(noUserRefusal + QStringLiteral("A40")), 1) << log().join(u'\n').toStdString();
    EXPECT_TRUE(unitCommands().isEmpty()) << unit.received().toStdString();
}

std::string unlinkedName(const ::testing::TestParamInfo<Unlinked> &info) { return unlinkedNames[int(info.param)]; }

INSTANTIATE_TEST_SUITE_P(RemoteReach, NobodyLinked,
                         ::testing::Values(Unlinked::afterDisconnect, Unlinked::afterCode202, Unlinked::beforeCode201),
                         unlinkedName);

// --- Quit ---

// Quit, its shortcut and the close button all close the window: with a remote user linked the
// outputs go off before the program ends, and the relay hears nothing.
TEST_F(RemoteReach, QuitInRemoteControlSwitchesTheOutputsOff)
{
    remoteControl();
    ASSERT_FALSE(HasFatalFailure());
    // The window deletes itself once closed, as when the program quits.
    const QPointer<KelvoBridge> closing = window.release();
    closing->close();
    EXPECT_TRUE(test::waitUntil([&] { return closing.isNull(); }));
    EXPECT_TRUE(unit.waitForCommand("K")) << unit.received().toStdString();
    settle();
    EXPECT_TRUE(relay.received().isEmpty()) << relay.received().toStdString();
}

// --- The local OFF under a stream ---

// The relay streams remote commands without a pause, each refused, so each answered to the relay;
// the unit reads everything (it leaves the status requests those refusals ask unanswered:
// thousands of answers would only fill the bridge's side of the line). The user clicks OFF while
// a read is handled; the click waits its turn in the event loop like any click, and its turn
// comes before the next read: "K" reaches the unit while the stream still runs.
TEST_F(RemoteReach, TheLocalOffIsHandledBetweenTwoReadsOfAStream)
{
    remoteControl();
    ASSERT_FALSE(HasFatalFailure());
    window->blockProgram()->setChecked(true);
    window->logging = false; // the stream's pace, not the log's
    unit.setSilent(true);

    const auto streamHandled = [this] { return window->serverinfo()->text().endsWith(QLatin1String("ZEND")); };
    QObject watch;
    int reads = 0;
    int readsAtClick = -1;
    QObject::connect(window->kelvoconnect(), &kelvo::platform::TlsSocket::dataAvailable, &watch, [&] {
        if (++reads > 1)
            return;
        QTimer::singleShot(0, window->stopButton(), [&] {
            readsAtClick = reads;
            window->stopButton()->click();
        });
    });
    bool offWhileStreaming = false;
    QObject::connect(&unit, &Q6Simulator::commandReceived, &watch, [&](const QByteArray &command) {
        if (command == "K")
            offWhileStreaming = !streamHandled();
    });

    // Far more than one read: the reads come as fast as the bridge takes them.
    const QByteArray chunk = QByteArray("M1\n").repeated(1300);
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(relay.send(chunk));
    ASSERT_TRUE(relay.send("ZEND"));
    ASSERT_TRUE(test::waitUntil(streamHandled, 60000)) << "the stream was not worked through";
    ASSERT_TRUE(unit.waitForCommand("K")) << "the OFF never reached the unit";
    EXPECT_EQ(readsAtClick, 1) << "reads handled ahead of the click";
    EXPECT_TRUE(offWhileStreaming) << "the OFF waited for the stream to end";
    EXPECT_GT(reads, readsAtClick + 1) << "the stream came in too few reads to tell";
}

// --- Levels after an OFF ---

// An OFF leaves the unit's levels unknown to the filter: a level command at the maximum is still
// safe wherever the unit stands, a raise waits for a level command to say where it stands.
TEST_F(RemoteReach, AfterAnOffTheMaximumPassesAndRaisesWaitForALevelCommand)
{
    remoteControl();
    ASSERT_FALSE(HasFatalFailure());
    window->limitA()->setChecked(true);
    window->maxA()->setText(QStringLiteral("50"));
    window->stopButton()->click();
    ASSERT_TRUE(unit.waitForCommand("K"));
    forgetRecords();

    deliver("A+");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(relay.waitForLine(blocked)) << "a raise from an unknown level passed";

    relay.clearRecords();
    deliver("A50");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(unit.waitForCommand("A50"));
    deliver("A10");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(unit.waitForCommand("A10"));
    deliver("A+");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(unit.waitForCommand("A+")) << "a raise from a known level";
    settle();
    EXPECT_EQ(refusals(), 0);
    // The refused raise asked the unit where it stands; the rest went as sent.
    EXPECT_EQ(unitCommands(), (QList<QByteArray>{"S", "A50", "A10", "A+"}));
}

} // namespace
