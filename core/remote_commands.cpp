// Remote commands from the relay. Each first meets the rule of who may command the unit (a
// remote user linked, no box waiting for the local user, fresh enough), then the user's blocks
// and limits; it goes to the unit as it then stands, or is refused with the refusal to the
// relay. A command the unit reads as OFF always goes, as the bridge's own "K".

#include "window/kelvo_bridge.h"

#include "core/rules/command_filter.h"
#include "core/rules/protocol_words.h"
#include "core/rules/relay_framing.h"
#include "core/rules/remote_reach.h"
#include "core/rules/text_rules.h"
#include "platform/dialogs.h"
#include "platform/serial_port.h"
#include "platform/tls_socket.h"
#include "shell/log_window.h"

#include <QCheckBox>
#include <QLineEdit>

using kelvo::shown;
namespace protocol = kelvo::protocol;

namespace {

// Why the rule refused a command, as the log says it.
QString refusalText(kelvo::RemoteReach reach)
{
    switch (reach) {
    case kelvo::RemoteReach::noRemoteUser:
        return QStringLiteral("Remote command blocked, no remote user is linked: ");
    case kelvo::RemoteReach::boxWaiting:
        return QStringLiteral("Remote command blocked, a message waits for you: ");
    case kelvo::RemoteReach::lineBusy:
        return QStringLiteral("Remote command blocked, the line to the Q6 is still busy: ");
    case kelvo::RemoteReach::tooLate:
        return QStringLiteral("Remote command blocked, it arrived more than a second ago: ");
    case kelvo::RemoteReach::outputsOff:
    case kelvo::RemoteReach::judgedByFilter:
        break;
    }
    return {};
}

} // namespace

void KelvoBridge::handleRemoteCommands(const QByteArray &commandText)
{
    // Each line of the text is judged and sent on its own, so nothing the filter has not
    // seen reaches the unit behind a line end.
    for (const QByteArray &piece : kelvo::splitRemoteCommands(commandText))
        handleRemoteCommand(piece);
}

void KelvoBridge::handleRemoteCommand(const QByteArray &command)
{
    const qint64 now = wholeSecondsNow();
    lastWrite = now;
    lastRemote = now;
    const kelvo::RemoteReach reach = kelvo::remoteReach(
        command, {.remoteUserLinked = serverconnected && linked,
                  .boxWaiting = kelvo::platform::boxWaiting(),
                  .msSinceArrival = kelvoconnect()->LastReadWaitedMs(),
                  .bytesAheadOnLine = kelvoserial()->bytesWaiting()});
    if (reach == kelvo::RemoteReach::outputsOff) {
        // Whoever asks for OFF gets it, first, however the unit reads it written.
        sendStimCommand(protocol::outputsOff);
        return;
    }
    if (reach != kelvo::RemoteReach::judgedByFilter) {
        // Refused before the filter sees it: a command never written commands nothing.
        log(logwindow::statusTag, refusalText(reach) + shown(kelvo::trimmed(command)));
        sendToRelay(protocol::commandBlocked, RelayLog::beforeWrite);
        return;
    }
    if (kelvoserial()->isClosedAfterError()) {
        // The unit cannot get it: the remote is told as for a refused command.
        logNotSentToUnit(command);
        sendToRelay(protocol::commandBlocked, RelayLog::beforeWrite);
        return;
    }
    // The page's controls, not the store: a change acts at once, saved or not.
    const kelvo::FilterSettings settings{
        .blockPower = blockPower()->isChecked(),
        .blockProgram = blockProgram()->isChecked(),
        .limitA = limitA()->isChecked(),
        .maxA = maxA()->text().toUtf8(),
        .limitB = limitB()->isChecked(),
        .maxB = maxB()->text().toUtf8(),
    };
    const kelvo::FilterOutcome outcome = kelvo::filterRemoteCommand(command, settings, levelA, levelB, filterMemory);
    if (outcome.allowed) {
        // A command written to a closed port never reaches the unit, so it commands nothing.
        if (kelvoserial()->isOpen())
            filterMemory = outcome.memory;
        sendStimCommand(outcome.command);
        return;
    }
    log(logwindow::statusTag,
        QStringLiteral("Remote command blocked by preferences: ") + shown(kelvo::trimmed(outcome.command)));
    // The answer to the relay is logged ahead of the unit's "S" and sent after it.
    log(logwindow::serverOutTag, shown(protocol::commandBlocked));
    sendStimCommand(protocol::statusRequest);
    sendToRelay(protocol::commandBlocked, RelayLog::none);
}

void KelvoBridge::handleOffsBesideServerMessage(const QByteArray &raw)
{
    // The framing drops them, but an OFF is never dropped: it goes ahead of the message's own
    // effects, as it came ahead of them or close behind.
    for (const QByteArray &line : kelvo::linesBesideServerMessage(raw))
        if (kelvo::readsAsOff(line))
            handleRemoteCommand(line);
}
