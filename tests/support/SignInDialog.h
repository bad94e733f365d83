#pragma once
// Shows the customer sign-in dialog through the recorder as a customer
// would use it: the account and password typed in, then "OK".

#include "session/TfrmKWP999.h"
#include "tests/support/DialogRecorder.h"

#include <QTest>

namespace testsupport {

inline void signInThroughDialog(DialogRecorder& rec, TfrmKWP999& dlg, const QString& dbHost, const QString& dbName,
                                const QString& account, const QString& password)
{
    dlg.xDefCO = "01";
    dlg.xDefBranch = "001";
    dlg.xDBHost = dbHost;
    dlg.xDBname = dbName;
    rec.replies = {"OK"};
    rec.onShow = [&dlg, account, password](TModalForm& f) {
        if (&f != &dlg)
            return;
        dlg.show();
        QTest::keyClicks(dlg.edUserCode, account);
        QTest::keyClicks(dlg.edUserPswd, password);
    };
    sg_ShowModal(dlg);
}

} // namespace testsupport
