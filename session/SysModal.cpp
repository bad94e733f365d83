#include "session/SysModal.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QWindow>

#include <qpa/qwindowsysteminterface_p.h>
#include <private/qguiapplication_p.h>

namespace {
ModalRunner& runner()
{
    static ModalRunner r;
    return r;
}
} // namespace

void sg_SetModalRunner(ModalRunner r)
{
    runner() = std::move(r);
}

int sg_ShowModal(TModalForm& form)
{
    if (runner())
        return runner()(form);
    return form.exec();
}

namespace {
// A key is addressed to the window that had the focus when it was typed. A
// key typed right after one that opens a modal form is addressed to the
// window below it, which the form blocks (Qt drops such keys), or to a form
// that has gone meanwhile: it goes to the window that takes the keys now.
class KeyRoute : public QWindowSystemEventHandler {
public:
    bool sendEvent(QWindowSystemInterfacePrivate::WindowSystemEvent* e) override
    {
        if (e->type == QWindowSystemInterfacePrivate::Key && !e->nullWindow())
            retarget(static_cast<QWindowSystemInterfacePrivate::KeyEvent*>(e)->window);
        return QWindowSystemEventHandler::sendEvent(e);
    }

private:
    static void retarget(QPointer<QWindow>& window)
    {
        QWindow* w = window;
        if (!w || !w->isVisible()) {
            QWindow* focus = QGuiApplication::focusWindow();
            if (!focus || !focus->isVisible())
                return;
            w = focus;
        }
        QWindow* blocking = nullptr;
        if (auto* app = QGuiApplicationPrivate::instance(); app && app->isWindowBlocked(w, &blocking) && blocking)
            w = blocking;
        window = w;
    }
};
} // namespace

void sg_RouteTypedKeysToTheWindowThatTakesThem()
{
    static KeyRoute* route = nullptr;
    if (route)
        return;
    route = new KeyRoute;
    QWindowSystemInterfacePrivate::installWindowSystemEventHandler(route);
}

void sg_ProcessMessages()
{
    // Paints and timers only: a key or click dispatched here would run
    // inside the code that called this (a window half built, say) and could
    // close that very window. Input waits in its queue for the main loop or
    // a modal dialog, in the order it was typed.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
