/*
 * Records each message box and tooltip with a number from the shared event counter, so tests can
 * check their order. Coded boxes take their answer from the queued script, or a default. The onBox
 * callback runs before show returns. Timers reach the real driver only while realTimers is set.
 */
#include "support/scripted_services.h"

using namespace kelvo;

// The certificate directory is fixed at build time. For example, "ca.pem" becomes that directory
// followed by "/ca.pem".
QString testCertPath(const QString &fileName)
{
    return QStringLiteral(KELVO_TEST_CERT_DIR "/") + fileName;
}

ScriptedServices::ScriptedServices()
{
    platform::setClock(this);
    platform::setDialogs(this);
    platform::setDesktop(this);
    platform::setPortList(this);
    platform::setTimerDriver(this);
}

ScriptedServices::~ScriptedServices()
{
    platform::setClock(nullptr);
    platform::setDialogs(nullptr);
    platform::setDesktop(nullptr);
    platform::setPortList(nullptr);
    platform::setTimerDriver(nullptr);
}

void ScriptedServices::show(const QString &text)
{
    boxes.push_back({BoxKind::plain, text, std::nullopt, QString(), platform::MsgBoxAnswer::Ok, nextOrdinal()});
    const ShownBox shown = boxes.back();
    if (onBox)
        onBox(shown);
}

platform::MsgBoxAnswer ScriptedServices::show(const QString &text, platform::MsgBoxCode code, const QString &title)
{
    // The default follows the box's code: CautionRetryCancel gives Retry, any other code Ok. A
    // queued answer replaces it.
    platform::MsgBoxAnswer answer = code == platform::MsgBoxCode::CautionRetryCancel ? platform::MsgBoxAnswer::Retry
                                                                                      : platform::MsgBoxAnswer::Ok;
    if (!answers_.isEmpty())
        answer = answers_.dequeue();
    boxes.push_back({BoxKind::coded, text, code, title, answer, nextOrdinal()});
    // A copy: the callback may run code that shows further boxes.
    const ShownBox shown = boxes.back();
    if (onBox)
        onBox(shown);
    return answer;
}

void ScriptedServices::showTooltip(const QPoint &screenPosition, const QString &text)
{
    tooltips.push_back({screenPosition, text, nextOrdinal()});
}

void ScriptedServices::start(QTimer &timer, int periodMs, bool single)
{
    // While realTimers is off, the timer is never started.
    if (realTimers)
        platform::TimerDriver::start(timer, periodMs, single);
}
