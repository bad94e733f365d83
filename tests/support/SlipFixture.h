#pragma once
// A signed-in session with what receipt slips read: company and branch
// headings, escape strings, parameters, tills, sales reps, transaction
// types, stock items of the stock-sharing branch "002" (the session branch
// is "001"), a memory printer and a pinned clock. loadDocument() reads a
// stored document into gData's vQuery1..vQuery3 the way the dispatcher does.

#include "output/SysSlipCalls.h"
#include "output/SysSlipEngine.h"
#include "session/DataCMN.h"
#include "session/DataVTX.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/MemoryPrinter.h"
#include "tests/support/SuiteSession.h"

namespace testsupport {

class SlipSession : public SuiteSession {
protected:
    void SetUp() override
    {
        SuiteSession::SetUp();
        TSessionCompany& co = Session.Company;
        co.COName = "Veltrix Traders (Pty) Ltd";
        co.CORegNo = "2001/012345/07";
        co.COVatNo = "4012345678";
        co.CCYSymbol = "R";
        co.CurrencyCode = "ZAR";
        TSessionBranch& br = Session.Branch;
        br.BRName = "Springs Main Branch";
        br.ShortName = "SPRINGS";
        br.BRBusAddress1 = "1 Main Road";
        br.BRBusAddress2 = "Parkview";
        br.BRBusAddress3 = "";
        br.BRBusAddress4 = "Springs 1559";
        br.BRTel = "011 555 0101";
        br.BRFax = "";
        br.BREmail = "main@example.test";
        br.SHSTK = "002";
        br.SHDEB = "003";
        Session.User.DefAccount = "CASH01";
        Session.User.DefaultPrinter = "SLIP-PRN";
        Session.EscBoldReverseOn = QByteArray("\x1D\x42\x01\x1B\x45\x01", 6);
        Session.EscBoldOn = QByteArray("\x1B\x45\x01", 3);
        Session.EscBoldReverseOff = QByteArray("\x1D\x42\x00\x1B\x45\x00", 6);
        Session.PrtRePrint = 0;
        Session.PrtMsgText.clear();
        slp_SetClock({[] { return QStringLiteral("2026/12/17"); }, [] { return QStringLiteral("10:15:00"); }});
        sslip_ClearCalls();

        common("INSERT INTO vcSysTxTp (Suite, ModCode, TxTp, TxTpDesc) VALUES "
               "('VELTRIX', 'POS', 'POSCSH', 'Cash Sale'), ('VELTRIX', 'POS', 'POSASL', 'Account Sale'), "
               "('VELTRIX', 'POS', 'POSCSR', 'Cash Return'), ('VELTRIX', 'POS', 'POSART', 'Account Return') ;");
        company("INSERT INTO POSTillMaster (CO, Branch, TillNo, Name) VALUES ('01', '001', '004', 'Thandi Cashier'), "
                "('01', '002', '004', 'Wrong Branch Cashier') ;\r\n"
                "INSERT INTO SYSSalesReps (CO, Branch, RepCode, RepName) VALUES ('01', '001', 'REP07', 'Rita Seven') ;");
    }

    void TearDown() override
    {
        slp_SetClock({});
        SuiteSession::TearDown();
    }

    void param(const char* level, int no, const QString& value)
    {
        Session.Params.ParamTable.append(TParamRow{QString::fromLatin1(level), no, QString(), value});
    }

    // Header, lines (in RecID order, with the stock columns the dispatcher
    // joins) and payments of a DOC document of branch "001".
    void loadDocument(const QString& txTp, const QString& docNo)
    {
        const QString key = " WHERE T0.CO = '01' AND T0.Branch = '001' AND T0.TxTp = '" + txTp + "' AND T0.DocNo = '" + docNo + "'";
        TQuery& h = gData->vQuery1;
        h.Close();
        h.SQL = {"SELECT T0.* FROM DOCHeader T0" + key};
        ASSERT_TRUE(h.Open()) << h.ErrorText().toStdString();
        ASSERT_FALSE(h.IsEmpty());
        TQuery& l = gData->vQuery2;
        l.Close();
        l.SQL = {"SELECT T0.*, T1.KitFunction, T1.KitPrint, T1.QtyDecimal FROM DOCDetails T0 "
                 "LEFT JOIN STKMaster T1 ON T1.CO = T0.CO AND T1.Branch = '002' AND T1.StockCode = T0.StockCode "
                 "AND T1.LinkCode = T0.LinkCode" + key + " ORDER BY T0.RecID"};
        ASSERT_TRUE(l.Open()) << l.ErrorText().toStdString();
        TQuery& p = gData->vQuery3;
        p.Close();
        p.SQL = {"SELECT T0.* FROM DOCPayments T0" + key};
        ASSERT_TRUE(p.Open()) << p.ErrorText().toStdString();
    }

    MemoryPrinter printer;
};

} // namespace testsupport
