// The boxes a relay message brings (a notice, the remote user gone, the relay's error): shown
// once the relay handler has returned and no other box waits, one at a time, so that the relay's
// next reads are handled as they come, with the rule that no remote command passes while a box
// waits.

#include "window/kelvo_bridge.h"

#include "platform/dialogs.h"

#include <QScopedValueRollback>

using namespace kelvo;

void KelvoBridge::showBoxLater(const PendingBox &box)
{
    pendingBoxes_.append(box);
    if (pendingBoxes_.size() == 1 && !showingPendingBoxes_)
        platform::whenNoBoxWaits(this, [this] { showPendingBoxes(); });
}

void KelvoBridge::showPendingBoxes()
{
    if (showingPendingBoxes_ || pendingBoxes_.isEmpty())
        return;
    // A box that comes while another waits is shown after it, not on top of it.
    if (platform::boxWaiting()) {
        platform::whenNoBoxWaits(this, [this] { showPendingBoxes(); });
        return;
    }
    const QScopedValueRollback<bool> showing(showingPendingBoxes_, true);
    while (!pendingBoxes_.isEmpty()) {
        const PendingBox box = pendingBoxes_.takeFirst();
        if (box.caution)
            platform::dialogs().msgBox(box.text, platform::MsgBoxCode::CautionOk, QString());
        else
            platform::dialogs().msgBox(box.text);
    }
}
