#pragma once
// Who may command the unit. A remote command reaches it only while the window shows a remote
// user in control, while the local user can reach OFF (no modal box waits), and while it is
// fresh: the unit would run it within about a second of its arrival. An OFF is the exception:
// from anyone, at any time, it goes.

#include <QByteArrayView>
#include <QtGlobal>

namespace kelvo {

// What the rule looks at, at the moment the command is handled.
struct RemoteReachFacts {
    bool remoteUserLinked = false; // the relay link up and a remote user linked
    bool boxWaiting = false;       // the OFF button takes no click until the box is answered
    qint64 msSinceArrival = 0;     // how long the read waited before it was handled
    qint64 bytesAheadOnLine = 0;   // what still waits for the unit's slow line
};

enum class RemoteReach {
    outputsOff,     // the unit reads it as OFF: sent as the bridge's own "K"
    judgedByFilter, // may reach the unit, as the blocks and limits allow
    noRemoteUser,
    boxWaiting,
    lineBusy, // more than a second of line time waits ahead of it
    tooLate,  // it waited, and would reach the unit more than a second after it arrived
};

[[nodiscard]] RemoteReach remoteReach(QByteArrayView command, const RemoteReachFacts &facts);

} // namespace kelvo
