/*
 * Logs a customer in: the typed code and password identify the debtor, while the session itself is
 * signed in under a system profile. OK runs a fixed chain: both fields filled, database found in
 * vcSettings, debtor loaded, system profile signed in. Each step leaves its findings in the global
 * Session for the next one, so the order matters. A failed step keeps the dialog open; success or
 * Cancel is told through xReturn. The opener sets the xDef and xDB strings before showing it.
 */
#include "session/dialogs/TfrmKWP999.h"

#include "session/data/DataCMN.h"
#include "session/dialogs/SysFormKit.h"
#include "session/SysFuncGlobal.h"
#include "session/SysKWP.h"
#include "session/SysLogIn.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

TfrmKWP999::TfrmKWP999(QWidget* parent) : TModalForm(parent)
{
    setWindowTitle(QStringLiteral("Customer Log-in"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* lay = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    edUserCode = sg_UpperCaseEdit(this, QStringLiteral("edUserCode"), false, 10);
    edUserPswd = sg_UpperCaseEdit(this, QStringLiteral("edUserPswd"), true, 10);
    form->addRow(QStringLiteral("User Code"), edUserCode);
    form->addRow(QStringLiteral("Password"), edUserPswd);
    lay->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    // Neither button reacts to Enter by itself. Enter is handled in eventFilter, where it depends
    // on the field that has the focus.
    btnOK->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    lay->addLayout(buttons);
    statusBar = sg_NewStatusBar(this, QStringLiteral("KWP999"), QStringLiteral("Log-in"));
    statusBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    lay->addStretch(1);
    lay->addWidget(statusBar);
    resize(420, 170);

    edUserCode->installEventFilter(this);
    edUserPswd->installEventFilter(this);
    connect(btnOK, &QPushButton::clicked, this, &TfrmKWP999::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmKWP999::btnCancelClick);
}

QVariantMap TfrmKWP999::fields() const
{
    return {{QStringLiteral("xDefCO"), xDefCO},
            {QStringLiteral("xDefBranch"), xDefBranch},
            {QStringLiteral("xDBHost"), xDBHost},
            {QStringLiteral("xDBname"), xDBname},
            {QStringLiteral("xReturn"), xReturn}};
}

// The opener's defaults go into Session.Customer here, so they are in place before OK can load the
// debtor.
void TfrmKWP999::showEvent(QShowEvent* e)
{
    TModalForm::showEvent(e);
    Session.Customer.CO = xDefCO;
    Session.Customer.Branch = xDefBranch;
    xReturn = QStringLiteral("START");
    edUserCode->setFocus();
}

bool TfrmKWP999::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            // Enter in the code field goes to the password, and there it presses OK, so a log-in
            // needs no mouse.
            if (watched == edUserCode)
                edUserPswd->setFocus();
            else if (watched == edUserPswd)
                btnOK->click();
            return true;
        }
    }
    return TModalForm::eventFilter(watched, event);
}

void TfrmKWP999::answer(const QString& reply)
{
    // Any reply other than "OK" counts as Cancel, so xReturn does not stay at "START" after a
    // known refusal to log in.
    if (reply == QLatin1String("OK"))
        btnOKClick();
    else
        btnCancelClick();
}

void TfrmKWP999::btnCancelClick()
{
    xReturn = QStringLiteral("CANCEL");
    reject();
}

// A blank field just gets the focus back, without a message, and nothing is read from the
// database.
void TfrmKWP999::btnOKClick()
{
    if (edUserCode->text().trimmed().isEmpty()) {
        edUserCode->setFocus();
        return;
    }
    if (edUserPswd->text().trimmed().isEmpty()) {
        edUserPswd->setFocus();
        return;
    }
    // This must come before GetDebtor, which signs in with the RecID that VerifyDatabase stores in
    // the session.
    if (!VerifyDatabase()) {
        sg_SetStatusMessage(QStringLiteral("Error"), QStringLiteral("DATABASE NOT VERIFIED: ") + xDBname, statusBar, 1);
        return;
    }
    if (GetDebtor()) {
        xReturn = QStringLiteral("OK");
        accept();
        return;
    }
    edUserCode->setFocus();
}

// Looks for the settings row of this suite, host and database name, and copies it to
// Session.CompanyDB. When the read fails or finds no row, CompanyDB keeps what it held. The query
// is shared through cData and is closed on each path.
bool TfrmKWP999::VerifyDatabase()
{
    TQuery& q = cData->vcQuery1;
    q.Close();
    q.SQL = {QStringLiteral("SELECT * FROM vcSettings ") + QStringLiteral(" WHERE Suite = ") + QuotedStr(Session.Env.Suite) +
             QStringLiteral(" AND DBHost = ") + QuotedStr(xDBHost) + QStringLiteral(" AND DBDBase = ") + QuotedStr(xDBname)};
    // A failed read is reported here with the database's own text. The caller then also shows its
    // status bar line, which is the sole notice when the row is simply missing.
    if (!q.Open()) {
        sg_ShowErrorMessage(QStringLiteral("900002"), QStringLiteral("SQL Error on Table: vcSettings\r") + q.ErrorText(),
                            QStringLiteral("KWP999"), QStringLiteral("VerifyDatabase"));
        q.Close();
        return false;
    }
    if (q.IsEmpty()) {
        q.Close();
        return false;
    }
    Session.CompanyDB.DBDBase = q.AsString(QStringLiteral("DBDBase"));
    Session.CompanyDB.DisplayName = q.AsString(QStringLiteral("DisplayName"));
    Session.CompanyDB.RecID = q.AsInteger(QStringLiteral("RecID"));
    Session.CompanyDB.DBConnector = q.AsString(QStringLiteral("DBConnector"));
    q.Close();
    return true;
}

bool TfrmKWP999::GetDebtor()
{
    // skwp_LoadDebtorData takes no arguments, so the typed values have to be in the session before
    // it is called.
    Session.Customer.Account = edUserCode->text();
    Session.Customer.Password = edUserPswd->text();
    if (!skwp_LoadDebtorData()) {
        // A database error was reported where it happened; only a refusal is told here.
        if (!Session.LastError.Message.isEmpty())
            sg_ShowErrorMessage(QStringLiteral("999999"), Session.LastError.Message, QStringLiteral("KWP999"),
                                QStringLiteral("GetDebtor"));
        return false;
    }
    // The session itself is signed in as the fixed system profile.
    const int reportsBefore = sg_ErrorReportCount();
    // The customer passed; now the profile signs in to the database that was verified. The report
    // count taken just before shows whether a failure was already displayed: with 3 before, 4
    // afterwards and an empty message, the method returns quietly.
    if (sli_LogIn(QStringLiteral("KWPUSER"), Session.Env.SysUserPswd, Session.CompanyDB.RecID))
        return true;
    // A failure the sign-in reported where it happened took its reason with
    // its dialog: a second one would only say to check the profile.
    if (sg_ErrorReportCount() != reportsBefore && Session.LastError.Message.isEmpty())
        return false;
    // Reached when nothing was reported yet, or when a reason is still held in LastError. That
    // reason goes first, followed by the hint about the profile.
    sg_ShowErrorMessage(QStringLiteral("999999"),
                        Session.LastError.Message + QLatin1Char('\r') + QStringLiteral("Check if User Profile : KWPUSER is defined"),
                        QStringLiteral("KWP999"), QStringLiteral("GetDebtor"));
    return false;
}
