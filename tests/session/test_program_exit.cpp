// The program ends soon after its main window's Close, whatever a wait's
// work is stuck on: a wait's loop returns at once once the application
// quits, so it must not go round again, and the stuck work cannot be joined.
// Each run is a child process (the program ends there).

#include "session/dialogs/SysBusyWait.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QMainWindow>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

double monotonicSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Closes as the main window does: the application quits.
class Frame : public QMainWindow {
protected:
    void closeEvent(QCloseEvent* e) override
    {
        e->accept();
        QCoreApplication::quit();
    }
};

enum class Wait { ServerCall, FormShown, FormClosedMeanwhile, UserClosesTheFrame, UserClosesAFrameAModalFormBlocks };

// In the child: a wait whose work opens a named pipe no one ever writes (a
// party that never answers), the frame closed while it waits.
[[noreturn]] void closeWhileWaiting(Wait kind, const std::string& dir)
{
    const std::string fifo = dir + "/never";
    // A program that does not end fails the test instead of holding it.
    ::alarm(10);
    sg_AtExitWithWorkRunning([dir] { std::ofstream(dir + "/hook") << "ran"; });
    Frame frame;
    frame.show();
    QDialog form(&frame);
    auto* bar = sg_NewBusyBar(&form);
    (new QVBoxLayout(&form))->addWidget(bar);
    TBusyWait busy(bar);
    if (kind == Wait::UserClosesAFrameAModalFormBlocks) {
        // Its Close is refused, as it always is: the program goes on.
        form.setWindowModality(Qt::ApplicationModal);
        form.show();
        QTimer::singleShot(1500, &frame, [] { std::_Exit(3); });
    }
    QTimer::singleShot(0, &frame, [&] {
        if (kind == Wait::FormClosedMeanwhile)
            QTimer::singleShot(100, &form, [&] { form.hide(); });
        QTimer::singleShot(300, &frame, [&] {
            std::ofstream(dir + "/closed") << std::to_string(monotonicSeconds());
            if (kind == Wait::UserClosesTheFrame || kind == Wait::UserClosesAFrameAModalFormBlocks)
                // The window system's Close, queued as user input is, while input is held.
                QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(frame.windowHandle());
            else
                frame.close();
        });
        const auto stuck = [&fifo] {
            const int fd = ::open(fifo.c_str(), O_RDONLY);
            if (fd >= 0)
                ::close(fd);
        };
        if (kind == Wait::ServerCall || kind == Wait::UserClosesTheFrame || kind == Wait::UserClosesAFrameAModalFormBlocks) {
            sg_RunOffUiThread(stuck, QEventLoop::ExcludeUserInputEvents, 50);
        } else {
            form.show();
            busy.run([&](const std::atomic<bool>&) { stuck(); });
        }
        // Reached only if the wait came back with its work still stuck.
        std::_Exit(5);
    });
    QApplication::exec();
    std::_Exit(6);
}

TEST(ProgramExit, TheProgramEndsSoonAfterItsCloseWhateverAWaitsWorkIsStuckOn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this test again from its start: it finds the folder
    // of the parent in its environment.
    static testsupport::TempDir own;
    if (!qEnvironmentVariableIsSet("VTX_EXIT_TEST_DIR"))
        qputenv("VTX_EXIT_TEST_DIR", QByteArray::fromStdString(own.str()));
    const std::string base = qEnvironmentVariable("VTX_EXIT_TEST_DIR").toStdString();
    for (Wait kind : {Wait::ServerCall, Wait::FormShown, Wait::FormClosedMeanwhile, Wait::UserClosesTheFrame,
                      Wait::UserClosesAFrameAModalFormBlocks}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const std::string dir = base + "/" + std::to_string(static_cast<int>(kind));
        ::mkdir(dir.c_str(), 0700);
        ::mkfifo((dir + "/never").c_str(), 0600);
        if (kind == Wait::UserClosesAFrameAModalFormBlocks) {
            EXPECT_EXIT(closeWhileWaiting(kind, dir), ::testing::ExitedWithCode(3), "");
            continue;
        }
        EXPECT_EXIT(closeWhileWaiting(kind, dir), ::testing::ExitedWithCode(0), "");
        const double ended = monotonicSeconds();
        double closed = 0;
        std::ifstream(dir + "/closed") >> closed;
        ASSERT_GT(closed, 0);
        // The program gives the work half a second: 2 s is four times that.
        EXPECT_LT(ended - closed, 2.0);
        std::string hook;
        std::ifstream(dir + "/hook") >> hook;
        EXPECT_EQ(hook, "ran");
    }
}

} // namespace
