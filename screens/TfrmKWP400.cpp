#include "TfrmKWP400.h"

#include "session/data/DataVTX.h"
#include "session/dialogs/SysFormKit.h"
#include "session/SysFuncGlobal.h"
#include "session/SysSession.h"

#include <QApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPalette>
#include <QVBoxLayout>

namespace {

const QString kProgram = QStringLiteral("KWP400");

} // namespace

TfrmKWP400::TfrmKWP400(QWidget* parent)
    : TMdiChildForm(QStringLiteral("KWP400"), QStringLiteral("My Account Details"), parent),
      Query1(QStringLiteral("Query1"), gData ? &gData->Veltrix : nullptr)
{
    sg_SetStatusPanelText(statusBar(), 1, QStringLiteral("View my Account Details"));

    acExit = newAction(QStringLiteral("Exit"), QStringLiteral("acExit"), {}, QStringLiteral("Exit (Esc)"));
    acResetPswd = newAction(QStringLiteral("Reset Password"), QStringLiteral("acResetPswd"));
    connect(acExit, &QAction::triggered, this, &TfrmKWP400::closeScreen);
    connect(acResetPswd, &QAction::triggered, this, &TfrmKWP400::dxResetPswdClick);
    dxExit = newNavButton(acExit, QStringLiteral("dxExit"));
    dxResetPswd = newNavButton(acResetPswd, QStringLiteral("dxResetPswd"));
    grpOptions = newNavGroup(QStringLiteral("Options"), {dxExit});
    grpFunctions = newNavGroup(QStringLiteral("Functions"), {dxResetPswd});
    QWidget* nav = newNavPanel({grpOptions, grpFunctions});

    auto box = [this](const QString& column, int maxLength) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QStringLiteral("ed") + column);
        e->setReadOnly(true);
        // Drawn as read-only: on the window's colour, not the white of a box
        // that takes typing. It keeps the focus, so its text can be read and copied.
        QPalette look = e->palette();
        look.setColor(QPalette::Base, look.color(QPalette::Window));
        e->setPalette(look);
        if (maxLength > 0)
            e->setMaxLength(maxLength);
        boxes_.insert(column, e);
        return e;
    };

    auto* header = new QGroupBox(this);
    auto* hf = new QFormLayout(header);
    hf->addRow(QStringLiteral("Account No."), box(QStringLiteral("Account"), 10));
    hf->addRow(QStringLiteral("Debtor Name"), box(QStringLiteral("Name"), 50));
    hf->addRow(QStringLiteral("Trade Name"), box(QStringLiteral("TradeName"), 50));
    header->setEnabled(false);

    auto address = [&](const QString& title, const QString& prefix, const QString& postCode) {
        auto* g = new QGroupBox(title, this);
        auto* f = new QFormLayout(g);
        for (int n = 1; n <= 4; ++n)
            f->addRow(QString(), box(prefix + QString::number(n), 40));
        f->addRow(QStringLiteral("Postal Code"), box(postCode, 6));
        return g;
    };
    QGroupBox* business = address(QStringLiteral("[ Business Address ]"), QStringLiteral("BusAddress"), QStringLiteral("BusPostCode"));
    QGroupBox* postal = address(QStringLiteral("[ Postal Address ]"), QStringLiteral("PostAddress"), QStringLiteral("PostCode"));

    auto* contact = new QGroupBox(QStringLiteral("[ Contact Details ]"), this);
    auto* cf = new QFormLayout(contact);
    cf->addRow(QStringLiteral("Telephone 1"), box(QStringLiteral("Telephone"), 20));
    cf->addRow(QStringLiteral("Telephone 2"), box(QStringLiteral("Telephone2"), 20));
    cf->addRow(QStringLiteral("Fax Number"), box(QStringLiteral("Fax"), 20));
    cf->addRow(QStringLiteral("E-Mail Address"), box(QStringLiteral("Email"), 0));
    cf->addRow(QStringLiteral("Contact "), box(QStringLiteral("Contact"), 20));
    cf->addRow(QStringLiteral("CellPhone"), box(QStringLiteral("CellPhone"), 20));
    cf->addRow(QStringLiteral("I.D. Number"), box(QStringLiteral("IdNo"), 20));
    cf->addRow(QStringLiteral("Comp.Reg.No"), box(QStringLiteral("CORegNo"), 20));

    grpPswd = new QGroupBox(this);
    grpPswd->setObjectName(QStringLiteral("grpPswd"));
    // The sign-in types its password in upper case, so a new password is
    // typed the same way or it could never be used.
    edPswd = sg_UpperCaseEdit(grpPswd, QStringLiteral("edPswd"), true, 10);
    btnSavePswd = new QPushButton(QStringLiteral("Save"), grpPswd);
    btnSavePswd->setObjectName(QStringLiteral("btnSavePswd"));
    btnSavePswd->setAutoDefault(false);
    auto* pl = new QFormLayout(grpPswd);
    auto* pswdRow = new QHBoxLayout;
    pswdRow->addWidget(edPswd);
    pswdRow->addWidget(btnSavePswd);
    pl->addRow(QStringLiteral("Account Password"), pswdRow);
    connect(btnSavePswd, &QPushButton::clicked, this, &TfrmKWP400::btnSavePswdClick);
    connect(edPswd, &QLineEdit::returnPressed, this, [this] {
        if (btnSavePswd->isVisible())
            btnSavePswd->click();
    });

    auto* grid = new QGridLayout;
    grid->addWidget(header, 0, 0, 1, 2);
    grid->addWidget(business, 1, 0);
    grid->addWidget(postal, 1, 1);
    grid->addWidget(contact, 2, 0);
    auto* rightCol = new QVBoxLayout;
    rightCol->addWidget(grpPswd);
    rightCol->addStretch(1);
    grid->addLayout(rightCol, 2, 1);

    auto* content = new QWidget(this);
    auto* lay = new QHBoxLayout(content);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(nav);
    lay->addLayout(grid, 1);
    setContent(content);
    resize(860, 560);
    closePasswordGroup();
}

void TfrmKWP400::showEvent(QShowEvent* e)
{
    TMdiChildForm::showEvent(e);
    if (!shown_)
        FormShow();
}

void TfrmKWP400::FormClose()
{
    Query1.Close();
}

void TfrmKWP400::FormShow()
{
    shown_ = true;
    ExtractData();
    // The screen opens on its first field (the header above it is shut), not on "Exit".
    if (QLineEdit* first = boxes_.value(QStringLiteral("BusAddress1")))
        first->setFocus(Qt::OtherFocusReason);
}

void TfrmKWP400::closePasswordGroup()
{
    // Shutting the group would leave the form with no focus, and the next
    // Tab would land outside it: the focus goes on to the form's next control.
    if (QWidget* focus = QApplication::focusWidget(); focus && grpPswd->isAncestorOf(focus))
        for (QWidget* w = grpPswd->nextInFocusChain(); w && w != grpPswd; w = w->nextInFocusChain())
            if (isAncestorOf(w) && !grpPswd->isAncestorOf(w) && w->isEnabled() && w->isVisibleTo(this) &&
                (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()) {
                w->setFocus(Qt::TabFocusReason);
                break;
            }
    grpPswd->setTitle(QString());
    grpPswd->setEnabled(false);
    btnSavePswd->setVisible(false);
    edPswd->clear();
}

void TfrmKWP400::ExtractData()
{
    const TSession& s = Session;
    Query1.Close();
    Query1.SQL = QStringList{QStringLiteral("SELECT * FROM DEBMaster "), QStringLiteral(" WHERE CO = ") + QuotedStr(s.Company.CO),
                             QStringLiteral(" AND Branch = ") + QuotedStr(s.Branch.SHDEB),
                             QStringLiteral(" AND Account = ") + QuotedStr(s.Customer.Account)};
    if (!Query1.Open()) {
        const QString error = Query1.ErrorText();
        Query1.Close();
        sg_ShowErrorMessage(QStringLiteral("999999"), QStringLiteral("SQL Error on Table: DEBMaster :-") + QLatin1Char('\r') + error,
                            kProgram, QStringLiteral("ExtractData"));
        closePasswordGroup();
        return;
    }
    // The stored password is never read into the screen.
    if (!Query1.IsEmpty())
        for (auto it = boxes_.begin(); it != boxes_.end(); ++it)
            it.value()->setText(Query1.AsString(it.key()));
    Query1.Close();
    closePasswordGroup();
}

void TfrmKWP400::dxResetPswdClick()
{
    sg_ResetStatusPanel(statusBar(), 1);
    grpPswd->setEnabled(true);
    grpPswd->setTitle(QStringLiteral("[ Reset Password ]"));
    btnSavePswd->setVisible(true);
    edPswd->clear();
    edPswd->setFocus();
}

void TfrmKWP400::btnSavePswdClick()
{
    const TSession& s = Session;
    sg_ResetStatusPanel(statusBar(), 1);
    const QString password = edPswd->text();
    // The sign-in refuses a blank password, so one could never be used.
    if (password.trimmed().isEmpty()) {
        sg_SetStatusMessage(QStringLiteral("Error"), QStringLiteral("The Password can NOT be blank"), statusBar(), 1);
        edPswd->setFocus();
        return;
    }
    // The row the customer sign-in reads (the sign-in's company and branch),
    // which need not be the shared debtor branch the details come from.
    sg_AddSQL(QStringLiteral("UPDATE DEBMaster SET ") + QStringLiteral(" ECommPswd = ") + QuotedStr(password) +
                  QStringLiteral(" WHERE CO = ") + QuotedStr(s.Customer.CO) + QStringLiteral(" AND Branch = ") +
                  QuotedStr(s.Customer.Branch) + QStringLiteral(" AND Account = ") + QuotedStr(s.Customer.Account),
              QStringLiteral("NEW"));
    if (gData->vtx_ExecSQL(1)) {
        if (gData->LastRowsAffected() == 1)
            sg_SetStatusMessage(QStringLiteral("Msg"), QStringLiteral("Password Updated"), statusBar(), 1);
        else
            sg_SetStatusMessage(QStringLiteral("Error"), QStringLiteral("Password NOT Updated"), statusBar(), 1);
    }
    closePasswordGroup();
}
