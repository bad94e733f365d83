#include "TfrmKWP210A.h"

#include "session/data/DataVTX.h"
#include "session/dialogs/SysFormKit.h"
#include "session/SysFuncGlobal.h"
#include "session/SysLoadData.h"
#include "session/SysSession.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString money(double v)
{
    return QString::asprintf("%.2f", v);
}

} // namespace

TfrmKWP210A::TfrmKWP210A(QWidget* parent)
    : TModalForm(parent), Query1(QStringLiteral("Query1"), gData ? &gData->Veltrix : nullptr)
{
    setWindowTitle(QStringLiteral("Transaction Details"));

    auto box = [this](const QString& label) {
        auto* e = new QLineEdit(this);
        e->setReadOnly(true);
        e->setObjectName(label);
        boxes_.insert(label, e);
        return e;
    };
    auto form = [&box](QWidget* parent, const QStringList& labels) {
        auto* f = new QFormLayout(parent);
        for (const QString& l : labels)
            f->addRow(l, box(l));
        return f;
    };

    // Page "Transaction Details": two columns of boxes.
    auto* page1 = new QWidget(this);
    auto* p1 = new QHBoxLayout(page1);
    auto* left = new QWidget(page1);
    QFormLayout* lf = form(left, {QStringLiteral("Txan.No."), QStringLiteral("Txan.Date"), QStringLiteral("Period"),
                                  QStringLiteral("Document No."), QStringLiteral("Reference"), QStringLiteral("Details")});
    auto* amountRow = new QHBoxLayout;
    amountRow->addWidget(box(QStringLiteral("Amount")));
    edDrCr = new QLineEdit(this);
    edDrCr->setObjectName(QStringLiteral("edDrCr"));
    edDrCr->setReadOnly(true);
    edDrCr->setFixedWidth(40);
    amountRow->addWidget(edDrCr);
    lf->addRow(QStringLiteral("Amount"), amountRow);
    for (const QString& l : {QStringLiteral("VAT Amount"), QStringLiteral("VAT Code/Rate"), QStringLiteral("Txan.Balance"),
                             QStringLiteral("Discount"), QStringLiteral("Discount VAT")})
        lf->addRow(l, box(l));
    auto* right = new QWidget(page1);
    form(right, {QStringLiteral("Txan.Type"), QStringLiteral("Source Branch"), QStringLiteral("Payment Due"),
                 QStringLiteral("Payment Method"), QStringLiteral("Payment Ref."), QStringLiteral("Paid Amount"),
                 QStringLiteral("Payment Status"), QStringLiteral("Payment Date"), QStringLiteral("GL.Trace No.")});
    p1->addWidget(left, 1);
    p1->addWidget(right, 1);

    // Page "Balances".
    auto* page2 = new QWidget(this);
    auto* p2 = new QHBoxLayout(page2);
    auto* balances = new QGroupBox(QStringLiteral("[ Balances ]"), page2);
    form(balances, {QStringLiteral("Current"), QStringLiteral("30 Days"), QStringLiteral("60 Days"), QStringLiteral("90 Days"),
                    QStringLiteral("120 Days"), QStringLiteral("150 Days"), QStringLiteral("180 Days"),
                    QStringLiteral("Over 180 Days")});
    auto* stamp = new QGroupBox(QStringLiteral("[ Time Stamp ]"), page2);
    form(stamp, {QStringLiteral("Date"), QStringLiteral("Time"), QStringLiteral("User"), QStringLiteral("Machine")});
    auto* base = new QWidget(page2);
    form(base, {QStringLiteral("Base Doc.Type"), QStringLiteral("Base Doc.No."), QStringLiteral("Base Doc.Date"),
                QStringLiteral("Previous Posting")});
    auto* rightCol = new QVBoxLayout;
    rightCol->addWidget(stamp);
    rightCol->addWidget(base);
    rightCol->addStretch(1);
    p2->addWidget(balances, 1);
    p2->addLayout(rightCol, 1);

    pgMain = new QTabWidget(this);
    pgMain->setObjectName(QStringLiteral("pgMain"));
    pgMain->addTab(page1, QStringLiteral("Transaction Details"));
    pgMain->addTab(page2, QStringLiteral("Balances"));
    sg_PageKeys(pgMain);

    for (const char* money : {"Amount", "VAT Amount", "Txan.Balance", "Discount", "Discount VAT", "Paid Amount", "Current",
                              "30 Days", "60 Days", "90 Days", "120 Days", "150 Days", "180 Days", "Over 180 Days"})
        boxes_.value(QString::fromLatin1(money))->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* btnExit = new QPushButton(QStringLiteral("Exit"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    btnExit->setAutoDefault(false);
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnExit);

    StatusBar1 = sg_NewStatusBar(this, QStringLiteral("KWP210A"), QStringLiteral("Debtors : Transaction Details"), 80);

    auto* lay = new QVBoxLayout(this);
    lay->addWidget(pgMain, 1);
    lay->addLayout(buttons);
    lay->addWidget(StatusBar1);
    resize(760, 470);
}

QVariantMap TfrmKWP210A::fields() const
{
    QVariantMap m{{QStringLiteral("xRecID"), xRecID}, {QStringLiteral("Title"), windowTitle()}};
    for (auto it = boxes_.begin(); it != boxes_.end(); ++it)
        m.insert(it.key(), it.value()->text());
    m.insert(QStringLiteral("DrCr"), edDrCr->text());
    return m;
}

void TfrmKWP210A::answer(const QString& reply)
{
    Q_UNUSED(reply);
    if (!shown_)
        FormShow();
    reject();
}

void TfrmKWP210A::showEvent(QShowEvent* e)
{
    TModalForm::showEvent(e);
    if (!shown_)
        FormShow();
}

void TfrmKWP210A::done(int r)
{
    Query1.Close();
    TModalForm::done(r);
}

void TfrmKWP210A::FormShow()
{
    shown_ = true;
    xReturn = QStringLiteral("START");
    ExtractData();
}

void TfrmKWP210A::ExtractData()
{
    Query1.Close();
    Query1.SQL = QStringList{QStringLiteral("SELECT * FROM DEBTxan "),
                             QStringLiteral(" WHERE RecID = ") + QuotedStr(QString::number(xRecID))};
    if (!Query1.Open()) {
        const QString error = Query1.ErrorText();
        Query1.Close();
        sg_ShowErrorMessage(QStringLiteral("999999"), QStringLiteral("SQL Error on Table: DEBTXAN :-") + QLatin1Char('\r') + error,
                            QStringLiteral("KWP210A"), QStringLiteral("ExtractData"));
        return;
    }
    if (Query1.IsEmpty()) {
        Query1.Close();
        return;
    }
    const TQuery& q = Query1;
    auto text = [&q](const char* f) { return q.AsString(QString::fromLatin1(f)); };
    auto num = [&q](const char* f) { return money(q.AsFloat(QString::fromLatin1(f))); };
    auto set = [this](const char* label, const QString& value) { boxes_.value(QString::fromLatin1(label))->setText(value); };

    set("Txan.No.", text("TxNo"));
    set("Txan.Date", text("TranDate"));
    set("Period", text("AP"));
    set("Document No.", text("DocNo"));
    set("Reference", text("Reference"));
    set("Details", text("Details"));
    set("Amount", num("Amount"));
    const QString drCr = text("DrCr");
    edDrCr->setText(drCr == QLatin1String("D") ? QStringLiteral("DR") : drCr == QLatin1String("C") ? QStringLiteral("CR") : QString());
    set("VAT Amount", num("VATAmount"));
    const double rate = q.AsFloat(QStringLiteral("VATRate"));
    set("VAT Code/Rate", rate != 0 ? text("VATCode") + QStringLiteral("  [") + text("VATRate") + QStringLiteral(" %]") : QString());
    set("Txan.Balance", num("Balance"));
    set("Discount", num("Discount"));
    set("Discount VAT", num("DiscVATAmount"));
    set("Payment Due", text("PaymentDue"));
    set("Payment Method", text("PaymentMethod"));
    set("Payment Ref.", text("PaymentRef"));
    set("Paid Amount", num("PaidAmount"));
    set("Payment Status", text("PaymentStatus"));
    set("Payment Date", text("PaymentDate"));
    set("GL.Trace No.", text("GLTrace"));
    set("Current", num("DCURR"));
    set("30 Days", num("D030"));
    set("60 Days", num("D060"));
    set("90 Days", num("D090"));
    set("120 Days", num("D120"));
    set("150 Days", num("D150"));
    set("180 Days", num("D180"));
    set("Over 180 Days", num("DOver"));
    set("Date", text("DTODate"));
    set("Time", text("DTOTime"));
    set("User", text("DTOUser"));
    set("Machine", text("DTOMacID"));
    set("Base Doc.Type", text("BaseDocType"));
    set("Base Doc.No.", text("BaseDocNo"));
    set("Base Doc.Date", text("BaseDocDate"));
    set("Previous Posting", text("PreviousPost"));
    const QString txTp = text("TxTp");
    const QString sourceBranch = text("SourceBranch");
    Query1.Close();

    // The look-ups use the shared queries, so they run after this one is read.
    set("Txan.Type", txTp + QStringLiteral(" - ") + sld_GetTxDesc(txTp));
    sld_GetBranchName(Session.Company.CO, sourceBranch);
    set("Source Branch", Session.Scratch.S[2]);
}
