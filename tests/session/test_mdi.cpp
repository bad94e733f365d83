// Module windows in the main window's MDI area and the hidden window list.

#include "platform/db/Connection.h"
#include "session/data/DataCMN.h"
#include "session/data/DataSYS.h"
#include "session/data/DataTIL.h"
#include "session/data/DataVTX.h"
#include "session/SysFuncGlobal.h"
#include "session/SysHostInfo.h"
#include "session/SysKWPMDI.h"
#include "session/TfrmMAIN000.h"
#include "tests/support/Corpus.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QMdiSubWindow>
#include <gtest/gtest.h>

namespace {

using testsupport::DialogRecorder;

class ModuleWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        Session = TSession{};
        Session.Env.Suite = "VELTRIX";
        Session.Env.ExeName = "vtxKWP";
        Session.Env.EXEVersion = GetEXEVersion();
        Session.WindowList = {TWindowListRow{}};
        cData = new TcData;
        gData = new TgData;
        sData = new TsData;
        tData = new TtData;
        Session.CommonDB = {"SQLOLEDB.1", "embedded:" + QString::fromStdString(dir.str()), "Common", "sa", "x"};
        {
            // The Common database exists before the program connects to it.
            db::Connection made;
            ASSERT_TRUE(made.open(testsupport::embeddedConnString(dir.str(), "Common")));
        }
        ASSERT_TRUE(cData->ConnectDB_Common());
        ASSERT_TRUE(cData->VeltrixCommon.execBatch(
            testsupport::readFile(std::filesystem::path(VTX_SUITE_DIR) / "schema" / "common.sql") +
            "\r\nINSERT INTO vcVersions (Suite, PgmName, Description, Version) VALUES ('VELTRIX', 'vtxKWP', 'Remote Trade Desk', '" +
            Session.Env.EXEVersion.toStdString() + "') ;"));
        main = new TfrmMAIN000;
        main->resize(1200, 800);
    }
    void TearDown() override
    {
        delete main;
        delete cData;
        delete gData;
        delete sData;
        delete tData;
        cData = nullptr;
        gData = nullptr;
        sData = nullptr;
        tData = nullptr;
    }

    int windows() const { return main->mdiArea->subWindowList().size(); }
    QStringList listed() const
    {
        QStringList out;
        for (const auto& r : Session.WindowList)
            out << r.FormTitle + "|" + r.FormName + "|" + (r.No ? QString::number(r.No) : QString());
        return out;
    }

    testsupport::TempDir dir;
    TfrmMAIN000* main = nullptr;
};

TEST_F(ModuleWindows, OneWindowPerScreenBroughtForwardOnASecondPress)
{
    DialogRecorder rec;
    main->OpenModuleForm("KWP100", "Place an Order");
    main->OpenModuleForm("KWP300", "Browse Stock Item");
    ASSERT_EQ(windows(), 2);
    main->mdiArea->subWindowList().first()->move(300, 200);
    main->OpenModuleForm("KWP100", "Place an Order");
    EXPECT_EQ(windows(), 2);
    auto* active = main->mdiArea->activeSubWindow();
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->widget()->objectName(), "frmKWP100");
    EXPECT_EQ(active->y(), 10);
    EXPECT_EQ(listed(), (QStringList{"Place an Order|KWP100|1", "Browse Stock Item|KWP300|2"}));
    EXPECT_TRUE(rec.shown.empty());
    // Codes without a screen open nothing.
    main->OpenModuleForm("KWP999", "Nothing");
    EXPECT_EQ(windows(), 2);
}

TEST_F(ModuleWindows, ChildWindowsGetConsecutiveNumbersAndLeaveTheListWhenClosed)
{
    auto detail = [] { return new TMdiChildForm("KWP200A", "Document"); };
    main->OpenModuleForm("KWP200", "View My Documents");
    EXPECT_FALSE(smdi_ShowChildForm(detail, true, ""));
    EXPECT_FALSE(smdi_ShowChildForm(detail, true, ""));
    ASSERT_EQ(windows(), 3);
    EXPECT_EQ(listed(), (QStringList{"View My Documents|KWP200|1", "|frmKWP200A|2", "|frmKWP200A|3"}));

    // Closing the first detail view removes only its row.
    auto subs = main->mdiArea->subWindowList();
    subs[1]->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(listed(), (QStringList{"View My Documents|KWP200|1", "|frmKWP200A|3"}));
    // Esc closes a window too; the last one leaves one empty row.
    for (QMdiSubWindow* s : main->mdiArea->subWindowList())
        s->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(windows(), 0);
    EXPECT_EQ(listed(), QStringList{"||"});
    // The instance counter is never reset.
    main->OpenModuleForm("KWP400", "View my Account");
    EXPECT_EQ(listed(), QStringList{"View my Account|KWP400|4"});
}

TEST_F(ModuleWindows, FailingVersionReadOpensNothing)
{
    ASSERT_TRUE(cData->VeltrixCommon.execBatch("DROP TABLE vcVersions ;"));
    DialogRecorder rec;
    main->OpenModuleForm("KWP100", "Place an Order");
    EXPECT_EQ(windows(), 0);
    EXPECT_EQ(rec.errorNumbers(), QStringList{"900004"});
    EXPECT_EQ(listed(), QStringList{"||"});
}

} // namespace
