/*
 * Asks for one supervisor's code and password and decides whether that supervisor may grant the
 * access named by xModCode and xAccessNo. The opener sets those two before showing the dialog and
 * reads xReturn afterwards. Proceed looks up the user, then checks password, supervisor flag and
 * access option in that order; the first failure leaves the window open for another try. Keys,
 * buttons and answer() all end in the same two click handlers.
 */
#include "session/dialogs/TfrmCMN900.h"

#include "session/data/DataVTX.h"
#include "session/dialogs/SysFormKit.h"
#include "session/SysLoadAccess.h"
#include "session/SysFuncGlobal.h"
#include "session/SysSession.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

const QString kProgram = QStringLiteral("CMN900");

} // namespace

// The query takes its database connection here, once. gData therefore has to exist before the
// dialog is constructed; without it the query is given a null connection.
TfrmCMN900::TfrmCMN900(QWidget* parent)
    : TModalForm(parent), qryUser(QStringLiteral("qryUser"), gData ? &gData->Veltrix : nullptr)
{
    setWindowTitle(QStringLiteral("Supervisor Over-Ride Code Required"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    edSuperCode = sg_UpperCaseEdit(this, QStringLiteral("edSuperCode"), false);
    edPassword = sg_UpperCaseEdit(this, QStringLiteral("edPassword"), true);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Supervisor Code"), edSuperCode);
    form->addRow(QStringLiteral("Password"), edPassword);

    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnProceed = new QPushButton(QStringLiteral("&Proceed"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnProceed->setObjectName(QStringLiteral("btnProceed"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnProceed);
    setTabOrder(edSuperCode, edPassword);
    setTabOrder(edPassword, btnProceed);
    setTabOrder(btnProceed, btnCancel);

    statusBar = sg_NewStatusBar(this, kProgram, QStringLiteral("Supervisor Overide Function"));

    auto* main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addLayout(buttons);
    main->addWidget(statusBar);
    resize(420, 170);

    // Both edits pass their key presses through eventFilter, which is what makes Enter move from
    // field to field.
    edSuperCode->installEventFilter(this);
    edPassword->installEventFilter(this);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmCMN900::btnCancelClick);
    connect(btnProceed, &QPushButton::clicked, this, &TfrmCMN900::btnProceedClick);
}

QVariantMap TfrmCMN900::fields() const
{
    return {{QStringLiteral("xModCode"), xModCode},
            {QStringLiteral("xAccessNo"), xAccessNo},
            {QStringLiteral("xReturn"), xReturn},
            {QStringLiteral("Title"), windowTitle()}};
}

// Puts the dialog in its starting state. shown_ tells answer() that this has already happened.
void TfrmCMN900::FormShow()
{
    shown_ = true;
    xReturn = QStringLiteral("START");
    edSuperCode->setFocus();
}

void TfrmCMN900::showEvent(QShowEvent* e)
{
    TModalForm::showEvent(e);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. Starting over then would wipe an "ERROR" already in xReturn and move the focus.
    if (!e->spontaneous())
        FormShow();
}

void TfrmCMN900::answer(const QString& reply)
{
    // A reply can arrive without the window having been shown, so the starting state is set first.
    // Done after the handlers, it would overwrite their result with "START".
    if (!shown_)
        FormShow();
    if (reply == QLatin1String("OK"))
        btnProceedClick();
    else if (reply == QLatin1String("CANCEL"))
        btnCancelClick();
    else
        reject();
}

void TfrmCMN900::keyPressEvent(QKeyEvent* e)
{
    // The keys go through click(), so a disabled button would also disable its key.
    switch (e->key()) {
    case Qt::Key_Escape: btnCancel->click(); return;
    case Qt::Key_F10: btnProceed->click(); return;
    default: TModalForm::keyPressEvent(e);
    }
}

bool TfrmCMN900::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter moves on, like Tab.
            if (watched == edSuperCode)
                edPassword->setFocus();
            else if (watched == edPassword)
                btnProceed->setFocus();
            // Enter is swallowed in the edits; passed on, it would reach the dialog and could
            // press its default button while the user is still typing.
            return true;
        }
    }
    return TModalForm::eventFilter(watched, event);
}

void TfrmCMN900::btnCancelClick()
{
    xReturn = QStringLiteral("CANCEL");
    reject();
}

// Each check that fails returns with the focus on the field to correct, and xReturn becomes "OK"
// at the very end. A message from an earlier try is cleared first, so that it does not stand
// beside a new result.
void TfrmCMN900::btnProceedClick()
{
    sg_ResetStatusPanel(statusBar, 1);
    const QString code = edSuperCode->text();

    qryUser.Close();
    qryUser.SQL = {QStringLiteral("SELECT * FROM SysUser WITH (NOLOCK) "), QStringLiteral(" WHERE [UserCode] = ") + QuotedStr(code)};
    if (!qryUser.Open()) {
        // The text is saved before Close and shown after it, so the query is not left open behind
        // a modal message.
        const QString error = qryUser.ErrorText();
        qryUser.Close();
        sg_ShowErrorMessage(QStringLiteral("100099"), QStringLiteral("Error Reading SYSUSER\r") + error, kProgram,
                            QStringLiteral("btnProceedClick"));
        edSuperCode->setFocus();
        return;
    }
    if (qryUser.IsEmpty()) {
        qryUser.Close();
        sg_SetStatusMessage(QStringLiteral("Error"), QStringLiteral("The Supervisor Code entered is INVALID"), statusBar, 1);
        edSuperCode->setFocus();
        return;
    }
    // The columns are copied out so that the query can be closed before the access lookup and
    // before any return below.
    const QString password = qryUser.AsString(QStringLiteral("UserPswd"));
    const QString supervisor = qryUser.AsString(QStringLiteral("Supervisor"));
    const QString userGroup = qryUser.AsString(QStringLiteral("UserGroup"));
    qryUser.Close();

    // Blanks at either end are ignored on both sides: "ABC " matches "ABC". Case still counts.
    if (password.trimmed() != edPassword->text().trimmed()) {
        sg_SetStatusMessage(QStringLiteral("Error"), QStringLiteral("The password entered is INVALID"), statusBar, 1);
        edPassword->setFocus();
        return;
    }
    // The flag must be exactly "Y"; an empty value or "y" is refused.
    if (supervisor != QLatin1String("Y")) {
        sg_SetStatusMessage(QStringLiteral("Error"), QStringLiteral("The code entered is NOT a Supervisor"), statusBar, 1);
        edSuperCode->setFocus();
        return;
    }
    // Being a supervisor is not enough: the option for this particular access decides as well.
    if (LoadSuperAccess(userGroup, code)) {
        xReturn = QStringLiteral("OK");
        accept();
        return;
    }
    // Stays open for another supervisor, or Cancel.
    Session.LastError.LogMessage = QStringLiteral("Module [") + xModCode + QStringLiteral("] Access No. [") +
                                   QString::number(xAccessNo) + QLatin1Char(']');
    sg_ShowErrorMessage(QStringLiteral("100414"),
                        QStringLiteral("The Supervisor User Code DOES NOT have sufficient rights to grant access for this Security Request"),
                        kProgram, QStringLiteral("btnProceed"));
    // Set after the message, with the window still open. A later Proceed that succeeds or a Cancel
    // replaces it.
    xReturn = QStringLiteral("ERROR");
}

// An empty result, meaning no option was obtained, refuses access. Of the options, "Y" and "G"
// grant it; "V", which the double override accepts, does not count here.
bool TfrmCMN900::LoadSuperAccess(const QString& userGroup, const QString& userCode)
{
    const auto option = acc_ReadSupervisorOption(userGroup, userCode, xModCode, xAccessNo,
                                                 {QStringLiteral("100102"), QStringLiteral("SYSGrpAccess"), QStringLiteral("100102"),
                                                  QStringLiteral("SYSUserAccess"), kProgram, QStringLiteral("LoadSuperAccess")});
    return option && (*option == QLatin1String("Y") || *option == QLatin1String("G"));
}
