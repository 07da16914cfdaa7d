#pragma once
// A network of the test's own, whose loopback the test can take down: every packet is then
// dropped without a word to either end, as when Wi-Fi is lost. It needs a network namespace,
// that is root (or CAP_SYS_ADMIN).
//
// Entering a namespace is for the rest of the process: only the calling thread moves, but every
// thread it starts afterwards (Qt's host lookups) is born there, so going back would leave some
// behind. So a test never enters one in a process that runs another test after it: run alone
// (as CTest runs each test), it enters it in its own process; run among others (the binary run
// whole by hand), it runs itself again, alone, in a child process, and reports that run here.

#include <string>

namespace test {

class PrivateNetwork {
public:
    enum class Place {
        here,        // this process is now in the private network, its loopback up: go on
        reported,    // the test ran in a child process, or its network failed; reported: stop
        unavailable, // namespaces are not allowed here: skip, saying skipReason()
    };

    PrivateNetwork() = default;
    ~PrivateNetwork();
    PrivateNetwork(const PrivateNetwork &) = delete;
    PrivateNetwork &operator=(const PrivateNetwork &) = delete;

    // For the running test, before anything of it opens a socket.
    [[nodiscard]] Place enter();
    [[nodiscard]] const std::string &skipReason() const { return skipReason_; }

    // Down drops every packet silently, in both directions; up lets them through again.
    [[nodiscard]] bool setLoopbackUp(bool up) const;

private:
    int control_ = -1; // a datagram socket of the private network, for the loopback's flags
    std::string skipReason_;
};

} // namespace test
