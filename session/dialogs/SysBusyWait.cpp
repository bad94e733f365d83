#include "session/dialogs/SysBusyWait.h"

#include "platform/db/LayerSettings.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QProgressBar>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <private/qguiapplication_p.h>
#include <qpa/qwindowsysteminterface_p.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// How long work still running when the application quits may take to end.
constexpr int kQuitGraceMs = 500;

std::vector<std::function<void()>>& exitHooks()
{
    static std::vector<std::function<void()>> hooks;
    return hooks;
}

// Ends the wait's loop when the window that takes input during the wait
// goes (closed, hidden): from then on input waits in its queue.
class OwnerWatch : public QObject {
public:
    OwnerWatch(QWidget* owner, QEventLoop* loop) : owner_(owner), loop_(loop)
    {
        if (owner)
            owner->installEventFilter(this);
    }
    ~OwnerWatch() override
    {
        if (owner_)
            owner_->removeEventFilter(this);
    }
    // Input goes on being dispatched only to a window still shown.
    bool takesInput() const { return owner_ && owner_->isVisible(); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == owner_ && (e->type() == QEvent::Hide || e->type() == QEvent::Close))
            QMetaObject::invokeMethod(loop_, &QEventLoop::quit, Qt::QueuedConnection);
        return false;
    }

private:
    QPointer<QWidget> owner_;
    QEventLoop* loop_;
};

// The application is ending while work still waits on an outside party:
// the work holds the caller's frame, so the caller cannot be returned to and
// the thread cannot be joined. The process ends here, after the hooks.
[[noreturn]] void endWithWorkStillRunning()
{
    for (const auto& hook : exitHooks()) {
        try {
            hook();
        } catch (...) {
        }
    }
    std::fflush(nullptr);
    std::_Exit(0);
}

// A Close of a main window (one with no window it belongs to, and not
// blocked by a modal form) waits in the window system's queue.
bool programCloseQueued()
{
    auto* e = static_cast<QWindowSystemInterfacePrivate::CloseEvent*>(
        QWindowSystemInterfacePrivate::peekWindowSystemEvent(QWindowSystemInterfacePrivate::Close));
    // A window a modal form blocks cannot be closed: its Close is refused.
    auto* gui = QGuiApplicationPrivate::instance();
    return e && e->window && e->window->isVisible() && !e->window->transientParent() &&
           !(gui && gui->isWindowBlocked(e->window));
}

void runOffUiThread(const std::function<void()>& work, QEventLoop::ProcessEventsFlags flags, int quietMs, QWidget* owner)
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) {
        try {
            work();
        } catch (...) {
        }
        return;
    }
    QEventLoop loop;
    struct State {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    QEventLoop* loopRef = &loop;
    std::thread worker([&work, state, loopRef] {
        try {
            work();
        } catch (...) {
            // A failure of the work must not end the program; the caller sees its result unset.
        }
        {
            std::lock_guard<std::mutex> lock(state->m);
            state->done = true;
        }
        state->cv.notify_all();
        // Queued: the loop may not have started yet, and then quits as it starts.
        QMetaObject::invokeMethod(loopRef, &QEventLoop::quit, Qt::QueuedConnection);
    });
    const auto finished = [&] {
        std::lock_guard<std::mutex> lock(state->m);
        return state->done;
    };
    bool quick = false;
    if (quietMs > 0) {
        // Most printer calls take microseconds: no cursor change for them.
        std::unique_lock<std::mutex> lock(state->m);
        quick = state->cv.wait_for(lock, std::chrono::milliseconds(quietMs), [&] { return state->done; });
    }
    if (!quick) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
        OwnerWatch watch(flags.testFlag(QEventLoop::ExcludeUserInputEvents) ? nullptr : owner, &loop);
        // Closing the program is the one input not held back: a Close of the
        // main window waiting in the queue gives the work a moment to end
        // (then the Close is handled in its turn), else ends the program.
        QTimer closeWatch;
        closeWatch.setInterval(100);
        QObject::connect(&closeWatch, &QTimer::timeout, [&] {
            if (watch.takesInput() || !programCloseQueued())
                return;
            std::unique_lock<std::mutex> lock(state->m);
            if (state->cv.wait_for(lock, std::chrono::milliseconds(kQuitGraceMs), [&] { return state->done; })) {
                loop.quit();
                return;
            }
            worker.detach();
            endWithWorkStillRunning();
        });
        closeWatch.start();
        while (!finished()) {
            // Input is dispatched only to the form that waits, while it is
            // shown (modal, so no other window takes any): a key or click
            // reaching another window here could close a window whose code
            // is below this wait on the stack.
            const QEventLoop::ProcessEventsFlags now = watch.takesInput() ? flags : flags | QEventLoop::ExcludeUserInputEvents;
            if (loop.exec(now) == -1) {
                // The application quits: no loop runs any more. The work
                // gets a moment to end, then the program ends without it.
                std::unique_lock<std::mutex> lock(state->m);
                if (!state->cv.wait_for(lock, std::chrono::milliseconds(kQuitGraceMs), [&] { return state->done; })) {
                    worker.detach();
                    endWithWorkStillRunning();
                }
            }
        }
        QGuiApplication::restoreOverrideCursor();
    }
    worker.join();
}

} // namespace

void sg_RunOffUiThread(const std::function<void()>& work, QEventLoop::ProcessEventsFlags flags, int quietMs)
{
    runOffUiThread(work, flags, quietMs, nullptr);
}

void sg_AtExitWithWorkRunning(std::function<void()> hook)
{
    exitHooks().push_back(std::move(hook));
}

bool TBusyWait::run(const std::function<void(const std::atomic<bool>& cancel)>& work)
{
    if (busy_)
        return false;
    busy_ = true;
    cancel_ = false;
    if (bar_)
        bar_->show();
    // The form that waits takes input meanwhile (its Cancel, Esc).
    QWidget* owner = bar_ ? bar_->window() : QApplication::activeModalWidget();
    if (!owner)
        owner = QApplication::activeWindow();
    runOffUiThread([&] { work(cancel_); }, QEventLoop::AllEvents, 0, owner);
    if (bar_)
        bar_->hide();
    busy_ = false;
    return !cancel_;
}

void sg_RunServerCallsOffUiThread()
{
    db::LayerSettings::instance().serverCallRunner = [](const std::function<void()>& call) {
        sg_RunOffUiThread(call, QEventLoop::ExcludeUserInputEvents, 50);
    };
}

QProgressBar* sg_NewBusyBar(QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumWidth(160);
    bar->hide();
    return bar;
}
