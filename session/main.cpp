// The program block: the application, the main window and the data modules;
// all work starts when the main window is first shown.

#include "session/data/DataCMN.h"
#include "session/data/DataSYS.h"
#include "session/data/DataTIL.h"
#include "session/data/DataVTX.h"
#include "session/SysComms.h"
#include "session/SysHostInfo.h"
#include "session/TfrmMAIN000.h"
#include "session/dialogs/SysBusyWait.h"
#include "session/SysModal.h"
#include "session/dialogs/SysFormKit.h"
#include "suite/procedures/SuiteProcedures.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char** argv)
{
    // Before anything holds a password.
    sg_DisableCoreDumps();
    sg_KeepFilesPrivate();
    QApplication app(argc, argv);
    // The suite's stored procedures, for databases on the embedded engine.
    suite::registerProcedures();
    // The window paints while a SQL Server is waited on.
    sg_RunServerCallsOffUiThread();
    // A key typed ahead reaches the modal form opened meanwhile.
    sg_RouteTypedKeysToTheWindowThatTakesThem();
    sg_EnterPressesToolButtons();
    // The application's title. Not its display name: Qt would add that to
    // every window's title, and the frame's title is its own.
    QApplication::setApplicationName(QStringLiteral("VELTRIX : Remote Trade Desk"));

    auto* frmMAIN000 = new TfrmMAIN000;
    frmMAIN000->setAttribute(Qt::WA_DeleteOnClose);
    cData = new TcData(&app);
    gData = new TgData(&app);
    sData = new TsData(&app);
    tData = new TtData(&app);

    // Without a window manager "maximised" means nothing: take the screen.
    frmMAIN000->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    frmMAIN000->showMaximized();
    // A birthday run still out ends (bounded) while the databases are open.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { sli_EndBirthdaySMSs(); });
    sg_AtExitWithWorkRunning([] { sli_EndBirthdaySMSs(); });
    return app.exec();
}
