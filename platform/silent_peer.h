#pragma once
// A network can die without a FIN or an RST (Wi-Fi lost, a laptop moved to another network).
// TCP alone notices that only after some 15 minutes of unacknowledged data, and never on an idle
// connection. These settings make the kernel fail such a connection with "Connection timed out",
// so it surfaces as an ordinary socket error.

#include <QtGlobal>

class QAbstractSocket;

namespace kelvo::platform {

// For a connected TCP socket: probes the peer once the link has been idle a few seconds, and
// fails the connection when nothing has come from the peer for about 20 s while probes are
// out, or when written data has gone unacknowledged for 20 s. A blip of up to 10 s ends nothing.
void detectSilentPeer(QAbstractSocket &socket);

// The kernel counts a write's timeout from that write, not from the peer's last word: a link
// written to late in a silence would live some 20 s more. A connection whose peer has sent
// nothing, not even an acknowledgement of a probe, for this long is dead whatever was written.
inline constexpr qint64 peerSilenceLimitMs = 25'000;
// How long the peer of a connected TCP socket has sent nothing at all, in ms; -1 when unknown.
[[nodiscard]] qint64 msSincePeerSpoke(const QAbstractSocket &socket);

} // namespace kelvo::platform
