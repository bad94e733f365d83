#include "TfrmREP000P.h"

#include "session/dialogs/SysFormKit.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

TfrmREP000P::TfrmREP000P(const std::vector<rawprint::PrinterInfo>& printers, const QString& defaultPrinter, int pageCount,
                         int currentPage, QWidget* parent)
    : TModalForm(parent), printers_(printers), pageCount_(std::max(pageCount, 1)),
      currentPage_(std::clamp(currentPage, 1, std::max(pageCount, 1)))
{
    setWindowTitle(QStringLiteral("Print Report"));
    auto* lay = new QVBoxLayout(this);

    auto* printerBox = new QGroupBox(QStringLiteral("Printer"), this);
    auto* form = new QFormLayout(printerBox);
    cbPrinter = new QComboBox(printerBox);
    cbPrinter->setObjectName(QStringLiteral("cbPrinter"));
    int chosen = 0;
    for (std::size_t i = 0; i < printers_.size(); ++i) {
        const auto& p = printers_[i];
        QString text = QString::fromStdString(p.name);
        if (!p.info.empty() && p.info != p.name)
            text += QStringLiteral(" - ") + QString::fromStdString(p.info);
        cbPrinter->addItem(text, QString::fromStdString(p.name));
        if (QString::fromStdString(p.name) == defaultPrinter)
            chosen = static_cast<int>(i);
    }
    cbPrinter->setCurrentIndex(chosen);
    form->addRow(QStringLiteral("&Name:"), cbPrinter);
    lblState = new QLabel(printerBox);
    lblState->setObjectName(QStringLiteral("lblState"));
    form->addRow(QStringLiteral("Status:"), lblState);
    lay->addWidget(printerBox);

    auto* rangeBox = new QGroupBox(QStringLiteral("Page range"), this);
    auto* range = new QVBoxLayout(rangeBox);
    rbAll = new QRadioButton(QStringLiteral("&All"), rangeBox);
    rbCurrent = new QRadioButton(QStringLiteral("C&urrent page"), rangeBox);
    rbPages = new QRadioButton(QStringLiteral("Pa&ges"), rangeBox);
    rbAll->setChecked(true);
    edFrom = new QSpinBox(rangeBox);
    edTo = new QSpinBox(rangeBox);
    edFrom->setObjectName(QStringLiteral("edFrom"));
    edTo->setObjectName(QStringLiteral("edTo"));
    for (QSpinBox* b : {edFrom, edTo})
        b->setRange(1, pageCount_);
    edFrom->setValue(1);
    edTo->setValue(pageCount_);
    range->addWidget(rbAll);
    range->addWidget(rbCurrent);
    auto* pagesRow = new QHBoxLayout;
    pagesRow->addWidget(rbPages);
    pagesRow->addWidget(edFrom);
    pagesRow->addWidget(new QLabel(QStringLiteral("to"), rangeBox));
    pagesRow->addWidget(edTo);
    pagesRow->addStretch(1);
    range->addLayout(pagesRow);
    lay->addWidget(rangeBox);

    auto* copiesRow = new QHBoxLayout;
    edCopies = new QSpinBox(this);
    edCopies->setObjectName(QStringLiteral("edCopies"));
    edCopies->setRange(1, 999);
    auto* copiesLabel = new QLabel(QStringLiteral("Number of &copies:"), this);
    copiesLabel->setBuddy(edCopies);
    copiesRow->addWidget(copiesLabel);
    copiesRow->addWidget(edCopies);
    copiesRow->addStretch(1);
    lay->addLayout(copiesRow);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("&Print"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    lay->addLayout(buttons);
    sbStatus = sg_NewStatusBar(this, QStringLiteral("REP000P"), QStringLiteral("Print Report"));
    lay->addWidget(sbStatus);

    // Typing a page picks "Pages"; the range never runs backwards.
    for (QSpinBox* b : {edFrom, edTo})
        connect(b, &QSpinBox::valueChanged, this, [this] { rbPages->setChecked(true); });
    connect(edFrom, &QSpinBox::valueChanged, this, [this](int v) { edTo->setValue(std::max(v, edTo->value())); });
    connect(edTo, &QSpinBox::valueChanged, this, [this](int v) { edFrom->setValue(std::min(v, edFrom->value())); });
    connect(cbPrinter, &QComboBox::currentIndexChanged, this, &TfrmREP000P::ShowState);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    ShowState();
    cbPrinter->setFocus();
}

void TfrmREP000P::ShowState()
{
    const int i = cbPrinter->currentIndex();
    if (i < 0 || i >= static_cast<int>(printers_.size())) {
        lblState->clear();
        return;
    }
    const auto& p = printers_[static_cast<std::size_t>(i)];
    QString state = p.state == 5 ? QStringLiteral("Stopped") : p.state == 4 ? QStringLiteral("Printing") : QStringLiteral("Ready");
    if (!p.accepting)
        state += QStringLiteral(", not accepting jobs");
    if (!p.location.empty())
        state += QStringLiteral(" (") + QString::fromStdString(p.location) + QLatin1Char(')');
    lblState->setText(state);
}

QString TfrmREP000P::Printer() const
{
    return cbPrinter->currentData().toString();
}

int TfrmREP000P::Copies() const
{
    return edCopies->value();
}

int TfrmREP000P::FromPage() const
{
    if (rbCurrent->isChecked())
        return currentPage_;
    return rbPages->isChecked() ? edFrom->value() : 1;
}

int TfrmREP000P::ToPage() const
{
    if (rbCurrent->isChecked())
        return currentPage_;
    return rbPages->isChecked() ? edTo->value() : pageCount_;
}

QVariantMap TfrmREP000P::fields() const
{
    QStringList names;
    for (int i = 0; i < cbPrinter->count(); ++i)
        names << cbPrinter->itemData(i).toString();
    return {{QStringLiteral("Printers"), names},
            {QStringLiteral("Printer"), Printer()},
            {QStringLiteral("Copies"), Copies()},
            {QStringLiteral("FromPage"), FromPage()},
            {QStringLiteral("ToPage"), ToPage()}};
}

void TfrmREP000P::answer(const QString& reply)
{
    if (reply == QLatin1String("OK"))
        btnOK->click();
    else
        btnCancel->click();
}
