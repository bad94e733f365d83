#pragma once
// A form's wait on an outside party (a mail server, a gateway): the work
// runs on a thread of its own while the form keeps painting and answering,
// behind a moving bar and the busy cursor; the form's Cancel asks the work
// to stop. A modal form stays modal meanwhile, so only its own controls
// take input. The work touches no widget and no session state.

#include <QEventLoop>

#include <atomic>
#include <functional>

class QProgressBar;
class QWidget;

class TBusyWait {
public:
    // The form's bar; it is shown only while work runs.
    explicit TBusyWait(QProgressBar* bar = nullptr) : bar_(bar) {}
    void setBar(QProgressBar* bar) { bar_ = bar; }
    TBusyWait(const TBusyWait&) = delete;
    TBusyWait& operator=(const TBusyWait&) = delete;

    // Runs work off the user-interface thread and returns once it has ended;
    // window messages are handled meanwhile. False when the user cancelled
    // or work was already running (then nothing is run).
    bool run(const std::function<void(const std::atomic<bool>& cancel)>& work);
    bool busy() const { return busy_; }
    // Asks the running work to stop.
    void cancel() { cancel_ = true; }
    // True when the last run was asked to stop.
    bool cancelled() const { return cancel_; }

private:
    QProgressBar* bar_;
    std::atomic<bool> cancel_{false};
    bool busy_ = false;
};

// Runs work on a thread of its own and returns once it has ended. On the
// user-interface thread the window keeps handling messages (as flags allow;
// user input only for the form of a TBusyWait while it is shown)
// meanwhile, behind the busy cursor once the work has taken quietMs; a
// failure thrown by the work ends neither it nor the program. Elsewhere the
// work runs in place.
void sg_RunOffUiThread(const std::function<void()>& work,
                       QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents, int quietMs = 0);

// Work still running half a second after the application has quit would
// hold the program open (the caller's frame cannot be left while the work
// uses it): the program then ends at once, after running these hooks (in
// the order added). Every other way out runs QCoreApplication::aboutToQuit.
void sg_AtExitWithWorkRunning(std::function<void()> hook);

// Has the database layer run every call that waits on a SQL Server off the
// window's thread (input held back, busy cursor), so the window keeps painting.
void sg_RunServerCallsOffUiThread();

// A moving bar of no fixed end, hidden until a wait starts.
QProgressBar* sg_NewBusyBar(QWidget* parent);
