/*
 * Decides whether a remote command may go on to the filter. An OFF is checked first and passes at
 * once; the other checks follow in order: the link, a waiting box, the line backlog, then
 * freshness.
 */
#include "core/rules/remote_reach.h"

#include "core/rules/command_filter.h"
#include "core/rules/unit_line_budget.h"

namespace kelvo {

RemoteReach remoteReach(QByteArrayView command, const RemoteReachFacts &facts)
{
    if (readsAsOff(command))
        return RemoteReach::outputsOff;
    if (!facts.remoteUserLinked)
        return RemoteReach::noRemoteUser;
    if (facts.boxWaiting)
        return RemoteReach::boxWaiting;
    if (unitLineBacklogged(facts.bytesAheadOnLine))
        return RemoteReach::lineBusy;
    // Example: a read that waited 500 ms with 600 bytes ahead (625 ms of line time) comes to 1125
    // ms, over 1000, so it is too late.
    if (facts.msSinceArrival + unitLineMs(facts.bytesAheadOnLine) > freshnessMs)
        return RemoteReach::tooLate;
    return RemoteReach::judgedByFilter;
}

} // namespace kelvo
