/*
 * Drives one KelvoBridge window through a test relay and a simulated Q6 unit, one LinkEvent at a
 * time, and reports what it then shows or does wrongly. The constructor wires the links and the
 * unit, and play() first asks applies() whether the event fits the state, then lets act() perform
 * it, settle() run the event loop until nothing moves, and collects the faults. While an event
 * runs, act() and the box hook note what the unit should get: noteRemoteSend() records each remote
 * command with the reason it must not pass, and expectOff() records each OFF due.
 * noteUnitCommand() matches what really reached the unit against those notes. At the end,
 * offFaults() and violations() turn the notes and the widgets into messages.
 */
#include "faults/window_state_rig.h"

#include "platform/dialogs.h"

#include <QAbstractSocket>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

#include <algorithm>

using namespace kelvo;

namespace test {

namespace {

using Kind = LinkEvent::Kind;

// The info label's text while a key is offered; violations() requires that it is not shown with
// the relay link down.
const QString shareText = QStringLiteral(
    "Share the connection key below to allow someone to control your Q6. Click on the key to copy it to the "
    "clipboard.");

// Nothing has changed for this long, and no handshake is under way: the event has run out.
constexpr int quietMs = 6;
// settle() gives up after this long even if something keeps changing, so an event that never calms
// down cannot hang a sequence.
constexpr int settleLimitMs = 3000;
// How long a read the relay sends while a box waits has to be handled in the box's moment; a
// bridge that holds it handles it later.
constexpr int readInBoxMs = 300;
// How long deliver() waits for the bridge to take a read when no box is open.
constexpr int readMs = 2000;
// A remote command may reach the unit only this long after it arrived.
constexpr double remoteReachSeconds = 1.0;
constexpr double inactivitySeconds = 30.0; // the 0.5 minutes of SequenceSettings

// A name that never resolves (".invalid" is reserved for that).
const QString unresolvableHost = QStringLiteral("kelvo-relay.invalid");

// A port where nothing listens.
quint16 closedPort()
{
    // The server is destroyed on return, so the port it was given has no listener once the caller
    // uses it.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 1;
    return server.serverPort();
}

// True while any TLS socket of the relay connection is looking up the host, connecting, or
// connected but not yet encrypted; settle() does not count such a moment as quiet.
bool handshaking(const KelvoBridge &window)
{
    for (const QSslSocket *socket : window.kelvoconnect()->findChildren<QSslSocket *>()) {
        const auto state = socket->state();
        if (state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState
            || (state == QAbstractSocket::ConnectedState && !socket->isEncrypted()))
            return true;
    }
    return false;
}

// The unit reads a command as OFF: its first byte that is not a blank or tab is K or k.
bool readsAsOff(const QByteArray &command)
{
    // Examples: " K" and "\tK" give true, "A10" gives false, and an empty or all-blank command
    // gives false.
    for (const char c : command) {
        if (c != ' ' && c != '\t')
            return c == 'K' || c == 'k';
    }
    return false;
}

// What a command does to the unit, by its first letter; clamping keeps it.
char commandLetter(const QByteArray &command)
{
    // Example: "a10" gives 'A'. Returns 0 for an empty or all-blank command, which then matches
    // only another such command.
    for (const char c : command) {
        if (c != ' ' && c != '\t')
            return char(QChar::toUpper(uint(uchar(c))));
    }
    return 0;
}

// Blanks and line ends made visible.
QString visible(const QByteArray &text)
{
    // Tabs and line ends become the two characters of their escape, so they show up in a printed
    // sequence.
    return QString::fromLatin1(text).replace(u'\t', QStringLiteral("\\t")).replace(u'\r', QStringLiteral("\\r"))
        .replace(u'\n', QStringLiteral("\\n"));
}

QString quoted(const QByteArray &text) { return u'"' + visible(text) + u'"'; }

// One event in words for the printed failing sequences, without its box event; describe() adds
// that.
QString describeAlone(const LinkEvent &event)
{
    switch (event.kind) {
    case Kind::Connect:
        return QStringLiteral("press Connect/Disconnect");
    case Kind::Off:
        return QStringLiteral("press OFF");
    case Kind::Code:
        return QStringLiteral("relay sends ;") + QString::fromLatin1(relayCodes().at(event.arg));
    case Kind::Command:
        return QStringLiteral("remote command ") + quoted(remoteCommands().at(event.arg));
    case Kind::MixedRead:
        return QStringLiteral("relay sends ") + quoted(mixedReads().at(event.arg)) + QStringLiteral(" in one read");
    case Kind::RelayDrop:
        return QStringLiteral("relay connection drops");
    case Kind::RelayMode: {
        // Indexed by event.arg, the RelayMode value that setRelayMode() is given for the same
        // event.
        static const char *const modes[] = {"answers", "refuses", "cannot be verified", "host not found"};
        return QStringLiteral("next Connect: relay ") + QString::fromLatin1(modes[event.arg]);
    }
    case Kind::StatusLine:
        return QStringLiteral("unit sends a status line");
    case Kind::Silent:
        return QStringLiteral("unit falls silent");
    case Kind::Speak:
        return QStringLiteral("unit answers again");
    case Kind::HangUp:
        return QStringLiteral("unit hangs up");
    case Kind::Replug:
        return QStringLiteral("unit plugged back in");
    case Kind::Tick:
        if (event.arg == 2)
            return QStringLiteral("ping tick 31 s on, past the inactivity timeout (no-response box: Retry)");
        return event.arg == 0 ? QStringLiteral("ping tick (no-response box: Retry)")
                              : QStringLiteral("ping tick (no-response box: Cancel)");
    case Kind::Fade:
        return QStringLiteral("fade fires");
    case Kind::Find:
        return QStringLiteral("Find");
    case Kind::ProbeTimer:
        return QStringLiteral("scan timer fires");
    case Kind::Quit:
        return QStringLiteral("quit");
    }
    return QStringLiteral("?");
}

} // namespace

// The codes draw() weights by their place, and that act() sends after a ";"; boxEvents() and
// draw() refer to them by index (1 is 201, 4 is 210, 6 is 400, 9 is 500).
const std::vector<QByteArray> &relayCodes()
{
    static const std::vector<QByteArray> codes{"200", "201", "202", "203", "210",
                                               "300", "400", "401", "402", "500"};
    return codes;
}

// The first five are ordinary commands, the last five all read as OFF by readsAsOff(); draw()
// weights them by that split.
const std::vector<QByteArray> &remoteCommands()
{
    // Passed, clamped, refused by a limit or a block, and the unit's own off in the forms it
    // reads as off.
    static const std::vector<QByteArray> commands{"A10", "B5", "A+", "M1", "L", "K", "k", " K", "K ", "\tK"};
    return commands;
}

// Traced through act(): in "A35\rK\r;202" the "A35" is noted as dropped, "K" as an OFF due and
// ";202" starts the message; in ";200\r k" the " k" is an OFF due.
const std::vector<QByteArray> &mixedReads()
{
    // The framing keeps a server message from its ";" on: an OFF ahead of it, or on a line of its
    // own after it, still goes to the unit; the rest of the text does not.
    static const std::vector<QByteArray> reads{"A35\rK\r;202", ";200\r k"};
    return reads;
}

// Picked by LinkEvent::inBox; draw() weights these eleven entries in the same order, and the onBox
// hook plays the chosen one.
const std::vector<LinkEvent> &boxEvents()
{
    // The codes by their place in relayCodes(): 201, 202, 400 and 500; the commands by theirs in
    // remoteCommands(): "A10" and " K".
    static const std::vector<LinkEvent> events{
        {Kind::RelayDrop}, {Kind::Code, 1},    {Kind::Code, 2},    {Kind::Code, 6},
        {Kind::Code, 9},   {Kind::Command, 0}, {Kind::Tick, 0},    {Kind::Fade},
        {Kind::StatusLine}, {Kind::Command, 7}, {Kind::MixedRead, 0}};
    return events;
}

// Example: a ping tick with inBox 0 reads "ping tick (no-response box: Retry), and while its box
// waits: relay connection drops".
QString describe(const LinkEvent &event)
{
    const QString described = describeAlone(event);
    if (event.inBox < 0)
        return described;
    return described + QStringLiteral(", and while its box waits: ") + describeAlone(boxEvents().at(event.inBox));
}

// The unit's commands are noted from the start, so an OFF written while the window opens is
// already recorded.
WindowStateRig::WindowStateRig(const SequenceSettings &settings) : settings_(settings)
{
    unit_ = &links_.unit;
    QObject::connect(unit_, &Q6Simulator::commandReceived, [this](const QByteArray &command) {
        noteUnitCommand(command);
    });
    // Any setup step that fails leaves ready_ false, and the callers then skip or fail the
    // sequence instead of playing it.
    if (!devices_.isValid() || !unverifiedRelay_.listen() || !links_.window || !plugIn(links_.unit))
        return;
    // Listed so that the program's own rule, "/dev/" + name, reaches the node that a replug
    // points at another unit.
    links_.services.ports = {QDir(QStringLiteral("/dev")).relativeFilePath(devices_.filePath(QStringLiteral("q6")))};
    KelvoBridge &w = *links_.window;
    // The settings below are applied after the window opens; the 0.5 minutes make
    // inactivitySeconds the timeout that act() checks against.
    w.Event_Open();
    w.monitor10(settings.monitorIndex)->setChecked(true);
    w.slaveTimeout()->setChecked(settings.inactivityTimeout);
    w.timeoutMinutes()->setText(QStringLiteral("0.5"));
    // An event due while a box waits comes in the box's moment, as the event loop of a modal
    // box would run it. The relay sends whatever box waits; the bridge must not hold its reads.
    links_.services.onBox = [this](const ScriptedServices::ShownBox &box) {
        // A relay message's box waits its turn; the tick's own may come over any box.
        const bool fromRelay = box.text.startsWith(QStringLiteral("Server message: "))
            || box.text == QStringLiteral("Remote user has been disconnected")
            || box.text == QStringLiteral("Server reported a serious error");
        // A relay message's box may not open while another box is still waiting for its answer.
        if (fromRelay && boxesOpen_ > 0)
            eventFaults_ << QStringLiteral("a relay message's box opened on top of another box");
        ++boxesOpen_;
        // The count drops again when the hook returns, which is when the box is answered, however
        // the hook leaves.
        const auto answered = qScopeGuard([this] { --boxesOpen_; });
        if (!boxEvent_)
            return;
        const LinkEvent inner = *boxEvent_;
        // Cleared before it is played, so a box that the inner event opens itself does not play
        // the same event a second time.
        boxEvent_.reset();
        if (applies(inner)) {
            act(inner);
            settle();
        }
    };
    test::clearLog();
    ready_ = true;
}

// Closing the window here ends each sequence, including one whose Quit already closed it.
WindowStateRig::~WindowStateRig() { links_.closeWindow(); }

// Points the node named in services.ports at the given unit's pseudo-terminal, so a replug changes
// the unit behind the same name.
bool WindowStateRig::plugIn(const Q6Simulator &unit)
{
    const QString node = devices_.filePath(QStringLiteral("q6"));
    // QFile::link does not replace an existing file, so the old link is removed first.
    QFile::remove(node);
    return QFile::link(unit.portPath(), node);
}

void WindowStateRig::setRelayMode(RelayMode mode)
{
    // Starts from the good relay's settings and changes only the port or the host, so each mode
    // differs from a good connection in one thing.
    RelaySettings settings = links_.relay.settings();
    switch (mode) {
    case RelayMode::Good:
        break;
    case RelayMode::Refusing:
        settings.port = closedPort();
        break;
    case RelayMode::Unverified:
        settings.port = unverifiedRelay_.port();
        break;
    case RelayMode::HostNotFound:
        settings.host = unresolvableHost;
        break;
    }
    // Stored on the window, it takes effect only on the next Connect, as describeAlone() states.
    links_.window->relaySettings = settings;
}

// Both ends must agree: the relay side has finished TLS and the window believes it is connected.
bool WindowStateRig::relayLinkUsable() const
{
    return links_.relay.isEncrypted() && window().serverconnected;
}

bool WindowStateRig::applies(const LinkEvent &event) const
{
    // After Quit nothing applies, so draw() finds no event and the sequence ends there.
    if (quit_)
        return false;
    const KelvoBridge &w = window();
    switch (event.kind) {
    case Kind::Connect:
        return w.connectButton()->isEnabled();
    case Kind::Off:
        return w.stopButton()->isVisibleTo(&w) && w.stopButton()->isEnabled();
    case Kind::Code:
    case Kind::Command:
    case Kind::MixedRead:
        return relayLinkUsable();
    case Kind::RelayDrop:
        return links_.relay.isConnected();
    case Kind::RelayMode:
        return true;
    case Kind::StatusLine:
        return unitAlive() && w.kelvoserial()->isOpen();
    case Kind::Silent:
        return !unit().isSilent();
    case Kind::Speak:
        return unit().isSilent();
    case Kind::HangUp:
        return unitAlive();
    case Kind::Replug:
        return !unitAlive();
    case Kind::Tick:
        return w.ping()->isArmed();
    case Kind::Fade:
        return w.fadetimer()->isArmed();
    case Kind::Find:
        // The menu item is enabled, and its handler runs, only then.
        return w.allowScan;
    case Kind::ProbeTimer:
        return w.probeTimer()->isArmed();
    case Kind::Quit:
        return true;
    }
    return false;
}

QStringList WindowStateRig::play(const LinkEvent &event, bool *played)
{
    // replay() uses the flag to skip events the state no longer allows when a sequence is
    // shortened.
    const bool applicable = applies(event);
    if (played)
        *played = applicable;
    if (!applicable)
        return {};

    test::clearLog();
    eventFaults_.clear();
    unitCommands_.clear();
    dueOffs_.clear();
    // Tags the remote sends of this event, so noteUnitCommand() can tell a command that arrived in
    // time from a late one.
    ++eventNumber_;
    // Kept until the event has run out: a box of the relay's opens once its handler returned.
    if (event.inBox >= 0)
        boxEvent_ = boxEvents().at(event.inBox);
    act(event);
    settle();
    boxEvent_.reset();

    // With the link down no key is valid; after a reconnect the key expected is empty until a new
    // 203 issues one.
    if (!window().serverconnected)
        issuedKey_.clear();
    // The window's wrong states, then the missed or misordered OFFs, then what happened during the
    // event itself.
    return violations() + offFaults() + eventFaults_;
}

// Each case that must switch the outputs off calls expectOff() before acting, so the due OFF
// counts from the unit commands received before the event.
void WindowStateRig::act(const LinkEvent &event)
{
    KelvoBridge &w = *links_.window;
    ScriptedServices &services = links_.services;
    const auto keepAlivesLogged = [this] {
        return links_.log().filter(QRegularExpression(QStringLiteral("^>SERVER\\|;ping="))).size();
    };
    const bool remoteControl = w.serverconnected && w.linked;
    switch (event.kind) {
    case Kind::Connect:
        // Only Disconnect in remote control owes an OFF; Connect from a down link does not.
        if (remoteControl)
            expectOff(QStringLiteral("Disconnect in remote control"));
        w.connectButton()->click();
        break;
    case Kind::Off:
        expectOff(QStringLiteral("an OFF press"));
        w.stopButton()->click();
        break;
    case Kind::Code: {
        const QByteArray code = relayCodes().at(event.arg);
        QByteArray rest;
        // The 203 key is a 15-character stem plus a number from 10 to 99: keysIssued_ 0 gives
        // "KEYS-0000-0000-10", 90 gives the same again.
        if (code == "203") {
            // 17 characters, a new one each time.
            rest = " KEYS-0000-0000-" + QByteArray::number(10 + keysIssued_++ % 90);
            issuedKey_ = QString::fromLatin1(rest.mid(1));
        } else if (code == "210") {
            rest = " 12345678901 notice";
        } else if (code == "500") {
            rest = " fault";
        } else if (code == "401" || code == "402") {
            issuedKey_.clear();
        }
        // Only a 500 in remote control owes an OFF; elsewhere it must just show its box.
        if (code == "500" && remoteControl)
            expectOff(QStringLiteral("a server error in remote control"));
        deliver(";" + code + rest);
        break;
    }
    case Kind::Command: {
        const QByteArray command = remoteCommands().at(event.arg);
        if (readsAsOff(command))
            expectOff(QStringLiteral("a remote OFF ") + quoted(command));
        noteRemoteSend(command, false);
        deliver(command);
        break;
    }
    case Kind::MixedRead: {
        const QByteArray read = mixedReads().at(event.arg);
        // Only the first line containing ";" starts the server message; lines before it are
        // ordinary reads.
        bool messageStarted = false;
        for (const QByteArray &line : read.split('\r')) {
            // Lines after the message start are treated like those before it, so an OFF on its own
            // line after it is still due.
            const bool messageStart = !messageStarted && line.contains(';');
            messageStarted = messageStarted || messageStart;
            if (messageStart)
                continue;
            if (readsAsOff(line))
                expectOff(QStringLiteral("an OFF read with a server message ") + quoted(read));
            else
                noteRemoteSend(line, true);
        }
        deliver(read);
        break;
    }
    case Kind::RelayDrop:
        if (remoteControl)
            expectOff(QStringLiteral("the relay lost in remote control"));
        links_.relay.dropConnection();
        break;
    case Kind::RelayMode:
        setRelayMode(static_cast<RelayMode>(event.arg));
        break;
    case Kind::StatusLine:
        unit().send(unit().statusReply());
        break;
    case Kind::Silent:
        unit().setSilent(true);
        break;
    case Kind::Speak:
        unit().setSilent(false);
        break;
    case Kind::HangUp:
        unit().hangUp();
        QFile::remove(devices_.filePath(QStringLiteral("q6")));
        hungUp_ = true;
        break;
    case Kind::Replug:
        // The earlier units are kept in replugged_, so signals already queued from them still find
        // a live object.
        replugged_.push_back(std::make_unique<Q6Simulator>());
        unit_ = replugged_.back().get();
        QObject::connect(unit_, &Q6Simulator::commandReceived, [this](const QByteArray &command) {
            noteUnitCommand(command);
        });
        hungUp_ = !plugIn(*unit_);
        break;
    case Kind::Tick:
        // The answer queued here is what a no-response box the tick opens will get; clearing
        // afterwards keeps it from reaching a later box.
        services.clearAnswers();
        services.pushAnswer(event.arg == 1 ? platform::MsgBoxAnswer::Cancel : platform::MsgBoxAnswer::Retry);
        // Example: with lastRemote 100 and the clock at 100, a tick with arg 2 moves the clock to
        // 131, past 130, so an OFF is due when the timeout is on.
        services.clock += event.arg == 2 ? inactivitySeconds + 1.0 : 5.0;
        if (settings_.inactivityTimeout && w.lastRemote > 0
            && services.clock > double(w.lastRemote) + inactivitySeconds)
            expectOff(QStringLiteral("the inactivity timeout"));
        w.ping()->fire();
        services.clearAnswers();
        break;
    case Kind::Fade: {
        const bool linkedBefore = w.linked;
        // A keep-alive counts only if its log line appears while this fade runs, compared with the
        // count just before.
        const qsizetype before = keepAlivesLogged();
        w.fadetimer()->fire();
        if (linkedBefore && keepAlivesLogged() > before)
            eventFaults_ << QStringLiteral("a keep-alive went over a link in remote control");
        break;
    }
    case Kind::Find:
        w._detectSerial_Action();
        break;
    case Kind::ProbeTimer:
        w.probeTimer()->fire();
        break;
    case Kind::Quit:
        if (remoteControl)
            expectOff(QStringLiteral("Quit in remote control"));
        quit_ = true;
        // The links outlive the window here: it is theirs to delete.
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.close();
        break;
    }
}

void WindowStateRig::deliver(const QByteArray &text)
{
    // A send right behind another may wait for the relay's delayed ACK: the quiet of settle()
    // is no sign that it has arrived.
    QSignalSpy handled(window().kelvoconnect(), &platform::TlsSocket::dataAvailable);
    // The spy exists before the send, so the signal cannot be missed; wait() returns at the first
    // read handled or after the limit.
    if (links_.relay.send(text))
        handled.wait(boxesOpen_ > 0 ? readInBoxMs : readMs);
}

void WindowStateRig::noteRemoteSend(const QByteArray &command, bool dropped)
{
    const KelvoBridge &w = window();
    // An OFF is never refused.
    QString refusedBecause;
    // Three reasons, checked in order; an empty reason means the command is allowed to reach the
    // unit.
    if (dropped)
        refusedBecause = QStringLiteral("a server message dropped it");
    else if (!readsAsOff(command) && boxesOpen_ > 0)
        refusedBecause = QStringLiteral("a box waited");
    else if (!readsAsOff(command) && !(w.serverconnected && w.linked))
        refusedBecause = QStringLiteral("nobody was linked");
    // The clock is the scripted services clock, which only ticks move, so it measures the time
    // reach in simulated seconds.
    remoteSends_.push_back({command, refusedBecause, eventNumber_, links_.services.clock});
}

void WindowStateRig::noteUnitCommand(const QByteArray &command)
{
    unitCommands_ << command;
    // Lines the bridge writes itself are not matched against remote sends; remote OFFs are checked
    // through dueOffs_ instead.
    if (command.isEmpty() || command == "S" || command == "K")
        return; // the bridge's own
    // The send it came from: the same text, else (clamped) the same letter.
    const auto find = [&](auto &&matches) {
        const auto unreached = [&](const auto &same) {
            return std::find_if(remoteSends_.begin(), remoteSends_.end(), [&](const RemoteSend &send) {
                return !send.reached && same(send.command) && matches(send);
            });
        };
        // Exact text first, then the same first letter, so a clamped "A10" that reaches the unit
        // with another number still matches its send.
        const auto exact = unreached([&](const QByteArray &sent) { return sent == command; });
        if (exact != remoteSends_.end())
            return exact;
        return unreached([&](const QByteArray &sent) { return commandLetter(sent) == commandLetter(command); });
    };
    const double now = links_.services.clock;
    // First a permitted send from this same event within a second: that is the only match without
    // a fault.
    auto send = find([&](const RemoteSend &s) {
        return s.refusedBecause.isEmpty() && s.event == eventNumber_ && now - s.clock <= remoteReachSeconds;
    });
    if (send != remoteSends_.end()) {
        send->reached = true;
        return;
    }
    // Then a refused send, which reaching the unit at all is a fault.
    send = find([](const RemoteSend &s) { return !s.refusedBecause.isEmpty(); });
    if (send != remoteSends_.end()) {
        send->reached = true;
        eventFaults_ << QStringLiteral("a remote command sent while ") + send->refusedBecause
                + QStringLiteral(" reached the unit: ") + quoted(send->command);
        return;
    }
    // Then any unreached send, which can only have arrived late; a command matching none was never
    // sent.
    send = find([](const RemoteSend &) { return true; });
    if (send != remoteSends_.end()) {
        send->reached = true;
        eventFaults_ << QStringLiteral("a remote command reached the unit more than a second after it came: ")
                + quoted(send->command);
        return;
    }
    eventFaults_ << QStringLiteral("the unit got a command nobody sent: ") + quoted(command);
}

void WindowStateRig::expectOff(const QString &cause)
{
    // A port that is gone cannot carry it.
    if (!unitAlive() || !window().kelvoserial()->isOpen())
        return;
    // The OFF must be found among the unit commands from this index on, that is, after the event
    // began.
    dueOffs_.push_back({cause, unitCommands_.size()});
}

QStringList WindowStateRig::offFaults() const
{
    QStringList found;
    const auto remote = [](const QByteArray &command) {
        return !command.isEmpty() && command != "S" && !readsAsOff(command);
    };
    for (const DueOff &due : dueOffs_) {
        // The first "K" at or after the due index satisfies the OFF; it may serve more than one
        // due OFF of the same event.
        const qsizetype off = unitCommands_.indexOf("K", due.from);
        if (off < 0) {
            found << due.cause + QStringLiteral(" left the outputs on");
            continue;
        }
        // What the bridge wrote behind the OFF may follow it; what it wrote ahead must not. The
        // unit reads the OFFs in the order the log has them.
        const QStringList log = links_.log();
        qsizetype offLogged = -1;
        // Example: the unit got "A10", "K", "B5", "K" and from is 2, so off is 3 with one OFF
        // ahead, and the loop below takes the second ">SERIAL|K" log line.
        const qsizetype offsAhead = unitCommands_.mid(0, off).count("K");
        for (qsizetype k = 0; k <= offsAhead; ++k) {
            offLogged = log.indexOf(QStringLiteral(">SERIAL|K"), offLogged + 1);
            if (offLogged < 0)
                break;
        }
        if (offLogged < 0)
            continue;
        // Remote commands logged after that OFF; each one may reach the unit after it without a
        // fault.
        qsizetype writtenBehind = 0;
        for (qsizetype i = offLogged + 1; i < log.size(); ++i) {
            const QString entry = log.at(i);
            if (entry.startsWith(QStringLiteral(">SERIAL|")) && remote(entry.mid(8).toLatin1()))
                ++writtenBehind;
        }
        for (qsizetype i = off + 1; i < unitCommands_.size(); ++i) {
            // Once more remote commands arrive after the OFF than were logged behind it, one of
            // them was written ahead of the OFF.
            if (remote(unitCommands_.at(i)) && writtenBehind-- <= 0) {
                found << QStringLiteral("a command written ahead of an OFF reached the unit after it: ")
                        + quoted(unitCommands_.at(i));
                break;
            }
        }
    }
    return found;
}

void WindowStateRig::settle()
{
    // Everything an event can still change, on the relay, the unit, the log, the boxes and the
    // window; the unit's count is -1 while it is hung up.
    struct Snapshot {
        qsizetype relayBytes, unitBytes, logLines, boxes;
        int connections, encrypted, failures, unverifiedFailures;
        bool relayConnected, up, linked, alive, portOpen, probeOpen;
        bool operator==(const Snapshot &) const = default;
    };
    const KelvoBridge &w = window();
    const auto snapshot = [&] {
        return Snapshot{links_.relay.received().size(),
                        unitAlive() ? unit().received().size() : -1,
                        test::logLines().size(),
                        qsizetype(links_.services.boxes.size()),
                        links_.relay.connectionCount(),
                        links_.relay.encryptedCount(),
                        links_.relay.handshakeFailures(),
                        unverifiedRelay_.handshakeFailures(),
                        links_.relay.isConnected(),
                        w.serverconnected,
                        w.linked,
                        w.itsAlive,
                        w.kelvoserial()->isOpen(),
                        w.probe()->isOpen()};
    };
    QTimer wake; // the wait below wakes now and then with nothing coming
    wake.start(2);
    QElapsedTimer total;
    total.start();
    QElapsedTimer quiet;
    quiet.start();
    Snapshot last = snapshot();
    while (total.elapsed() < settleLimitMs) {
        // Blocks until an event comes or the 2 ms wake timer fires, so the loop notices quiet
        // without spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // Deferred deletes run at once, so closed sockets leave findChildren and the snapshot
        // promptly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const Snapshot now = snapshot();
        // Any change, or a handshake still under way, restarts the quiet period of quietMs.
        if (!(now == last) || handshaking(w)) {
            last = now;
            quiet.restart();
        } else if (quiet.elapsed() >= quietMs) {
            return;
        }
    }
}

// Rules the widgets must keep after every event, each broken one returned as a message; the quoted
// texts in the messages are what kindOf() strips.
QStringList WindowStateRig::violations() const
{
    const KelvoBridge &w = window();
    const bool up = w.serverconnected;
    const bool linked = w.linked;
    const QString lamp = lampOf(w);
    const QString caption = w.connectButton()->text();
    const QString key = w.connectionKey()->text();
    const bool offShown = w.stopButton()->isVisibleTo(&w);
    const bool offEnabled = w.stopButton()->isEnabled();
    QStringList found;
    const auto expect = [&](bool holds, const QString &what) {
        if (!holds)
            found << what;
    };

    // A remote user can only be linked over a link that is up.
    expect(!linked || up, QStringLiteral("a remote user linked with the relay link down"));
    if (up && linked) {
        expect(lamp == u"green", QStringLiteral("remote control, but the lamp is ") + lamp);
    } else if (up) {
        // Grey is allowed only while a fade is armed to leave it, and while down only while a scan
        // is running.
        expect(lamp == u"amber" || (lamp == u"grey" && w.fadetimer()->isArmed()),
               QStringLiteral("relay up with no remote user, but the lamp is ") + lamp
                   + (lamp == u"grey" ? QStringLiteral(" with no fade due") : QString()));
    } else {
        expect(lamp == u"red" || (lamp == u"grey" && w.probeTimer()->isArmed()),
               QStringLiteral("relay link down, but the lamp is ") + lamp
                   + (lamp == u"grey" ? QStringLiteral(" with no scan running") : QString()));
    }
    // With the link down a press connects; with it up a press disconnects.
    const QString wanted = up ? QStringLiteral("Disconnect") : QStringLiteral("Connect");
    expect(caption == wanted, QStringLiteral("the caption reads \"") + caption + QStringLiteral("\" but a press would ")
                                  + (up ? QStringLiteral("disconnect") : QStringLiteral("connect")));
    if (up) {
        // The key must be exactly the last one act() saw the relay issue, and empty when none has
        // been issued since the link came up.
        expect(key == issuedKey_, QStringLiteral("the key shown is \"") + key + QStringLiteral("\", the relay issued \"")
                                      + issuedKey_ + u'"');
    } else {
        expect(key.isEmpty(), QStringLiteral("relay link down, but the key \"") + key + QStringLiteral("\" is shown"));
        // With the link down, the key must not be offered for sharing either.
        expect(w.infoLabel()->text() != shareText, QStringLiteral("relay link down, but the key is offered to share"));
    }
    // The OFF button must never be seen disabled; in remote control it must be there and usable,
    // and with the link down it must be hidden.
    expect(!offShown || offEnabled, QStringLiteral("a visible OFF button that is disabled"));
    if (linked)
        expect(offShown && offEnabled, QStringLiteral("remote control, but no working OFF button"));
    if (!up)
        expect(!offShown, QStringLiteral("relay link down, but the OFF button is shown"));
    return found;
}

} // namespace test
