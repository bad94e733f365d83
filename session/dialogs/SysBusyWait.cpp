#include "session/dialogs/SysBusyWait.h"

#include "platform/db/LayerSettings.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QProgressBar>
#include <QThread>

#include <condition_variable>
#include <mutex>
#include <thread>

void sg_RunOffUiThread(const std::function<void()>& work, QEventLoop::ProcessEventsFlags flags, int quietMs)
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
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            // A failure of the work must not end the program; the caller sees its result unset.
        }
        {
            std::lock_guard<std::mutex> lock(m);
            done = true;
        }
        cv.notify_all();
        // Queued: the loop may not have started yet, and then quits as it starts.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    bool quick = false;
    if (quietMs > 0) {
        // Most printer calls take microseconds: no cursor change for them.
        std::unique_lock<std::mutex> lock(m);
        quick = cv.wait_for(lock, std::chrono::milliseconds(quietMs), [&] { return done; });
    }
    if (!quick) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(m);
                if (done)
                    break;
            }
            loop.exec(flags);
        }
        QGuiApplication::restoreOverrideCursor();
    }
    worker.join();
}

bool TBusyWait::run(const std::function<void(const std::atomic<bool>& cancel)>& work)
{
    if (busy_)
        return false;
    busy_ = true;
    cancel_ = false;
    if (bar_)
        bar_->show();
    sg_RunOffUiThread([&] { work(cancel_); });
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
