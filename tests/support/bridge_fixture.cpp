/*
 * Sets up the bridge window against the TLS test relay and the simulated unit, and leaves both
 * links in known states for tests. RealLinks owns the scripted services, relay, unit and window.
 * openIdle builds the window pointed at the relay, and bringRelayUp then opens the unit's port and
 * the relay link. BridgeOnRealLinks reaches the linked state through the Connect button and the
 * key exchange. LinkedBridge connects the socket directly instead. Each setup ends by clearing the
 * records and the log, so a test sees only what it causes itself.
 */
#include "support/bridge_fixture.h"

#include "build_settings.h"
#include "platform/dialogs.h"

#include <QRegularExpression>
#include <QSignalSpy>

#include <algorithm>

using namespace kelvo;

namespace test {

QByteArray keyRequest()
{
    // The build number is part of the text, so waits for this exact line match only the running
    // build.
    return ";getkey:Kelvo Connect build " + QByteArray::number(buildSettings::buildNumber);
}

RealLinks::RealLinks(TlsTestRelay::Certificate certificate) : relay(certificate) {}

RealLinks::~RealLinks() { closeWindow(); }

bool RealLinks::openIdle()
{
    const bool listening = relay.listen();
    // The scripted services list only the simulator's port, the same name the combo box gets
    // below.
    services.ports = {unit.listedName()};
    window = std::make_unique<KelvoBridge>();
    window->relaySettings = relay.settings();
    window->portselector()->clear();
    window->portselector()->addItem(unit.listedName());
    window->portselector()->setCurrentIndex(0);
    window->logging = true;
    // Cleared after the window is built, so entries from its construction never reach a test.
    clearLog();
    return listening;
}

void RealLinks::closeWindow()
{
    // The window goes first, so anything it logs while being destroyed is cleared as well.
    window.reset();
    clearLog();
}

bool RealLinks::openUnitPort()
{
    window->kelvoserial()->setSerialPort(unit.portPath());
    return window->kelvoserial()->Open();
}

bool RealLinks::bringRelayUp()
{
    if (!openUnitPort())
        return false;
    // Set by hand because openUnitPort skips Connect's steps and the unit has not answered yet.
    window->itsAlive = true;
    window->createServerConnection();
    // Returns false on either timeout; the relay is only checked for the key request once the
    // bridge reports itself connected.
    if (!waitUntil([this] { return window->serverconnected; }) || !relay.waitForLine(keyRequest()))
        return false;
    relay.clearRecords();
    unit.clearRecords();
    clearLog();
    return true;
}

QStringList RealLinks::logStartingWith(const QString &prefix) const
{
    QStringList found;
    for (const QString &entry : log())
        if (entry.startsWith(prefix))
            found << entry;
    return found;
}

BridgeFixture::BridgeFixture(TlsTestRelay::Certificate certificate) : RealLinks(certificate)
{
    if (!openIdle())
        ADD_FAILURE() << "test relay does not listen";
}

void BridgeOnRealLinks::connectToRelay()
{
    // Both counts are taken before the press, so a key request or connection left over from
    // earlier cannot satisfy the waits below.
    const int before = relay.encryptedCount();
    const qsizetype requests = relay.lines().count(keyRequest());
    press();
    ASSERT_TRUE(window->kelvoserial()->isOpen()) << "the unit's port did not open";
    ASSERT_TRUE(waitUntil([&] { return relay.lines().count(keyRequest()) > requests; }))
        << "no key request reached the relay";
    EXPECT_GT(relay.encryptedCount(), before) << "the key request came on an old connection";
    ASSERT_TRUE(waitUntil([this] { return window->serverconnected; }));
}

void BridgeOnRealLinks::exchangeKey(const QByteArray &key)
{
    ASSERT_TRUE(relay.sendCode("203", " " + key));
    ASSERT_TRUE(relay.waitForLine(";wait=" + key));
    EXPECT_EQ(window->connectionKey()->text(), QString::fromLatin1(key));
}

void BridgeOnRealLinks::bringUpRemoteControl(const QByteArray &key)
{
    connectToRelay();
    // An assertion failing inside a helper returns only from that helper, so the fatal failure is
    // checked here to stop.
    if (HasFatalFailure())
        return;
    exchangeKey(key);
    if (HasFatalFailure())
        return;
    // Cleared before "201", so the wait below sees only the unit's answer to it.
    relay.clearRecords();
    ASSERT_TRUE(relay.sendCode("201"));
    ASSERT_TRUE(relay.waitForLine(unit.statusLine()));
    ASSERT_TRUE(window->linked);
}

void BridgeOnRealLinks::tick()
{
    // The clock moves first so the handler sees the period as passed; after two ticks,
    // clockSeconds is 10.
    services.clock += 5.0;
    window->ping()->fire();
}

qsizetype BridgeOnRealLinks::noResponseBoxes() const
{
    return std::count_if(services.boxes.begin(), services.boxes.end(), [](const auto &box) {
        return box.code == platform::MsgBoxCode::CautionRetryCancel;
    });
}

void LinkedBridge::SetUp()
{
    ASSERT_TRUE(relay.listen());
    window = std::make_unique<KelvoBridge>();
    window->relaySettings = relay.settings();
    window->logging = true;
    platform::SerialPort *port = window->kelvoserial();
    port->setSerialPort(unit.portPath());
    ASSERT_TRUE(port->Open());
    platform::TlsSocket *socket = window->kelvoconnect();
    socket->Address = TlsTestRelay::host();
    socket->Port = relay.port();
    socket->setExtraCaCertificates(TlsTestRelay::caCertificates());
    socket->Connect();
    // Matches any build number, because this setup calls Connect on the socket rather than going
    // through the bridge's own connection step.
    ASSERT_TRUE(relay.waitForLineMatching(QRegularExpression(QStringLiteral("^;getkey:"))));
    ASSERT_TRUE(window->serverconnected);
    // The unit has answered since Connect, and its last status line is fresh; a remote user is
    // linked, so remote commands may reach the unit.
    window->itsAlive = true;
    window->linked = true;
    relay.clearRecords();
    unit.clearRecords();
    clearLog();
}

void LinkedBridge::deliver(const QByteArray &text)
{
    // The spy exists before the send, so a signal emitted quickly is still caught.
    QSignalSpy handled(window->kelvoconnect(), &platform::TlsSocket::dataAvailable);
    ASSERT_TRUE(relay.send(text));
    ASSERT_TRUE(handled.wait(5000)) << text.constData();
}

void LinkedBridge::reportLevels(qint64 a, qint64 b)
{
    window->levelA = a;
    window->levelB = b;
    // Marks the levels as reported, as a real status line would.
    window->filterMemory.levelsReported = true;
}

void LinkedBridge::startPing()
{
    // Repeating mode, so the ping keeps firing rather than once.
    window->ping()->setMode(platform::Timer::modeMultiple);
    window->ping()->setEnabled(true);
}

} // namespace test
