/*
 * Shows modal boxes through dialogs that can be replaced, and counts how many are open. Callers
 * can ask whether a box waits, or queue an action until none does. The public msgBox calls wrap
 * the virtual show in a scope guard that keeps the count. When the outermost box closes, the
 * deferred actions are posted to their contexts' event loops.
 */
#include "platform/dialogs.h"

#include "platform/installed.h"

#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>

#include <utility>

namespace kelvo::platform {

namespace {

// Boxes open now; a box's event loop may open another on top of it.
int openBoxes = 0;

// The context is held weakly, so an action whose object was destroyed while a box waited is
// dropped.
struct Deferred {
    QPointer<QObject> context;
    std::function<void()> action;
};
QList<Deferred> &deferredActions()
{
    static QList<Deferred> actions;
    return actions;
}

void post(const Deferred &deferred)
{
    if (deferred.context)
        QMetaObject::invokeMethod(deferred.context.get(), deferred.action, Qt::QueuedConnection);
}

[[nodiscard]] auto countedOpen()
{
    ++openBoxes;
    // Nested boxes only count down. Closing the last one empties the queue with std::exchange
    // before posting, so each deferred action is posted once.
    return qScopeGuard([] {
        if (--openBoxes > 0)
            return;
        for (const Deferred &deferred : std::exchange(deferredActions(), {}))
            post(deferred);
    });
}

} // namespace

Dialogs::~Dialogs() = default;

void Dialogs::msgBox(const QString &text)
{
    // The guard lives until show returns, so the box counts as waiting even when a test's show
    // answers without any real box.
    const auto open = countedOpen();
    show(text);
}

MsgBoxAnswer Dialogs::msgBox(const QString &text, MsgBoxCode code, const QString &title)
{
    const auto open = countedOpen();
    return show(text, code, title);
}

void Dialogs::show(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

MsgBoxAnswer Dialogs::show(const QString &text, MsgBoxCode code, const QString &title)
{
    const bool retryCancel = code == MsgBoxCode::CautionRetryCancel;
    QMessageBox box(QMessageBox::Warning, title, text,
                    retryCancel ? (QMessageBox::Retry | QMessageBox::Cancel) : QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    const int pressed = box.exec();
    if (pressed == QMessageBox::Cancel)
        return MsgBoxAnswer::Cancel;
    if (pressed == QMessageBox::Retry)
        return MsgBoxAnswer::Retry;
    return MsgBoxAnswer::Ok;
}

Dialogs &dialogs() { return Installed<Dialogs>::get(); }

void setDialogs(Dialogs *replacement) { Installed<Dialogs>::set(replacement); }

bool boxWaiting() { return openBoxes > 0; }

void whenNoBoxWaits(QObject *context, std::function<void()> action)
{
    Deferred deferred{context, std::move(action)};
    if (boxWaiting())
        deferredActions().append(std::move(deferred));
    else
        post(deferred);
}

} // namespace kelvo::platform
