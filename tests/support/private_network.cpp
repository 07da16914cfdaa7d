#include "support/private_network.h"

#include "support/wait.h"

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test {

namespace {

// Longer than any test that cuts its network; CTest's own limit is 120 s a test.
constexpr int childRunMs = 115'000;

// 0 when this process may make a network namespace, else the errno of the refusal. Tried in a
// forked child, which makes no other call before it exits, so this process stays where it is.
int namespaceRefusal()
{
    const pid_t child = ::fork();
    if (child < 0)
        return errno;
    if (child == 0)
        ::_exit(::unshare(CLONE_NEWNET) == 0 ? 0 : errno);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return errno;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : EPERM;
}

std::string refusalText(int error)
{
    return "network namespaces are not allowed here (unshare: " + std::string(std::strerror(error)) +
        "); run the tests as root to cut a network";
}

// The running test, alone, in a child process of this same binary; its output goes to ours.
bool passesInChild()
{
    const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = QStringLiteral("--gtest_filter=%1.%2")
                               .arg(QString::fromStdString(info->test_suite_name()),
                                    QString::fromStdString(info->name()));
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {filter});
    // The event loop keeps turning meanwhile (no blocking wait), as everywhere in the tests.
    if (!waitUntil([&child] { return child.state() == QProcess::NotRunning; }, childRunMs)) {
        child.kill();
        ADD_FAILURE() << "the test did not end in its child process";
        waitUntil([&child] { return child.state() == QProcess::NotRunning; });
        return false;
    }
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}

} // namespace

PrivateNetwork::~PrivateNetwork()
{
    if (control_ >= 0)
        ::close(control_);
}

PrivateNetwork::Place PrivateNetwork::enter()
{
    if (const int refusal = namespaceRefusal(); refusal != 0) {
        skipReason_ = refusalText(refusal);
        return Place::unavailable;
    }
    if (testing::UnitTest::GetInstance()->test_to_run_count() > 1) {
        EXPECT_TRUE(passesInChild()) << "the test failed in its child process (its output is above)";
        return Place::reported;
    }
    if (::unshare(CLONE_NEWNET) != 0) {
        skipReason_ = refusalText(errno);
        return Place::unavailable;
    }
    // Made inside the namespace, so its requests act on this namespace's loopback.
    control_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (control_ < 0 || !setLoopbackUp(true)) {
        ADD_FAILURE() << "the private network's loopback does not come up: " << std::strerror(errno);
        return Place::reported;
    }
    return Place::here;
}

bool PrivateNetwork::setLoopbackUp(bool up) const
{
    ifreq request {};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (::ioctl(control_, SIOCGIFFLAGS, &request) != 0)
        return false;
    if (up)
        request.ifr_flags = short(request.ifr_flags | IFF_UP);
    else
        request.ifr_flags = short(request.ifr_flags & ~IFF_UP);
    return ::ioctl(control_, SIOCSIFFLAGS, &request) == 0;
}

} // namespace test
