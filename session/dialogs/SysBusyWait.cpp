#include "session/dialogs/SysBusyWait.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QProgressBar>

#include <thread>

bool TBusyWait::run(const std::function<void(const std::atomic<bool>& cancel)>& work)
{
    if (busy_)
        return false;
    busy_ = true;
    cancel_ = false;
    if (bar_)
        bar_->show();
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);

    QEventLoop loop;
    std::thread worker([&] {
        try {
            work(cancel_);
        } catch (...) {
            // A failure of the work must not end the program; the caller sees its result unset.
        }
        // Queued: the loop may not have started yet, and then quits as it starts.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();

    QGuiApplication::restoreOverrideCursor();
    if (bar_)
        bar_->hide();
    busy_ = false;
    return !cancel_;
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
