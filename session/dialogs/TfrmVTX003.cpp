#include "session/dialogs/TfrmVTX003.h"

#include "session/data/DataVTX.h"
#include "session/dialogs/SysFormKit.h"
#include "session/SysFuncGlobal.h"
#include "session/SysLoadCommon.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kTitle = QStringLiteral("Select an Accounting Period");

enum Column { colAP, colFromDate, colToDate, colActive, colOpen, colCount };

QTableWidgetItem* textItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

// A read-only tick box, ticked for "Y".
QTableWidgetItem* checkItem(const QString& flag)
{
    auto* item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setCheckState(flag.trimmed().compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0 ? Qt::Checked : Qt::Unchecked);
    return item;
}

} // namespace

TfrmVTX003::TfrmVTX003(QWidget* parent) : TModalForm(parent), Query1(QStringLiteral("Query1"), gData ? &gData->Veltrix : nullptr)
{
    setWindowTitle(kTitle);

    acSelect = new QAction(QStringLiteral("Select"), this);
    acSelect->setObjectName(QStringLiteral("acSelect"));
    acExit = new QAction(QStringLiteral("Exit"), this);
    acExit->setObjectName(QStringLiteral("acExit"));
    acExit->setShortcut(QKeySequence(Qt::Key_Escape));
    addAction(acExit);
    connect(acSelect, &QAction::triggered, this, &TfrmVTX003::acSelectExecute);
    connect(acExit, &QAction::triggered, this, &TfrmVTX003::acExitExecute);

    // Navigation bar: one group, "Options".
    auto* nav = new QFrame(this);
    nav->setFrameShape(QFrame::StyledPanel);
    auto* navLay = new QVBoxLayout(nav);
    navLay->addWidget(sg_NavGroupLabel(QStringLiteral("Options"), nav));
    dxSelect = sg_NavItem(acSelect, nav);
    dxSelect->setObjectName(QStringLiteral("dxSelect"));
    dxExit = sg_NavItem(acExit, nav);
    dxExit->setObjectName(QStringLiteral("dxExit"));
    navLay->addWidget(dxSelect);
    navLay->addWidget(dxExit);
    navLay->addStretch(1);
    nav->setFixedWidth(120);

    grdPeriods = new QTableWidget(0, colCount, this);
    grdPeriods->setObjectName(QStringLiteral("grdPeriods"));
    grdPeriods->setHorizontalHeaderLabels(
        {QStringLiteral("Period"), QStringLiteral("From Date"), QStringLiteral("To Date"), QStringLiteral("Active"), QStringLiteral("Open")});
    grdPeriods->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdPeriods->setSelectionMode(QAbstractItemView::SingleSelection);
    grdPeriods->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the grid for the next control; the arrows move in it.
    grdPeriods->setTabKeyNavigation(false);
    grdPeriods->verticalHeader()->hide();
    grdPeriods->horizontalHeader()->setStretchLastSection(true);
    connect(grdPeriods, &QTableWidget::cellDoubleClicked, this, [this](int, int) { acSelectExecute(); });

    StatusBar1 = sg_NewStatusBar(this, QStringLiteral("VTX003"), kTitle);

    auto* body = new QHBoxLayout;
    body->addWidget(nav);
    body->addWidget(grdPeriods, 1);
    auto* main = new QVBoxLayout(this);
    main->addLayout(body, 1);
    main->addWidget(StatusBar1);

    resize(560, 380);
}

QVariantMap TfrmVTX003::fields() const
{
    return {{QStringLiteral("xAP"), xAP},
            {QStringLiteral("xAPFrom"), xAPFrom},
            {QStringLiteral("xAPTo"), xAPTo},
            {QStringLiteral("xAPDates"), xAPDates},
            {QStringLiteral("Title"), windowTitle()}};
}

void TfrmVTX003::showEvent(QShowEvent* e)
{
    TModalForm::showEvent(e);
    if (!e->spontaneous())
        FormShow();
}

void TfrmVTX003::FormShow()
{
    shown_ = true;
    xAP = 0;
    xAPFrom.clear();
    xAPTo.clear();
    xAPDates.clear();
    BuildGrid();
    grdPeriods->setFocus();
}

void TfrmVTX003::BuildGrid()
{
    grdPeriods->setRowCount(0);
    Query1.Close();
    Query1.SQL = {QStringLiteral("SELECT * FROM SYSAP WITH (NOLOCK) "), QStringLiteral(" WHERE [CO] = ") + QuotedStr(Session.Company.CO),
                  QStringLiteral(" ORDER BY [AP]")};
    if (!Query1.Open()) {
        const QString error = Query1.ErrorText();
        Query1.Close();
        sg_ShowErrorMessage(QStringLiteral("900001"), QStringLiteral("SQL Error on Table: SYSAP :-\r") + error, QStringLiteral("VTX003"),
                            QStringLiteral("BuildGrid"));
        return;
    }
    int current = 0;
    grdPeriods->setRowCount(Query1.RecordCount());
    for (Query1.First(); !Query1.Eof(); Query1.Next()) {
        const int row = Query1.RecNo() - 1;
        const int ap = Query1.AsInteger(QStringLiteral("AP"));
        auto* apItem = textItem(QString::number(ap));
        apItem->setData(Qt::UserRole, ap);
        apItem->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grdPeriods->setItem(row, colAP, apItem);
        grdPeriods->setItem(row, colFromDate, textItem(Query1.AsString(QStringLiteral("FromDate"))));
        grdPeriods->setItem(row, colToDate, textItem(Query1.AsString(QStringLiteral("ToDate"))));
        grdPeriods->setItem(row, colActive, checkItem(Query1.AsString(QStringLiteral("APACTIVE"))));
        grdPeriods->setItem(row, colOpen, checkItem(Query1.AsString(QStringLiteral("APOPEN"))));
        if (ap == Session.Period.AP)
            current = row;
    }
    if (grdPeriods->rowCount() > 0)
        grdPeriods->setCurrentCell(current, colAP);
}

void TfrmVTX003::acSelectExecute()
{
    const int row = grdPeriods->currentRow();
    if (grdPeriods->rowCount() == 0 || row < 0)
        return;
    xAP = grdPeriods->item(row, colAP)->data(Qt::UserRole).toInt();
    xAPFrom = grdPeriods->item(row, colFromDate)->text();
    xAPTo = grdPeriods->item(row, colToDate)->text();
    xAPDates = xAPFrom + QStringLiteral(" - ") + xAPTo;
    accept();
}

void TfrmVTX003::acExitExecute()
{
    reject();
}

void TfrmVTX003::done(int r)
{
    Query1.Close();
    TModalForm::done(r);
}

void TfrmVTX003::keyPressEvent(QKeyEvent* e)
{
    // The grid passes Enter on; the dialog has no default button to take it.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        acSelectExecute();
        return;
    }
    TModalForm::keyPressEvent(e);
}

void TfrmVTX003::answer(const QString& reply)
{
    if (!shown_)
        FormShow();
    if (reply == QLatin1String("SELECT") || reply == QLatin1String("OK"))
        acSelectExecute();
    if (result() != QDialog::Accepted)
        reject();
}
