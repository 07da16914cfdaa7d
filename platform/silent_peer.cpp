#include "platform/silent_peer.h"

#include <QAbstractSocket>
#include <QVariant>

#include <algorithm>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace kelvo::platform {

namespace {

// Linux: once the user timeout is set, keep-alive ends the link when the time since the peer's
// last segment reaches it with a probe out; a write ends it when its oldest unacknowledged byte
// is that old. The figures below follow from that rule.

// An idle link is probed this soon, so a loss starts being noticed even when neither end writes.
constexpr int keepAliveIdleSeconds = 5;
// Then a probe this often: after a blip, the next one gets through within 2 s of the network.
constexpr int keepAliveIntervalSeconds = 2;
// The same deadline by count (5 + 8 x 2 = 21 s), for the rare kernel that ignores the timeout.
constexpr int keepAliveProbeCount = 8;
// Past a 10 s blip with margin (a probe gets through up to 14 s into one, a retransmitted write
// about 13 s); a loss shows some 20 s after the peer's last word or the first write it left
// unanswered.
constexpr unsigned int userTimeoutMs = 20'000;

void setTcpOption(int descriptor, int option, const auto value)
{
    // On a connected TCP socket these cannot fail; if one did, the link would only go without
    // that safety net, as before.
    ::setsockopt(descriptor, IPPROTO_TCP, option, &value, sizeof value);
}

} // namespace

void detectSilentPeer(QAbstractSocket &socket)
{
    socket.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    const auto descriptor = static_cast<int>(socket.socketDescriptor());
    if (descriptor < 0)
        return;
    setTcpOption(descriptor, TCP_KEEPIDLE, keepAliveIdleSeconds);
    setTcpOption(descriptor, TCP_KEEPINTVL, keepAliveIntervalSeconds);
    setTcpOption(descriptor, TCP_KEEPCNT, keepAliveProbeCount);
    setTcpOption(descriptor, TCP_USER_TIMEOUT, userTimeoutMs);
}

qint64 msSincePeerSpoke(const QAbstractSocket &socket)
{
    const auto descriptor = static_cast<int>(socket.socketDescriptor());
    tcp_info info{};
    socklen_t size = sizeof info;
    if (descriptor < 0 || ::getsockopt(descriptor, IPPROTO_TCP, TCP_INFO, &info, &size) != 0)
        return -1;
    // Data or an acknowledgement (of data or of a keep-alive probe): either shows the peer there.
    return qint64(std::min(info.tcpi_last_data_recv, info.tcpi_last_ack_recv));
}

} // namespace kelvo::platform
