#include "TfrmVTX930.h"

#include "output/SysWhatsAppMessage.h"
#include "session/data/DataVTX.h"
#include "session/dialogs/SysFormKit.h"
#include "session/SysFuncGlobal.h"
#include "session/SysSession.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {
enum Column { ColTick = 0, ColName = 1, ColCell = 2 };
}

TfrmVTX930::TfrmVTX930(QWidget* parent) : TModalForm(parent)
{
    setWindowTitle(QStringLiteral("WhatsApp Message"));
    auto* lay = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    edCellNo = new QLineEdit(this);
    edCellNo->setMaxLength(MaxNumbersLength);
    form->addRow(QStringLiteral("WhatsApp to Number/s"), edCellNo);
    memTitle = new QPlainTextEdit(this);
    memTitle->setTabChangesFocus(true);
    memTitle->setFixedHeight(70);
    form->addRow(QStringLiteral("Message Text (NO SPACES IN MESSAGE)"), memTitle);
    auto* attachRow = new QHBoxLayout;
    edAttachment = new QLineEdit(this);
    btnBrowse = new QPushButton(QStringLiteral("..."), this);
    btnBrowse->setAutoDefault(false);
    btnBrowse->setFixedWidth(32);
    btnBrowse->setToolTip(QStringLiteral("Attach a PDF to WhatsApp Message"));
    attachRow->addWidget(edAttachment, 1);
    attachRow->addWidget(btnBrowse);
    form->addRow(QStringLiteral("Attached PDF DOcument"), attachRow);
    lay->addLayout(form);

    lay->addWidget(new QLabel(QStringLiteral("Additional Contacts"), this));
    grdContacts = new QTableWidget(1, 3, this);
    grdContacts->setHorizontalHeaderLabels({QString(), QStringLiteral("Contact Name"), QStringLiteral("Cellphone")});
    grdContacts->verticalHeader()->hide();
    grdContacts->horizontalHeader()->setSectionResizeMode(ColName, QHeaderView::Stretch);
    grdContacts->setColumnWidth(ColTick, 30);
    grdContacts->setColumnWidth(ColCell, 130);
    grdContacts->setSelectionMode(QAbstractItemView::NoSelection);
    grdContacts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the grid for the next control; the arrows move in it.
    grdContacts->setTabKeyNavigation(false);
    lay->addWidget(grdContacts, 1);

    lblNote = new QLabel(QStringLiteral("Use a   ;   to separate numbers when sending to multiple numbers"), this);
    lay->addWidget(lblNote);
    lblBalance = new QLabel(QStringLiteral("Balance : "), this);
    lblBalance->hide();

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblBalance);
    buttons->addStretch(1);
    btnSend = new QPushButton(QStringLiteral("Send Message [F10]"), this);
    btnCancel = new QPushButton(QStringLiteral("Cancel [Esc]"), this);
    btnSend->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    buttons->addWidget(btnSend);
    buttons->addWidget(btnCancel);
    lay->addLayout(buttons);

    sbStatus = sg_NewStatusBar(this, QStringLiteral("VTX930"), QStringLiteral("WhatsApp Message"));
    lay->addWidget(sbStatus);
    resize(560, 480);

    tmrClose = new QTimer(this);
    tmrClose->setSingleShot(true);
    tmrClose->setInterval(2000);
    connect(tmrClose, &QTimer::timeout, this, [this] {
        tmrClose->stop();
        accept();
    });
    connect(btnSend, &QPushButton::clicked, this, &TfrmVTX930::btnSendClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnBrowse, &QPushButton::clicked, this, &TfrmVTX930::btnBrowseClick);
    connect(memTitle, &QPlainTextEdit::textChanged, this, &TfrmVTX930::limitMessage);
}

QVariantMap TfrmVTX930::fields() const
{
    return {{QStringLiteral("xCellNo"), xCellNo},
            {QStringLiteral("xAccount"), xAccount},
            {QStringLiteral("xAttachment"), xAttachment},
            {QStringLiteral("memTitle"), memTitle->toPlainText()}};
}

void TfrmVTX930::answer(const QString& reply)
{
    if (reply == QLatin1String("SEND"))
        btnSend->click();
    if (result() != QDialog::Accepted)
        setResult(QDialog::Rejected);
}

void TfrmVTX930::limitMessage()
{
    const QString t = memTitle->toPlainText();
    if (t.size() <= MaxMessageLength)
        return;
    QSignalBlocker block(memTitle);
    memTitle->setPlainText(t.left(MaxMessageLength));
    QTextCursor c = memTitle->textCursor();
    c.movePosition(QTextCursor::End);
    memTitle->setTextCursor(c);
}

void TfrmVTX930::showEvent(QShowEvent* e)
{
    TModalForm::showEvent(e);
    tmrClose->stop();
    numberList_.clear();
    if (!xAccount.trimmed().isEmpty()) {
        LoadWhatsAppGrid();
    } else {
        grdContacts->hide();
        resize(width(), 300);
    }
    if (!xCellNo.trimmed().isEmpty())
        edCellNo->setText(xCellNo);
    if (!xAttachment.trimmed().isEmpty())
        edAttachment->setText(xAttachment);
    if (swam_LoadSettings()) {
        if (!swam_GetPrepaidBalance()) {
            sg_ShowErrorMessage(QStringLiteral("999-99"), Session.LastError.Message, QStringLiteral("VTX930"),
                                QStringLiteral("WhatsAPP Settings : Formshow"));
            QTimer::singleShot(0, this, [this] { reject(); });
            return;
        }
        if (Session.Scratch.S[1] == QLatin1String("VTX")) {
            lblBalance->setText(QStringLiteral("Balance : ") + QString::number(Session.Scratch.D[1], 'g', 15));
            lblBalance->show();
        }
    }
    edCellNo->setFocus();
}

void TfrmVTX930::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F10) {
        btnSend->click();
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    TModalForm::keyPressEvent(e);
}

void TfrmVTX930::LoadWhatsAppGrid()
{
    TQuery& q = gData->vLoadQuery1;
    q.Close();
    q.SQL = {QStringLiteral("SELECT [Name], [Surname], [CellPhone] "),
             QStringLiteral(" FROM DEBContacts WITH (NOLOCK) "),
             QStringLiteral(" WHERE [CO] = ") + QuotedStr(Session.Company.CO),
             QStringLiteral(" AND [Branch] = ") + QuotedStr(Session.Branch.SHDEB),
             QStringLiteral(" AND [Account] = ") + QuotedStr(xAccount),
             QStringLiteral(" AND [Cellphone] <> ") + QuotedStr(QString()),
             QStringLiteral(" AND [WhatsAppTxans] = ") + QuotedStr(QStringLiteral("Y")),
             QStringLiteral(" ORDER BY [Name] ")};
    if (!q.Open()) {
        sg_ShowErrorMessage(QStringLiteral("999999"), QStringLiteral("SQL Error on Table: DEBContacts :-\r") + q.ErrorText(),
                            QStringLiteral("VTX930"), QStringLiteral("LoadWhatsAppGrid"));
        q.Close();
        return;
    }
    grdContacts->setRowCount(1);
    int row = 0;
    for (q.First(); !q.Eof(); q.Next()) {
        if (row >= grdContacts->rowCount())
            grdContacts->setRowCount(row + 1);
        // The tick box sits centred in its cell; it is the row's only editable part.
        auto* holder = new QWidget(grdContacts);
        auto* box = new QHBoxLayout(holder);
        box->setContentsMargins(0, 0, 0, 0);
        box->setAlignment(Qt::AlignCenter);
        box->addWidget(new QCheckBox(holder));
        grdContacts->setCellWidget(row, ColTick, holder);
        auto* name = new QTableWidgetItem(q.AsString(QStringLiteral("Name")) + QLatin1Char(' ') +
                                          q.AsString(QStringLiteral("Surname")));
        name->setFlags(Qt::ItemIsEnabled);
        grdContacts->setItem(row, ColName, name);
        auto* cell = new QTableWidgetItem(q.AsString(QStringLiteral("CellPhone")));
        cell->setFlags(Qt::ItemIsEnabled);
        cell->setTextAlignment(Qt::AlignCenter);
        grdContacts->setItem(row, ColCell, cell);
        ++row;
    }
    q.Close();
}

QCheckBox* TfrmVTX930::TickBox(int row) const
{
    QWidget* holder = grdContacts->cellWidget(row, ColTick);
    return holder ? holder->findChild<QCheckBox*>() : nullptr;
}

void TfrmVTX930::btnBrowseClick()
{
    const QString file =
        QFileDialog::getOpenFileName(this, QStringLiteral("Attach a PDF to WhatsApp Message"), Session.Env.PDFDir,
                                     QStringLiteral("All PDF Files (*.*);;PDF (*.pdf)"));
    if (!file.isEmpty())
        edAttachment->setText(file);
}

bool TfrmVTX930::ValidateMessage()
{
    sg_ResetStatusPanel(sbStatus, 1);
    if (!swam_LoadSettings()) {
        sg_ShowErrorMessage(QStringLiteral("999-99"), swamCheckMessage, QStringLiteral("VTX930"), QStringLiteral("Validation"));
        edCellNo->setFocus();
        return false;
    }
    int ticked = 0;
    for (int r = 0; r < grdContacts->rowCount(); ++r)
        if (QCheckBox* box = TickBox(r); box && box->isChecked())
            ++ticked;
    const QString numbers = edCellNo->text().trimmed();
    if (ticked == 0 && numbers.isEmpty()) {
        sg_SetStatusMessage(QStringLiteral("Error"), QStringLiteral("Enter the WhatsApp Number"), sbStatus, 1);
        edCellNo->setFocus();
        return false;
    }
    if (memTitle->toPlainText().trimmed().isEmpty()) {
        sg_SetStatusMessage(QStringLiteral("Error"), QStringLiteral("Enter Message Text"), sbStatus, 1);
        memTitle->setFocus();
        return false;
    }
    const QString attachment = edAttachment->text().trimmed();
    if (!attachment.isEmpty() && !QFileInfo(attachment).isFile()) {
        sg_SetStatusMessage(QStringLiteral("Error"), QStringLiteral("File Attachment was NOT FOUND"), sbStatus, 1);
        edAttachment->setFocus();
        return false;
    }
    // The list is built afresh for every send, so a second press never
    // doubles a number.
    numberList_.clear();
    if (numbers.size() <= 10) {
        if (!numbers.isEmpty())
            numberList_ << numbers;
    } else if (numbers.contains(QLatin1Char(';'))) {
        static const QRegularExpression separators(QStringLiteral("[; ]"));
        numberList_ = numbers.split(separators, Qt::SkipEmptyParts);
    } else {
        numberList_ << numbers;
    }
    return true;
}

void TfrmVTX930::btnSendClick()
{
    if (sending_)
        return;
    if (!ValidateMessage())
        return;
    sending_ = true;
    btnSend->setEnabled(false);
    SentTo.clear();
    FailedTo.clear();

    QStringList targets;
    for (int r = 0; r < grdContacts->rowCount(); ++r)
        if (QCheckBox* box = TickBox(r); box && box->isChecked())
            if (auto* cell = grdContacts->item(r, ColCell))
                targets << cell->text();
    targets << numberList_;

    QString lastReason;
    for (const QString& number : targets) {
        swamPhone = number;
        swamMessage = memTitle->toPlainText();
        swamAttachment = edAttachment->text();
        if (swam_SendMessage()) {
            SentTo << number;
            sg_SetStatusMessage(QStringLiteral("Msg"), QStringLiteral("Message Sent to ") + number, sbStatus, 1);
        } else {
            FailedTo << number;
            lastReason = Session.LastError.Message;
        }
    }
    sending_ = false;
    btnSend->setEnabled(true);

    if (FailedTo.isEmpty()) {
        tmrClose->start();
        return;
    }
    sg_SetStatusMessage(QStringLiteral("Error"), QStringLiteral("Message NOT Sent to ") + FailedTo.join(QStringLiteral("; ")),
                        sbStatus, 1);
    sg_ShowErrorMessage(QStringLiteral("999-99"),
                        QStringLiteral("Message NOT Sent to ") + FailedTo.join(QStringLiteral("; ")) +
                            QStringLiteral("\r\r") + lastReason,
                        QStringLiteral("VTX930"), QStringLiteral("btnSendClick"));
}
