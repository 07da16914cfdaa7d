// Who may command the unit: one rule, with OFF the exception to every refusal.

#include "core/rules/remote_reach.h"

#include <QByteArray>

#include <gtest/gtest.h>

using kelvo::RemoteReach;
using kelvo::RemoteReachFacts;

TEST(RemoteReach, ARemoteCommandNeedsALinkedUserAReachableOffAndAFreshArrival)
{
    // Every fact against the command: no user, a box waiting, a minute since arrival and a long
    // backlog. Only an OFF gets past all of them.
    const RemoteReachFacts everythingAgainst{
        .remoteUserLinked = false, .boxWaiting = true, .msSinceArrival = 60000, .bytesAheadOnLine = 100000};
    // With every fact against it, "AK" reports noRemoteUser, so that refusal wins over the others.
    // 960 bytes ahead passes and 961 is busy. 600 ms plus 480 bytes, half a second of line time,
    // makes 1100 ms, past the second.
    const struct {
        const char *name;
        QByteArray command;
        RemoteReachFacts facts;
        RemoteReach reach;
    } cases[] = {
        {"in control", "A40", {.remoteUserLinked = true}, RemoteReach::judgedByFilter},
        {"nobody linked", "A40", {}, RemoteReach::noRemoteUser},
        {"an empty command, nobody linked", "", {}, RemoteReach::noRemoteUser},
        {"a box waits", "A40", {.remoteUserLinked = true, .boxWaiting = true}, RemoteReach::boxWaiting},
        {"line busy", "A40", {.remoteUserLinked = true, .bytesAheadOnLine = 961}, RemoteReach::lineBusy},
        {"line at the bound", "A40", {.remoteUserLinked = true, .bytesAheadOnLine = 960}, RemoteReach::judgedByFilter},
        {"waited in the socket", "A40", {.remoteUserLinked = true, .msSinceArrival = 1001}, RemoteReach::tooLate},
        // Half a second in the socket and half a second of line time ahead add up.
        {"socket and line together", "A40", {.remoteUserLinked = true, .msSinceArrival = 600, .bytesAheadOnLine = 480},
         RemoteReach::tooLate},
        {"OFF in control", "K", {.remoteUserLinked = true}, RemoteReach::outputsOff},
        {"OFF against every refusal", "K", everythingAgainst, RemoteReach::outputsOff},
        {"OFF in another form", " \tk ", everythingAgainst, RemoteReach::outputsOff},
        {"no OFF behind another letter", "AK", everythingAgainst, RemoteReach::noRemoteUser},
    };
    // Streaming c.name labels each failure with its case.
    for (const auto &c : cases)
        EXPECT_EQ(kelvo::remoteReach(c.command, c.facts), c.reach) << c.name;
}
