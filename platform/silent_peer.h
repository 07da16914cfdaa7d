#pragma once
// A network can die without a FIN or an RST (Wi-Fi lost, a laptop moved to another network).
// TCP alone notices that only after some 15 minutes of unacknowledged data, and never on an idle
// connection. These settings make the kernel fail such a connection with "Connection timed out",
// so it surfaces as an ordinary socket error.

class QAbstractSocket;

namespace kelvo::platform {

// For a connected TCP socket: probes the peer once the link has been idle a few seconds, and
// fails the connection when nothing has come from the peer for about 20 s while probes are
// out, or when written data has gone unacknowledged for 20 s. A blip of up to 10 s ends nothing.
void detectSilentPeer(QAbstractSocket &socket);

} // namespace kelvo::platform
