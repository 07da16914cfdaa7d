// The relay handler on a real TLS link and a real unit port: how one read is framed, and what
// each server code does, in its order around its message box.

#include "support/bridge_fixture.h"

#include "core/rules/link_failure_text.h"
#include "platform/dialogs.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

using namespace kelvo;

namespace {

using test::LinkedBridge;

// Seventeen characters, so a 203 carrying it shows exactly this key. In the cases below the key is
// the message's last 17 characters, or all of it when shorter, with blanks trimmed. For example,
// ";203 ABC" gives ";203 ABC" and ";203 key 0123456789ABCDEF " gives "0123456789ABCDEF".
constexpr char key17[] = "ABCD-EFGH-IJKL-MN";

// One scripted run: the reads the relay sends, in order, and everything the bridge must leave
// behind. An empty list means nothing of that kind may happen.
struct FramingCase {
    const char *name;
    QList<QByteArray> reads; // each one arrives as its own read
    QString status;          // serverinfo afterwards
    QString key;             // connectionKey afterwards
    QStringList serverLog;   // the "<SERVER" log texts, in order
    // Lines the relay receives from the bridge, such as the ";wait=" answer to a 203.
    QList<QByteArray> relayLines;
    // Commands the unit receives; an empty entry is a command with nothing before its CR.
    QList<QByteArray> unitCommands;
    // Texts of the message boxes shown, in the order they opened.
    QStringList boxes;
};

// Lets GoogleTest name a failing case by its name field instead of printing the struct's bytes.
void PrintTo(const FramingCase &c, std::ostream *out) { *out << c.name; }

class Framing : public LinkedBridge, public ::testing::WithParamInterface<FramingCase> {};

TEST_P(Framing, OneReadIsOneMessage)
{
    const FramingCase &c = GetParam();
    for (const QByteArray &read : c.reads) {
        // An empty read cannot travel over the socket, so the handler is called directly, as when
        // dataAvailable finds nothing buffered.
        if (read.isEmpty()) {
            window->kelvoconnect_DataAvailable(); // nothing buffered: an empty read
            continue;
        }
        // Counts how many reads the send turned into.
        QSignalSpy handled(window->kelvoconnect(), &platform::TlsSocket::dataAvailable);
        ASSERT_TRUE(relay.sendApart(read));
        // The signal may already have fired while sendApart ran; only then is the wait skipped.
        ASSERT_TRUE(handled.count() > 0 || handled.wait(5000));
        // Cases such as the split message depend on each send being handled as its own read. A
        // merged or further split read fails here instead of misleading the checks below.
        ASSERT_EQ(handled.count(), 1) << "one send, one read";
    }
    // Empty expectations skip the wait; otherwise the records must reach their expected size
    // before they are compared.
    ASSERT_TRUE(c.relayLines.isEmpty() || relay.waitForLines(c.relayLines.size()));
    ASSERT_TRUE(c.unitCommands.isEmpty() || unit.waitForCommands(c.unitCommands.size()));
    // Lets what runs after the handler returns, such as a box (see the 210 test), happen before
    // the checks.
    settle();

    EXPECT_EQ(window->serverinfo()->text(), c.status);
    EXPECT_EQ(window->connectionKey()->text(), c.key);
    QStringList serverLog;
    // Keeps only messages logged as coming from the relay. mid(8) drops the 8-character "<SERVER|"
    // prefix, and outgoing ">SERVER|" entries never match.
    for (const QString &entry : log())
        if (entry.startsWith(QLatin1String("<SERVER|")))
            serverLog << entry.mid(8);
    EXPECT_EQ(serverLog, c.serverLog);
    EXPECT_EQ(relay.lines(), c.relayLines);
    EXPECT_EQ(unit.commands(), c.unitCommands);
    QStringList boxes;
    for (const auto &box : services.boxes)
        boxes << box.text;
    EXPECT_EQ(boxes, c.boxes);
}

// In OnlyTheFirstCodeActs the 202 acts, while the 203 in the same read is only logged, its CRs
// gone. In SplitMessageIsTwoMessages the second read has no ';', so it goes to the unit as the
// command "-IJKL-MN" and also becomes the status. A notice's box text starts after the 15
// characters of ";210 2023-11-14", so exactly those 15 leave it empty. The last lambda names each
// generated test after its case.
INSTANTIATE_TEST_SUITE_P(
    Reads, Framing,
    ::testing::Values(
        FramingCase{"TextBeforeTheSemicolonIsDropped", {"xyz;203 " + QByteArray(key17)},
                    ";203 ABCD-EFGH-IJKL-MN", key17, {";203 ABCD-EFGH-IJKL-MN"},
                    {";wait=" + QByteArray(key17)}, {}, {}},
        FramingCase{"OnlyTheFirstCodeActs", {";202\r\n;203 " + QByteArray(key17) + "\r\n"},
                    "Waiting for a new connection", "", {";202\n;203 ABCD-EFGH-IJKL-MN"}, {}, {}, {}},
        FramingCase{"SplitMessageIsTwoMessages", {";203 ABCD-EFGH", "-IJKL-MN\r\n"}, "-IJKL-MN",
                    ";203 ABCD-EFGH", {";203 ABCD-EFGH"}, {";wait=;203 ABCD-EFGH"}, {"-IJKL-MN"}, {}},
        FramingCase{"FourDigitsActAsTheirFirstThree", {";2005"},
                    "Server connection ok at 2023-11-14 22:13:20", "", {";2005"}, {}, {}, {}},
        FramingCase{"TooShortForACode", {";20"}, ";20", "", {";20"}, {}, {}, {}},
        FramingCase{"KeyWithATrailingBlank", {";203 key 0123456789ABCDEF "}, ";203 key 0123456789ABCDEF",
                    "0123456789ABCDEF", {";203 key 0123456789ABCDEF"}, {";wait=0123456789ABCDEF"}, {}, {}},
        FramingCase{"ShortKeyMessageIsTheWholeKey", {";203 ABC"}, ";203 ABC", ";203 ABC", {";203 ABC"},
                    {";wait=;203 ABC"}, {}, {}},
        FramingCase{"NoticeShowsFromItsSixteenthCharacter", {";210 2023-11-14Hello there"},
                    ";210 2023-11-14Hello there", "", {";210 2023-11-14Hello there"}, {}, {},
                    {"Server message: Hello there"}},
        FramingCase{"ShortNoticeShowsItsLeadAlone", {";210 2023-11-14"}, ";210 2023-11-14", "",
                    {";210 2023-11-14"}, {}, {}, {"Server message: "}},
        FramingCase{"EmptyReadIsABareCommand", {""}, "", "", {}, {}, {""}, {}},
        FramingCase{"LineEndAloneIsABareCommand", {"\r\n"}, "", "", {}, {}, {""}, {}},
        FramingCase{"CommandFollowedByACodeIsLost", {"A30;300 waiting"}, "Waiting for a connection", "",
                    {";300 waiting"}, {}, {}, {}},
        FramingCase{"UnknownCodeOnlyLogsAndShows", {";999 what\r\n"}, ";999 what", "", {";999 what"}, {}, {},
                    {}}),
    [](const auto &info) { return std::string(info.param.name); });

// A handler call with nothing buffered is a bare command, which reaches the unit as a lone CR.
// Both stamps take the clock cut to whole seconds: 123.75 gives 123.
TEST_F(LinkedBridge, RemoteCommandStampsBothTimesWhetherItPassesOrNot)
{
    services.clock = 1'700'000'123.75;
    window->kelvoconnect_DataAvailable();
    EXPECT_EQ(window->lastWrite, 1'700'000'123);
    EXPECT_EQ(window->lastRemote, 1'700'000'123);
    ASSERT_TRUE(unit.waitForCommands(1));
    EXPECT_EQ(unit.received(), QByteArray("\r"));

    // With nobody linked it is refused, and still stamped.
    window->linked = false;
    // Empties the unit's record so the check below sees only what this second call sends.
    unit.clearRecords();
    // Truncates to 130, distinct from the first stamp, so a stamp left unchanged is caught.
    services.clock = 1'700'000'130.2;
    window->kelvoconnect_DataAvailable();
    EXPECT_EQ(window->lastWrite, 1'700'000'130);
    EXPECT_EQ(window->lastRemote, 1'700'000'130);
    // The refusal goes back to the relay, and the check after it shows nothing reached the unit.
    ASSERT_TRUE(relay.waitForLine(";701:command blocked"));
    EXPECT_TRUE(unit.received().isEmpty());
}

// What each code leaves behind when it is done.
struct CodeCase {
    const char *name;
    QByteArray message;
    // linkedBefore sets linked and the OFF button's state before the message; the fields after it
    // are what must hold afterwards.
    bool linkedBefore;
    bool linked;
    bool stopVisible;
    bool stopEnabled;
    QString status;
    QString lamp;
    QList<QByteArray> relayLines;
    QList<QByteArray> unitCommands;
};

void PrintTo(const CodeCase &c, std::ostream *out) { *out << c.name; }

class Codes : public LinkedBridge, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(Codes, EffectsOfTheCode)
{
    const CodeCase &c = GetParam();
    window->linked = c.linkedBefore;
    window->stopButton()->setEnabled(c.linkedBefore);
    window->stopButton()->setVisible(c.linkedBefore);
    window->connectionKey()->setText(QString::fromLatin1(key17));
    // A known key and a grey lamp. A code that leaves the lamp alone then shows grey, and one that
    // sets it shows its own colour.
    window->setButtonIcon(QStringLiteral("grey"));
    services.clock = 1'700'000'500.5;
    deliver(c.message);
    ASSERT_TRUE(c.relayLines.isEmpty() || relay.waitForLines(c.relayLines.size()));
    ASSERT_TRUE(c.unitCommands.isEmpty() || unit.waitForCommands(c.unitCommands.size()));
    settle();

    EXPECT_EQ(window->linked, c.linked);
    // isVisibleTo asks about the button relative to the window, so the check holds even when the
    // window itself is not on screen.
    EXPECT_EQ(window->stopButton()->isVisibleTo(window.get()), c.stopVisible);
    EXPECT_EQ(window->stopButton()->isEnabled(), c.stopEnabled);
    EXPECT_EQ(window->serverinfo()->text(), c.status);
    EXPECT_EQ(lamp(), c.lamp);
    EXPECT_EQ(relay.lines(), c.relayLines);
    EXPECT_EQ(unit.commands(), c.unitCommands);
    // None of these codes closes the relay link; 500, which does, has its own tests below.
    EXPECT_TRUE(window->serverconnected);
}

// The key request that 401 and 402 must send, taken from the fixture.
const QByteArray getkey = test::keyRequest();

// Only 201 writes to both the relay and the unit. 400 unlinks as 202 does but sends no "K". 401
// shows its raw text as status, while 402 shows its own. 300, and a 200 while linked, leave
// linked, the button and the lamp as they were.
INSTANTIATE_TEST_SUITE_P(
    Server, Codes,
    ::testing::Values(
        CodeCase{"Ok200", ";200 hello\n", false, false, false, false,
                 "Server connection ok at 2023-11-14 22:13:20", "amber", {}, {}},
        // A remote user's lamp (green) is not turned to the no-remote-user colour.
        CodeCase{"Ok200WhileLinkedLeavesTheLamp", ";200 hello\n", true, true, true, true,
                 "Server connection ok at 2023-11-14 22:13:20", "grey", {}, {}},
        CodeCase{"Linked201", ";201 joined", false, true, true, true, "Remote control established", "green",
                 {"600:40:60:0:0:0:0:0:2.107"}, {"S"}},
        CodeCase{"GoneWhileLinked202", ";202", true, false, false, false, "Waiting for a new connection",
                 "amber", {}, {}},
        CodeCase{"GoneWhileNotLinked202KeepsTheButton", ";202", false, false, false, false,
                 "Waiting for a new connection", "amber", {}, {}},
        CodeCase{"Waiting300", ";300 x", true, true, true, true, "Waiting for a connection", "grey", {}, {}},
        CodeCase{"Disconnected400SendsNoOff", ";400", true, false, false, false, "Waiting for a new connection",
                 "amber", {}, {}},
        CodeCase{"Renew401", ";401 renew", false, false, false, false, ";401 renew", "grey", {getkey}, {}},
        CodeCase{"NewKey402", ";402", false, false, false, false, "Getting a new key", "grey", {getkey}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(LinkedBridge, Code201StampsLastReadAndShowsTheOffButton)
{
    services.clock = 1'700'000'777.9;
    window->stopButton()->setVisible(false);
    window->stopButton()->setEnabled(false);
    deliver(";201");
    // lastRead takes the clock cut to whole seconds.
    EXPECT_EQ(window->lastRead, 1'700'000'777);
    ASSERT_TRUE(unit.waitForCommand("S"));
    // The unit's record shows the "S" with its closing CR.
    EXPECT_EQ(unit.received(), QByteArray("S\r"));
}

TEST_F(LinkedBridge, Code202WhileNotLinkedLeavesTheOffButtonAlone)
{
    // Shown and enabled after a local end of remote control: 202 does not touch it then.
    window->linked = false;
    window->stopButton()->setVisible(true);
    window->stopButton()->setEnabled(true);
    deliver(";202");
    EXPECT_TRUE(window->stopButton()->isVisibleTo(window.get()));
    EXPECT_TRUE(window->stopButton()->isEnabled());
}

TEST_F(LinkedBridge, Code203ShowsTheKeyAndAnswersItLoggedInOrder)
{
    deliver(";203 " + QByteArray(key17));
    ASSERT_TRUE(relay.waitForLines(1));
    // The answer carries the key the 203 held and ends with a CR.
    EXPECT_EQ(relay.received(), ";wait=" + QByteArray(key17) + "\r");
    EXPECT_EQ(window->connectionKey()->text(), QString::fromLatin1(key17));
    // PlainText keeps the relay's text from being read as markup.
    EXPECT_EQ(window->connectionKey()->textFormat(), Qt::PlainText);
    EXPECT_EQ(window->infoLabel()->text(),
              QStringLiteral("Share the connection key below to allow someone to control your Q6. Click on the "
                             "key to copy it to the clipboard."));
    // The incoming code is logged before the answer goes out.
    EXPECT_EQ(log(), (QStringList{"<SERVER|;203 ABCD-EFGH-IJKL-MN", ">SERVER|;wait=ABCD-EFGH-IJKL-MN"}));
}

TEST_F(LinkedBridge, KeyAndStatusFromTheRelayAreShownAsPlainText)
{
    // "<b>x</b>123456789" is 17 characters, so the whole tag survives as the key, and PlainText
    // shows it literally rather than bold.
    deliver(";203 key <b>x</b>123456789");
    EXPECT_EQ(window->connectionKey()->text(), QStringLiteral("<b>x</b>123456789"));
    EXPECT_EQ(window->serverinfo()->textFormat(), Qt::PlainText);
    EXPECT_EQ(window->connectionKey()->textFormat(), Qt::PlainText);
}

TEST_F(LinkedBridge, Code401EmptiesTheKeyAndAsksForANewOne)
{
    // Preset so the test can see 401 clear it.
    window->connectionKey()->setText(QStringLiteral("OLDKEY"));
    deliver(";401");
    ASSERT_TRUE(relay.waitForLines(1));
    EXPECT_EQ(relay.received(), getkey + "\r");
    EXPECT_TRUE(window->connectionKey()->text().isEmpty());
    // The key request is logged after the code that caused it.
    EXPECT_EQ(log(), (QStringList{"<SERVER|;401", ">SERVER|;getkey"}));
}

TEST_F(LinkedBridge, Code210BoxIsPlainAndComesAfterTheStatusText)
{
    int checked = 0;
    // onBox runs while the box is shown, so its checks see the window at that moment.
    services.onBox = [&](const ScriptedServices::ShownBox &box) {
        EXPECT_EQ(box.kind, ScriptedServices::BoxKind::plain);
        EXPECT_EQ(window->serverinfo()->text(), QStringLiteral(";210 2023-11-14<i>Maintenance</i>"));
        EXPECT_EQ(log(), QStringList{"<SERVER|;210 2023-11-14<i>Maintenance</i>"});
        ++checked;
    };
    deliver(";210 2023-11-14<i>Maintenance</i>\n");
    settle(); // the box opens once the handler has returned
    EXPECT_EQ(checked, 1);
    ASSERT_EQ(services.boxes.size(), 1u);
    // The box keeps the message's trailing newline, while the status checked in onBox has none.
    EXPECT_EQ(services.boxes[0].text, QStringLiteral("Server message: <i>Maintenance</i>\n"));
}

TEST_F(LinkedBridge, Code400UnlinksAndTurnsAmberBeforeItsBox)
{
    window->linked = true;
    window->stopButton()->setEnabled(true);
    window->stopButton()->setVisible(true);
    window->setButtonIcon(QStringLiteral("green"));
    int checked = 0;
    services.onBox = [&](const ScriptedServices::ShownBox &box) {
        EXPECT_EQ(box.kind, ScriptedServices::BoxKind::plain);
        EXPECT_EQ(box.text, QStringLiteral("Remote user has been disconnected"));
        EXPECT_FALSE(window->linked);
        EXPECT_FALSE(window->stopButton()->isEnabled());
        EXPECT_FALSE(window->stopButton()->isVisibleTo(window.get()));
        EXPECT_EQ(window->serverinfo()->text(), QStringLiteral("Waiting for a new connection"));
        EXPECT_EQ(lamp(), QStringLiteral("amber"));
        ++checked;
    };
    deliver(";400 bye");
    // The window shows the remote user gone before the box, which opens once the handler has
    // returned.
    EXPECT_FALSE(window->linked);
    EXPECT_EQ(lamp(), QStringLiteral("amber"));
    // Right after deliver no box has opened yet, though the state above has already changed.
    EXPECT_EQ(checked, 0);
    settle();
    EXPECT_EQ(checked, 1);
    // No "K" goes to the unit for 400, unlike 500 with a linked user.
    EXPECT_TRUE(unit.commands().isEmpty());
}

TEST_F(LinkedBridge, Code500SwitchesTheOutputsOffAndClosesTheRelayLinkBeforeItsBoxAndSaysSo)
{
    window->linked = true;
    window->stopButton()->setEnabled(true);
    window->stopButton()->setVisible(true);
    window->setButtonIcon(QStringLiteral("green"));
    window->connectionKey()->setText(QStringLiteral("ABCD-EFGH-IJKL-MN"));
    int checked = 0;
    services.onBox = [&](const ScriptedServices::ShownBox &box) {
        EXPECT_EQ(box.kind, ScriptedServices::BoxKind::coded);
        EXPECT_EQ(box.text, QStringLiteral("Server reported a serious error"));
        EXPECT_EQ(box.code, platform::MsgBoxCode::CautionOk);
        // A coded box with CautionOk and no title, unlike the plain boxes of 210 and 400.
        EXPECT_TRUE(box.title.isEmpty());
        // The window shows the link down while the box tells why.
        EXPECT_FALSE(window->linked);
        EXPECT_FALSE(window->serverconnected);
        EXPECT_FALSE(window->kelvoconnect()->IsConnected());
        EXPECT_EQ(lamp(), QStringLiteral("red"));
        ++checked;
    };
    deliver(";500 fault");
    settle();
    EXPECT_EQ(checked, 1);
    EXPECT_FALSE(window->serverconnected);
    EXPECT_FALSE(window->kelvoconnect()->IsConnected());
    EXPECT_EQ(lamp(), QStringLiteral("red"));
    EXPECT_FALSE(window->stopButton()->isVisibleTo(window.get()));
    EXPECT_FALSE(window->stopButton()->isEnabled());
    const kelvo::LinkFailureText failure = kelvo::relayErrorText();
    EXPECT_EQ(window->serverinfo()->text(), failure.status);
    EXPECT_EQ(window->infoLabel()->text(), failure.explanation);
    EXPECT_TRUE(window->connectionKey()->text().isEmpty());
    // The outputs go off, with "K" written to the unit, before the relay link is reported closed.
    EXPECT_EQ(log(), (QStringList{"<SERVER|;500 fault", " STATUS|Server error - outputs turned off", ">SERIAL|K",
                                  " STATUS|Server connection closed"}));
    EXPECT_TRUE(relay.waitForDisconnected());
    // The relay sees its link dropped without a ";quit" first.
    EXPECT_FALSE(relay.received().contains(";quit"));
    EXPECT_TRUE(unit.waitForCommand("K"));
    // Disconnected: the button reads what it does, and the next Connect opens the port anew.
    EXPECT_FALSE(window->kelvoserial()->isOpen());
    EXPECT_TRUE(window->itsAlive);
    EXPECT_EQ(window->connectButton()->text(), QStringLiteral("Connect"));
}

TEST_F(LinkedBridge, Code500WithNoRemoteUserSendsNothingToTheUnit)
{
    // With nobody linked, 500 skips both the "K" and its status line, logging only the code and
    // the closing.
    window->linked = false;
    deliver(";500");
    // The link is already marked down when deliver returns, before any settle.
    EXPECT_FALSE(window->serverconnected);
    EXPECT_EQ(log(), (QStringList{"<SERVER|;500", " STATUS|Server connection closed"}));
    settle();
    EXPECT_TRUE(unit.commands().isEmpty());
}

} // namespace
