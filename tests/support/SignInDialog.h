#pragma once
// Shows the customer sign-in dialog through the recorder as a customer
// would use it: the account typed in, Enter, the password typed in, then
// Enter in the password field (or a click on "OK").

#include "session/dialogs/TfrmKWP999.h"
#include "tests/support/DialogRecorder.h"

#include <QTest>

namespace testsupport {

enum class SignInBy { EnterKey, OkButton };

// Types into a shown sign-in dialog and presses Enter in the password field
// (or clicks "OK").
inline void typeSignIn(TfrmKWP999& dlg, const QString& account, const QString& password, SignInBy by = SignInBy::EnterKey)
{
    dlg.show();
    dlg.edUserCode->clear();
    dlg.edUserPswd->clear();
    QTest::keyClicks(dlg.edUserCode, account);
    QTest::keyClick(dlg.edUserCode, Qt::Key_Return);
    QTest::keyClicks(dlg.edUserPswd, password);
    if (by == SignInBy::EnterKey)
        QTest::keyClick(dlg.edUserPswd, Qt::Key_Return);
    else
        QTest::mouseClick(dlg.btnOK, Qt::LeftButton);
}

inline void signInThroughDialog(DialogRecorder& rec, TfrmKWP999& dlg, const QString& dbHost, const QString& dbName,
                                const QString& account, const QString& password, SignInBy by = SignInBy::EnterKey)
{
    dlg.xDefCO = "01";
    dlg.xDefBranch = "001";
    dlg.xDBHost = dbHost;
    dlg.xDBname = dbName;
    rec.onShow = [&rec, &dlg, account, password, by](TModalForm& f) {
        if (&f != &dlg)
            return;
        typeSignIn(dlg, account, password, by);
        // Forms the sign-in showed have taken their replies; this one was answered by its keys.
        rec.replies.push_front(DialogRecorder::kDriven);
    };
    sg_ShowModal(dlg);
}

} // namespace testsupport
