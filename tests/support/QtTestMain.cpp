// GoogleTest entry for tests that need a QApplication (widgets run on the
// offscreen platform: no display needed).

#include "session/dialogs/SysBusyWait.h"
#include "session/SysModal.h"
#include "session/dialogs/SysFormKit.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // As the program does.
    sg_RunServerCallsOffUiThread();
    sg_RouteTypedKeysToTheWindowThatTakesThem();
    sg_EnterPressesToolButtons();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
