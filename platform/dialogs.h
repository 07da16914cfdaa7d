#pragma once
// Modal message boxes. Production shows Qt's; a test installs dialogs of its own that record
// each box and answer it from a script.

#include <QString>

#include <functional>

class QObject;

namespace kelvo::platform {

// What a coded box shows: a caution icon with OK, or with Retry and Cancel.
enum class MsgBoxCode : int { CautionOk = 48, CautionRetryCancel = 53 };
// The button that closed a coded box.
enum class MsgBoxAnswer : int { Ok = 1, Cancel = 2, Retry = 4 };

class Dialogs {
public:
    virtual ~Dialogs();

    // The plain form: the text, OK and no icon.
    void msgBox(const QString &text);
    // The coded form; returns the button that closed it.
    MsgBoxAnswer msgBox(const QString &text, MsgBoxCode code, const QString &title);

protected:
    // What a box looks like and how it is answered; the public calls count the box as waiting
    // around them, whichever dialogs show it.
    virtual void show(const QString &text);
    virtual MsgBoxAnswer show(const QString &text, MsgBoxCode code, const QString &title);
};

// The dialogs in force: Qt's unless others are installed.
Dialogs &dialogs();
// Installs replacement dialogs (not owned), or restores Qt's with nullptr.
void setDialogs(Dialogs *replacement);

// A box waits for the user. Every box is modal: until it is answered the window's other
// controls, the OFF button among them, take no click.
[[nodiscard]] bool boxWaiting();
// Runs the action from the event loop once no box waits (soon, when none does now); dropped
// when the context is gone by then.
void whenNoBoxWaits(QObject *context, std::function<void()> action);

} // namespace kelvo::platform
