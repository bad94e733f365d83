// The program version check against vcVersions on a real Common database.

#include "platform/db/Connection.h"
#include "platform/db/LayerSettings.h"
#include "session/data/DataCMN.h"
#include "session/SysFuncGlobal.h"
#include "session/dialogs/TfrmCMN010.h"
#include "tests/support/Corpus.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/TempDir.h"

#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using testsupport::DialogRecorder;

class VersionCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        db::LayerSettings::instance().embeddedClock = "2026-12-17 10:00:00";
        Session = TSession{};
        Session.Env.Suite = "VELTRIX";
        Session.Env.ExeName = "vtxKWP";
        Session.Env.PCName = "TILL-07";
        Session.Env.ProgramTitle = "Remote Trade Desk";
        Session.Env.AppDir = QString::fromStdString(dir.str()) + "/";
        cData = new TcData;
        Session.CommonDB = {"SQLOLEDB.1", "embedded:" + QString::fromStdString(dir.str()), "Common", "sa", "x"};
        {
            // The Common database exists before the program connects to it.
            db::Connection made;
            ASSERT_TRUE(made.open(testsupport::embeddedConnString(dir.str(), "Common")));
        }
        ASSERT_TRUE(cData->ConnectDB_Common());
        ASSERT_TRUE(cData->VeltrixCommon.execBatch(testsupport::readFile(std::filesystem::path(VTX_SUITE_DIR) / "schema" / "common.sql")));
    }
    void TearDown() override
    {
        delete cData;
        cData = nullptr;
        db::LayerSettings::instance().embeddedClock.clear();
    }

    void registered(const std::string& version)
    {
        ASSERT_TRUE(cData->VeltrixCommon.execBatch(
            "INSERT INTO vcVersions (Suite, PgmName, Description, Version, LastUpd, LastPCName) VALUES "
            "('VELTRIX', 'vtxKWP', 'Remote Trade Desk', '" + version + "', '2026/01/01', 'OTHER') ;"));
    }
    std::string row()
    {
        auto r = cData->VeltrixCommon.query("SELECT Version, LastUpd, LastPCName, Description FROM vcVersions WHERE PgmName = 'vtxKWP'");
        if (!r || r->empty())
            return "none";
        std::string s;
        for (std::size_t c = 0; c < r->columns.size(); ++c)
            s += (c ? "|" : "") + r->rows[0][c].toString();
        return s + (r->recordCount() > 1 ? " (more rows)" : "");
    }

    testsupport::TempDir dir;
};

TEST_F(VersionCheck, Cases)
{
    struct Case {
        const char* what;
        const char* exe;
        const char* stored; // nullptr: no row
        int dialogs;
        const char* after;
    };
    const Case cases[] = {
        {"newer program registers itself", "2.05.13", "2.05.12", 1, "2.05.13|2026/12/17|TILL-07|Remote Trade Desk"},
        {"older program changes nothing", "2.05.12", "2.05.13", 1, "2.05.13|2026/01/01|OTHER|Remote Trade Desk"},
        {"letter case does not count", "1.00.00A", "1.00.00a", 0, "1.00.00a|2026/01/01|OTHER|Remote Trade Desk"},
        {"a version that is not digits is never newer", "2.x.1", "2.05.12", 1, "2.05.12|2026/01/01|OTHER|Remote Trade Desk"},
        {"an unreadable stored version is not overwritten", "2.05.13", "2.O5.12", 1, "2.O5.12|2026/01/01|OTHER|Remote Trade Desk"},
        {"a missing program is registered without a dialog", "1.00.00", nullptr, 0, "1.00.00|2026/12/17|TILL-07|Remote Trade Desk"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(cData->VeltrixCommon.execBatch("DELETE FROM vcVersions ;"));
        if (c.stored)
            registered(c.stored);
        Session.Env.EXEVersion = c.exe;
        Session.Env.SystemVersion.clear();
        DialogRecorder rec;
        rec.defaultReply = "CLOSE"; // Enter on the button
        EXPECT_TRUE(sg_CheckEXEVersion()) << c.what;
        EXPECT_EQ(rec.count("CMN010"), c.dialogs) << c.what;
        EXPECT_EQ(row(), c.after) << c.what;
        if (c.dialogs) {
            EXPECT_EQ(rec.shown[0].fields.value("xEXEVersion").toString(), QString(c.exe));
            EXPECT_EQ(rec.shown[0].fields.value("xSystemVersion").toString(), QString(c.stored));
        }
    }
}

TEST_F(VersionCheck, UnreadableTableStops)
{
    ASSERT_TRUE(cData->VeltrixCommon.execBatch("DROP TABLE vcVersions ;"));
    DialogRecorder rec;
    EXPECT_FALSE(sg_CheckEXEVersion());
    EXPECT_EQ(rec.errorNumbers(), QStringList{"900004"});
}

TEST_F(VersionCheck, RealDialogKeys)
{
    registered("2.05.12");
    Session.Env.EXEVersion = "2.05.13";
    Session.Env.SystemVersion = "2.05.12";
    {
        // Ctrl+F12 closes with "OK" and leaves the table alone.
        TfrmCMN010 dlg;
        dlg.xEXEVersion = Session.Env.EXEVersion;
        dlg.xSystemVersion = Session.Env.SystemVersion;
        QTimer::singleShot(0, &dlg, [&] { QTest::keyClick(&dlg, Qt::Key_F12, Qt::ControlModifier); });
        sg_ShowModal(dlg);
        EXPECT_EQ(dlg.xReturn, "OK");
        EXPECT_EQ(dlg.lblPgmName->text(), "vtxKWP"); // the name the update writes under
        EXPECT_EQ(row(), "2.05.12|2026/01/01|OTHER|Remote Trade Desk");
    }
    {
        // Esc acts like the button: the newer version is registered.
        TfrmCMN010 dlg;
        dlg.xEXEVersion = Session.Env.EXEVersion;
        dlg.xSystemVersion = Session.Env.SystemVersion;
        QTimer::singleShot(0, &dlg, [&] { QTest::keyClick(&dlg, Qt::Key_Escape); });
        sg_ShowModal(dlg);
        EXPECT_EQ(dlg.xReturn, "OK");
        EXPECT_EQ(row(), "2.05.13|2026/12/17|TILL-07|Remote Trade Desk");
    }
}

} // namespace
