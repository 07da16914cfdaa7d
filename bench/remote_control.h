#pragma once
// Remote control brought up on the real links for the benchmarks that measure an OFF: Connect,
// a key, a remote user linked, and the unit's first status line relayed.

#include "support/bridge_fixture.h"

namespace bench {

[[nodiscard]] inline bool bringUpRemoteControl(test::RealLinks &links)
{
    if (!links.openIdle())
        return false;
    links.window->connectButton()->click();
    if (!links.relay.waitForLine(test::keyRequest()) || !links.relay.sendCode("203", " BENCH-KEY")
        || !links.relay.sendCode("201"))
        return false;
    return links.relay.waitForLine(links.unit.statusLine());
}

} // namespace bench
