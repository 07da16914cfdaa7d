#include "platform/dialogs.h"

#include "platform/installed.h"

#include <QMessageBox>
#include <QScopeGuard>

namespace kelvo::platform {

namespace {

// Boxes open now; a box's event loop may open another on top of it.
int openBoxes = 0;

[[nodiscard]] auto countedOpen()
{
    ++openBoxes;
    return qScopeGuard([] { --openBoxes; });
}

} // namespace

Dialogs::~Dialogs() = default;

void Dialogs::msgBox(const QString &text)
{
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

} // namespace kelvo::platform
