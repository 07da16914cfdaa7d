// Remote commands through the relay handler to the unit: the user's limits as the unit sees
// them, a refusal's answers and log lines, line ends inside a command, and live settings.

#include "support/bridge_fixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QStackedWidget>

namespace {

using test::LinkedBridge;

struct LimitCase {
    const char *name;
    qint64 levelA;
    QByteArray command;
    // What the unit receives without the CR that ends every command.
    QByteArray reaches; // at the unit; "S" for a refusal
    bool refused;
};

void PrintTo(const LimitCase &c, std::ostream *out) { *out << c.name; }

class ChannelALimitedTo50 : public LinkedBridge, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(ChannelALimitedTo50, ReachesTheUnitAs)
{
    const LimitCase &c = GetParam();
    // A limit of 50 on channel A; levelA is the level the unit reports before the command, which
    // decides whether a command is a raise from the maximum.
    window->limitA()->setChecked(true);
    window->maxA()->setText(QStringLiteral("50"));
    reportLevels(c.levelA, 0);
    deliver(c.command);
    ASSERT_TRUE(unit.waitForCommands(1));
    // Only a refusal sends a line to the relay, so only then is one waited for.
    ASSERT_TRUE(!c.refused || relay.waitForLines(1));
    settle();
    EXPECT_EQ(unit.received(), c.reaches + "\r");
    if (c.refused) {
        // In remote control the status line that the "S" brings follows.
        ASSERT_FALSE(relay.lines().isEmpty());
        EXPECT_EQ(relay.lines().first(), QByteArray(";701:command blocked"));
        // The refusal's "S" brings a status line too, but ";701:command blocked" must go out once.
        EXPECT_EQ(relay.lines().count(";701:command blocked"), 1);
    } else {
        EXPECT_TRUE(relay.lines().isEmpty());
        EXPECT_EQ(log(), QStringList{">SERIAL|" + QString::fromLatin1(c.reaches)})
            << "an allowed command is logged only as the command sent";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ChannelALimitedTo50,
    ::testing::Values(LimitCase{"BelowTheMaximumPasses", 20, "A30", "A30", false},
                      LimitCase{"AboveTheMaximumIsClamped", 20, "A80", "A50", false},
                      LimitCase{"AtTheMaximumBecomesItsText", 20, "A50", "A50", false},
                      LimitCase{"RaiseFromTheMaximumIsRefused", 50, "A60", "S", true},
                      LimitCase{"LoweringPasses", 60, "A10", "A10", false},
                      LimitCase{"StepBelowTheMaximumPasses", 49, "A+", "A+", false},
                      LimitCase{"StepAtTheMaximumIsRefused", 50, "A+", "S", true},
                      LimitCase{"OtherChannelsFirstDigitsAreNotJudged", 20, "A30B90", "A30B90", false},
                      LimitCase{"ProgramCommandWithALevelInsidePasses", 20, "MA90", "MA90", false}),
    [](const auto &info) { return std::string(info.param.name); });

// Unchecked, the limit is ignored even with a maximum typed and the unit at it.
TEST_F(LinkedBridge, WithoutTheLimitEveryChannelACommandPasses)
{
    window->limitA()->setChecked(false);
    window->maxA()->setText(QStringLiteral("50"));
    reportLevels(50, 0);
    deliver("A99");
    ASSERT_TRUE(unit.waitForCommand("A99"));
}

TEST_F(LinkedBridge, RefusalLogsThreeLinesInOrderAndAnswersBothSides)
{
    window->blockProgram()->setChecked(true);
    // Both times keep only the whole second, 1'700'000'321.
    services.clock = 1'700'000'321.4;
    deliver("M1\n");
    ASSERT_TRUE(relay.waitForLine(";701:command blocked"));
    ASSERT_TRUE(unit.waitForCommands(1));
    settle();
    EXPECT_TRUE(relay.received().startsWith(";701:command blocked\r"));
    EXPECT_EQ(relay.lines().count(";701:command blocked"), 1);
    EXPECT_EQ(unit.received(), QByteArray("S\r"));
    // The status line, then the relay's answer, then the S to the unit, in that order before
    // anything else is logged.
    EXPECT_EQ(log().mid(0, 3), (QStringList{" STATUS|Remote command blocked by preferences: M1",
                                            ">SERVER|;701:command blocked", ">SERIAL|S"}));
    EXPECT_EQ(window->lastWrite, 1'700'000'321);
    EXPECT_EQ(window->lastRemote, 1'700'000'321);
}

TEST_F(LinkedBridge, PowerCommandsAreRefusedWhileBlocked)
{
    window->blockPower()->setChecked(true);
    deliver("H");
    ASSERT_TRUE(relay.waitForLine(";701:command blocked"));
    deliver("L");
    ASSERT_TRUE(relay.waitForLines(2));
    ASSERT_TRUE(unit.waitForCommands(2));
    // Each blocked power command gets its own S and its own relay line.
    EXPECT_EQ(unit.commands(), (QList<QByteArray>{"S", "S"}));
}

TEST_F(LinkedBridge, LinesInsideOneReadReachTheUnitAsSeparateFilteredCommands)
{
    window->limitA()->setChecked(true);
    window->maxA()->setText(QStringLiteral("50"));
    reportLevels(20, 0);
    deliver("A30\nA99");
    ASSERT_TRUE(unit.waitForCommands(2));
    settle();
    // After A30 the second command is judged on its own against the limit, so A99 is clamped to
    // A50, not passed with the first.
    EXPECT_EQ(unit.received(), QByteArray("A30\rA50\r")) << "no line end inside a command, each one judged";

    unit.clearRecords();
    deliver("A10\r\nB7\r\n\r\n");
    ASSERT_TRUE(unit.waitForCommands(2));
    settle();
    // CR LF ends a command like LF, and empty lines send nothing.
    EXPECT_EQ(unit.received(), QByteArray("A10\rB7\r"));
}

TEST_F(LinkedBridge, SecondCommandInOneReadIsRefusedOnItsOwn)
{
    window->blockProgram()->setChecked(true);
    deliver("A10\nM3");
    ASSERT_TRUE(relay.waitForLine(";701:command blocked"));
    ASSERT_TRUE(unit.waitForCommands(2));
    settle();
    // The first command passes before the second is refused; a refusal does not take the whole
    // read back.
    EXPECT_EQ(unit.commands(), (QList<QByteArray>{"A10", "S"}));
    EXPECT_EQ(relay.lines().first(), QByteArray(";701:command blocked"));
    EXPECT_EQ(relay.lines().count(";701:command blocked"), 1);
}

TEST_F(LinkedBridge, ChangesOnThePreferencesPageActOnTheNextCommandBeforeSave)
{
    reportLevels(20, 20);
    // Page 1 holds the preferences; edits there take effect without saving.
    window->bridgeUI()->setCurrentIndex(1);

    deliver("B80");
    ASSERT_TRUE(unit.waitForCommand("B80"));

    QLineEdit *maxB = window->maxB();
    maxB->selectAll();
    QTest::keyClicks(maxB, QStringLiteral("40"));
    // The click lands at the left edge, on the check box's indicator, as a user would tick it.
    QTest::mouseClick(window->limitB(), Qt::LeftButton, {}, QPoint(4, window->limitB()->height() / 2));
    ASSERT_TRUE(window->limitB()->isChecked());
    deliver("B20"); // the unit stands at 80 since the last command: lower it first
    ASSERT_TRUE(unit.waitForCommand("B20"));
    deliver("B80");
    // Limit of 40 on a unit at 20: B80 is clamped.
    ASSERT_TRUE(unit.waitForCommand("B40"));

    QTest::mouseClick(window->blockProgram(), Qt::LeftButton, {}, QPoint(4, window->blockProgram()->height() / 2));
    ASSERT_TRUE(window->blockProgram()->isChecked());
    deliver("M2");
    ASSERT_TRUE(relay.waitForLine(";701:command blocked"));
    EXPECT_EQ(unit.commands().last(), QByteArray("S"));
}

} // namespace
