/*
 * Asks for two supervisors and accepts when both are verified for the access in xModCode and
 * xAccessNo. VerifySupervisor does the work for either one: it reads the user row, compares the
 * password and asks for the access option. It runs when Enter is pressed in a password field, to
 * report trouble early, and again for both when Proceed is pressed. The result is xReturn plus the
 * two codes in xAuthUser1 and xAuthUser2, which stay empty unless both passed.
 */
#include "session/dialogs/TfrmCMN901.h"

#include "session/data/DataVTX.h"
#include "session/dialogs/SysFormKit.h"
#include "session/SysLoadAccess.h"
#include "session/SysFuncGlobal.h"
#include "session/SysSession.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

const QString kProgram = QStringLiteral("CMN901");

QLineEdit* makeField(QWidget* parent, const char* name, bool password)
{
    return sg_UpperCaseEdit(parent, QString::fromLatin1(name), password, 10);
}

// The edits are created as children of the dialog and move into the box when its form layout takes
// them. The box has no parent until the main layout adopts it.
QGroupBox* makeGroup(const QString& title, QLineEdit* code, QLineEdit* password)
{
    auto* box = new QGroupBox(title);
    auto* form = new QFormLayout(box);
    form->addRow(QStringLiteral("User Code"), code);
    form->addRow(QStringLiteral("Password"), password);
    return box;
}

} // namespace

// The connection is picked once, at construction, so gData has to be set up by then; otherwise the
// query gets a null one.
TfrmCMN901::TfrmCMN901(QWidget* parent)
    : TModalForm(parent), qryUser(QStringLiteral("qryUser"), gData ? &gData->Veltrix : nullptr)
{
    setWindowTitle(QStringLiteral("Double Supervisor Over-Ride Required"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    edUserCode1 = makeField(this, "edUserCode1", false);
    edPassword1 = makeField(this, "edPassword1", true);
    edUserCode2 = makeField(this, "edUserCode2", false);
    edPassword2 = makeField(this, "edPassword2", true);
    grpSuper1 = makeGroup(QStringLiteral("First Supervisor"), edUserCode1, edPassword1);
    grpSuper2 = makeGroup(QStringLiteral("Second Supervisor"), edUserCode2, edPassword2);

    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnOK = new QPushButton(QStringLiteral(" Proceed"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnOK);

    statusBar = sg_NewStatusBar(this, kProgram, QStringLiteral("Supervisor Over-ride"));

    auto* main = new QVBoxLayout(this);
    main->addWidget(grpSuper1);
    main->addWidget(grpSuper2);
    main->addLayout(buttons);
    main->addWidget(statusBar);
    resize(420, 290);
    // The tab order comes after the layouts because setTabOrder needs both widgets in the same
    // window. Before the group boxes are added to the main layout, their edits sit in separate
    // parentless boxes.
    setTabOrder(edUserCode1, edPassword1);
    setTabOrder(edPassword1, edUserCode2);
    setTabOrder(edUserCode2, edPassword2);
    setTabOrder(edPassword2, btnOK);
    setTabOrder(btnOK, btnCancel);

    for (QLineEdit* ed : {edUserCode1, edPassword1, edUserCode2, edPassword2})
        ed->installEventFilter(this);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmCMN901::btnCancelClick);
    connect(btnOK, &QPushButton::clicked, this, &TfrmCMN901::btnOKClick);
}

QVariantMap TfrmCMN901::fields() const
{
    return {{QStringLiteral("xModCode"), xModCode},
            {QStringLiteral("xAccessNo"), xAccessNo},
            {QStringLiteral("xReturn"), xReturn},
            {QStringLiteral("xAuthUser1"), xAuthUser1},
            {QStringLiteral("xAuthUser2"), xAuthUser2},
            {QStringLiteral("Title"), windowTitle()}};
}

// Clears the results of an earlier use before anything can fail, so a rejected opening does not
// carry old supervisor codes. An access number of 0 is reported and returns false; both callers
// then close the dialog, with xReturn left at "START".
bool TfrmCMN901::FormShow()
{
    shown_ = true;
    xReturn = QStringLiteral("START");
    xAuthUser1.clear();
    xAuthUser2.clear();
    if (xAccessNo == 0) {
        sg_ShowErrorMessage(QStringLiteral("100412"), QStringLiteral("No Access ID was passed for Verification"), kProgram,
                            QStringLiteral("FormShow"));
        return false;
    }
    edUserCode1->setFocus();
    return true;
}

void TfrmCMN901::showEvent(QShowEvent* e)
{
    TModalForm::showEvent(e);
    // A show caused by the window system, such as restoring from minimised, must not clear the
    // state.
    if (e->spontaneous())
        return;
    // Closing has to wait until the dialog's own event loop runs.
    if (!FormShow())
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
}

void TfrmCMN901::answer(const QString& reply)
{
    // Without a show event the starting checks have not run yet, so they run here. No event loop
    // has to be waited for, and the dialog is rejected directly.
    if (!shown_ && !FormShow()) {
        reject();
        return;
    }
    if (reply == QLatin1String("OK"))
        btnOKClick();
    else if (reply == QLatin1String("CANCEL"))
        btnCancelClick();
    else
        reject();
}

void TfrmCMN901::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        btnCancel->click();
        return;
    }
    TModalForm::keyPressEvent(e);
}

bool TfrmCMN901::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter moves on from a field that holds more than blanks; an empty one keeps the
            // focus. In a password field the supervisor is verified first, and a failure also
            // leaves the focus where it is.
            if (watched == edUserCode1 && !edUserCode1->text().trimmed().isEmpty())
                edPassword1->setFocus();
            else if (watched == edUserCode2 && !edUserCode2->text().trimmed().isEmpty())
                edPassword2->setFocus();
            else if (watched == edPassword1 && !edPassword1->text().trimmed().isEmpty()) {
                if (VerifySupervisor(1))
                    edUserCode2->setFocus();
            } else if (watched == edPassword2 && !edPassword2->text().trimmed().isEmpty()) {
                if (VerifySupervisor(2))
                    btnOK->setFocus();
            }
            // Enter goes no further even when nothing moved, so it cannot press a default button
            // from an edit.
            return true;
        }
    }
    return TModalForm::eventFilter(watched, event);
}

void TfrmCMN901::btnCancelClick()
{
    xReturn = QStringLiteral("CANCEL");
    reject();
}

// Both are verified again, whatever Enter showed before, because the fields can be edited after
// that check. The second is not looked at until the first passes, and the results are written
// after both did.
void TfrmCMN901::btnOKClick()
{
    if (!VerifySupervisor(1)) {
        edUserCode1->setFocus();
        return;
    }
    if (!VerifySupervisor(2)) {
        edUserCode2->setFocus();
        return;
    }
    xReturn = QStringLiteral("OK");
    xAuthUser1 = edUserCode1->text();
    xAuthUser2 = edUserCode2->text();
    accept();
}

// n must be 1 or 2, since any other number would read the second supervisor's fields but skip the
// comparison of the two codes. A database error opens a message window; the other refusals by this
// method go to the status bar.
bool TfrmCMN901::VerifySupervisor(int n)
{
    sg_ResetStatusPanel(statusBar, 1);
    const QString no = QString::number(n);
    // Returning false from the helper lets a check show its message and leave in one statement.
    auto fail = [this](const QString& text) {
        sg_SetStatusMessage(QStringLiteral("Error"), text, statusBar, 1);
        return false;
    };
    // Compared without outer blanks, so "AB" and "AB " count as the same person. This comes before
    // the query, as no lookup can make equal codes acceptable.
    if (n == 2 && edUserCode1->text().trimmed() == edUserCode2->text().trimmed())
        return fail(QStringLiteral("Both Supervisor Codes cannot be the same"));

    const QString code = n == 1 ? edUserCode1->text() : edUserCode2->text();
    const QString typedPassword = n == 1 ? edPassword1->text() : edPassword2->text();
    qryUser.Close();
    qryUser.SQL = {QStringLiteral("SELECT UserCode, UserPswd, UserGroup FROM SysUser WITH (NOLOCK)  WHERE UserCode = ") +
                   QuotedStr(code)};
    if (!qryUser.Open()) {
        // Copied first, because the query is closed before the message window opens.
        const QString error = qryUser.ErrorText();
        qryUser.Close();
        sg_ShowErrorMessage(QStringLiteral("100411"), QStringLiteral("SQL Error on Table: SYSUSER\r") + error, kProgram,
                            QStringLiteral("btnOKClick"));
        return false;
    }
    if (qryUser.IsEmpty()) {
        qryUser.Close();
        return fail(QStringLiteral("Supervisor ") + no + QStringLiteral(" Code entered is Invalid"));
    }
    // The code is taken from the row, and this value, not the typed text, goes into the access
    // lookup.
    const QString userCode = qryUser.AsString(QStringLiteral("UserCode"));
    const QString password = qryUser.AsString(QStringLiteral("UserPswd"));
    const QString userGroup = qryUser.AsString(QStringLiteral("UserGroup"));
    qryUser.Close();

    // Unlike the single override, the password must match exactly.
    if (password != typedPassword)
        return fail(QStringLiteral("Password for Supervisor ") + no + QStringLiteral(" is INVALID"));
    // The last check, reached with a known user and a matching password. It makes its own lookup,
    // so qryUser is already closed.
    if (!Allowed_To_OverRide(userGroup, userCode))
        return fail(QStringLiteral("Supervisor ") + no +
                    (n == 1 ? QStringLiteral(" is NOT ALLOWED to Grant Access here") : QStringLiteral(" is NOT ALLOWED to Grant Access Here")));
    return true;
}

// "Y" and "V" allow the override; "G", enough for the single override, is refused here. No option
// at all also means no.
bool TfrmCMN901::Allowed_To_OverRide(const QString& userGroup, const QString& userCode)
{
    const auto option = acc_ReadSupervisorOption(userGroup, userCode, xModCode, xAccessNo,
                                                 {QStringLiteral("100413"), QStringLiteral("SYSGrpAccess"), QStringLiteral("100414"),
                                                  QStringLiteral("SYSUSERACCESS"), kProgram, QStringLiteral("Allowed_To_OverRide")});
    return option && (*option == QLatin1String("Y") || *option == QLatin1String("V"));
}
