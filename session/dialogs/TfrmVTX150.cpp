#include "session/dialogs/TfrmVTX150.h"
#include "session/DataGrid.h"

#include "session/data/DataVTX.h"
#include "session/dialogs/SysFormKit.h"
#include "session/SysFuncGlobal.h"
#include "session/SysLoadData.h"
#include "session/cxTextStorage.h"

#include <QAction>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kProgram = QStringLiteral("VTX150");
const QString kTitle = QStringLiteral("Data Grid Filters");

enum Column { colUserCode, colFilterDesc, colSubKey, colGridID, colCount };

QLineEdit* readOnlyField(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

QTableWidgetItem* textItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

} // namespace

TfrmVTX150::TfrmVTX150(QWidget* parent)
    : TModalForm(parent), Query1(QStringLiteral("Query1"), gData ? &gData->Veltrix : nullptr)
{
    setWindowTitle(kTitle);

    acApply = sg_FormAction(this, "acApply", QStringLiteral("Apply Filter"), QKeySequence(Qt::Key_F10));
    acExit = sg_FormAction(this, "acExit", QStringLiteral("Exit"), QKeySequence(Qt::Key_Escape));
    acSelect = sg_FormAction(this, "acSelect", QStringLiteral("Select Filter"));
    acSaveFilter = sg_FormAction(this, "acSaveFilter", QStringLiteral("Save Filter"), QKeySequence(Qt::Key_F9));
    acDelete = sg_FormAction(this, "acDelete", QStringLiteral("Delete Filter"));
    acAllUsers = sg_FormAction(this, "acAllUsers", QStringLiteral("Show ALL Users"));
    acUpdate = sg_FormAction(this, "acUpdate", QStringLiteral("Update "), QKeySequence(Qt::Key_F8));
    connect(acApply, &QAction::triggered, this, &TfrmVTX150::acApplyExecute);
    connect(acExit, &QAction::triggered, this, &TfrmVTX150::acExitExecute);
    connect(acSelect, &QAction::triggered, this, &TfrmVTX150::acSelectExecute);
    connect(acSaveFilter, &QAction::triggered, this, &TfrmVTX150::acSaveFilterExecute);
    connect(acDelete, &QAction::triggered, this, &TfrmVTX150::acDeleteExecute);
    connect(acAllUsers, &QAction::triggered, this, &TfrmVTX150::acAllUsersExecute);
    connect(acUpdate, &QAction::triggered, this, &TfrmVTX150::btnUpdateClick);

    QFrame* nav = sg_NavBar(this,
                            {{QStringLiteral("Options"), {acApply, acExit}},
                             {QStringLiteral("Functions"), {acSelect, acSaveFilter, acDelete, acAllUsers}}},
                            140);

    // Heading: the form, the selected filter and its id.
    edFormCode = readOnlyField(this, "edFormCode");
    edFormCode->setFixedWidth(120);
    edFormName = readOnlyField(this, "edFormName");
    edSelected = readOnlyField(this, "edSelected");
    lblID = new QLabel(QStringLiteral("ID : "), this);
    lblID->setObjectName(QStringLiteral("lblID"));
    lblID->setMinimumWidth(80);
    auto* heading = new QGridLayout;
    heading->addWidget(new QLabel(QStringLiteral("Filters for Form "), this), 0, 0);
    heading->addWidget(edFormCode, 0, 1);
    heading->addWidget(edFormName, 0, 2, 1, 2);
    heading->addWidget(new QLabel(QStringLiteral("Selected Filter"), this), 1, 0);
    heading->addWidget(edSelected, 1, 1, 1, 2);
    heading->addWidget(lblID, 1, 3);
    heading->setColumnStretch(2, 1);

    FilterControl = new TGridFilterEditor(this);
    FilterControl->setObjectName(QStringLiteral("FilterControl"));

    grdFilters = new QTableWidget(0, colCount, this);
    grdFilters->setObjectName(QStringLiteral("grdFilters"));
    grdFilters->setHorizontalHeaderLabels(
        {QStringLiteral("User Code"), QStringLiteral("Filter Description"), QStringLiteral("SubKey"), QStringLiteral("GridID")});
    grdFilters->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdFilters->setSelectionMode(QAbstractItemView::SingleSelection);
    grdFilters->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the grid for the next control; the arrows move in it.
    grdFilters->setTabKeyNavigation(false);
    grdFilters->verticalHeader()->hide();
    grdFilters->setColumnWidth(colUserCode, 90);
    grdFilters->setColumnWidth(colFilterDesc, 330);
    grdFilters->horizontalHeader()->setStretchLastSection(true);
    grdFilters->setColumnHidden(colUserCode, true);
    connect(grdFilters, &QTableWidget::cellDoubleClicked, this, [this](int, int) { acSelectExecute(); });

    // The panel that names a filter before it is saved.
    pnlSave = new QFrame(this);
    pnlSave->setObjectName(QStringLiteral("pnlSave"));
    pnlSave->setFrameShape(QFrame::StyledPanel);
    edFilterDesc = new QLineEdit(pnlSave);
    edFilterDesc->setObjectName(QStringLiteral("edFilterDesc"));
    edFilterDesc->setMaxLength(100);
    connect(edFilterDesc, &QLineEdit::textEdited, this, [this](const QString& t) {
        const QString upper = t.toUpper();
        if (upper != t) {
            const int pos = edFilterDesc->cursorPosition();
            edFilterDesc->setText(upper);
            edFilterDesc->setCursorPosition(pos);
        }
    });
    btnSaveAs = new QPushButton(QStringLiteral("Save As..."), pnlSave);
    btnSaveAs->setObjectName(QStringLiteral("btnSaveAs"));
    btnCancel = new QPushButton(QStringLiteral("Cancel"), pnlSave);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnUpdate = new QPushButton(QStringLiteral("Update "), pnlSave);
    btnUpdate->setObjectName(QStringLiteral("btnUpdate"));
    btnUpdate->setToolTip(QStringLiteral("Update  [F8]"));
    for (QPushButton* b : {btnSaveAs, btnCancel, btnUpdate})
        b->setAutoDefault(false);
    connect(btnSaveAs, &QPushButton::clicked, this, &TfrmVTX150::btnSaveAsClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmVTX150::btnCancelClick);
    connect(btnUpdate, &QPushButton::clicked, this, &TfrmVTX150::btnUpdateClick);
    auto* panelLay = new QHBoxLayout(pnlSave);
    panelLay->addWidget(new QLabel(QStringLiteral("Filter Description"), pnlSave));
    panelLay->addWidget(edFilterDesc, 1);
    panelLay->addWidget(btnSaveAs);
    panelLay->addWidget(btnCancel);
    panelLay->addWidget(btnUpdate);
    pnlSave->hide();
    acUpdate->setEnabled(false);

    StatusBar1 = sg_NewStatusBar(this, kProgram, QStringLiteral("Data Grid Filter Utility"));

    auto* right = new QVBoxLayout;
    right->addLayout(heading);
    right->addWidget(FilterControl, 3);
    right->addWidget(pnlSave);
    right->addWidget(grdFilters, 2);
    auto* body = new QHBoxLayout;
    body->addWidget(nav);
    body->addLayout(right, 1);
    auto* main = new QVBoxLayout(this);
    main->addLayout(body, 1);
    main->addWidget(StatusBar1);
    resize(860, 560);
}

QVariantMap TfrmVTX150::fields() const
{
    return {{QStringLiteral("xFormCode"), xFormCode},
            {QStringLiteral("xFormName"), xFormName},
            {QStringLiteral("xSubKey"), xSubKey},
            {QStringLiteral("xReturn"), xReturn},
            {QStringLiteral("Title"), windowTitle()}};
}

void TfrmVTX150::showEvent(QShowEvent* e)
{
    TModalForm::showEvent(e);
    if (!e->spontaneous() && !shown_)
        FormShow();
}

void TfrmVTX150::FormShow()
{
    shown_ = true;
    // The editor offers the view's columns and starts from its current filter.
    QStringList names, captions;
    if (xDBTableView && xDBTableView->model()) {
        const QAbstractItemModel* model = xDBTableView->model();
        const QHeaderView* header = xDBTableView->horizontalHeader();
        for (int visual = 0; visual < header->count(); ++visual) {
            const int logical = header->logicalIndex(visual);
            names << sg_GridColumnName(model, logical);
            captions << model->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
        }
    }
    FilterControl->SetColumns(names, captions);
    FilterControl->SetFilter(sg_GridFilter(xDBTableView));
    edFormCode->setText(xFormCode);
    edFormName->setText(xFormName);
    sAllUsers = QStringLiteral("N");
    xReturn = QStringLiteral("START");
    BuildGrid();
}

void TfrmVTX150::BuildGrid()
{
    grdFilters->setRowCount(0);
    grdFilters->setColumnHidden(colUserCode, sAllUsers != QLatin1String("Y"));
    Query1.Close();
    Query1.SQL = {QStringLiteral("SELECT * FROM SysGridFilter WITH (NOLOCK) ")};
    if (sAllUsers == QLatin1String("N")) {
        Query1.SQL << QStringLiteral(" WHERE [UserCode] = ") + QuotedStr(Session.User.UserCode)
                   << QStringLiteral(" AND [FormCode] = ") + QuotedStr(xFormCode);
    } else {
        Query1.SQL << QStringLiteral(" WHERE [FormCode] = ") + QuotedStr(xFormCode);
    }
    if (!xSubKey.trimmed().isEmpty())
        Query1.SQL << QStringLiteral(" AND [SubKey] = ") + QuotedStr(xSubKey);
    Query1.SQL << QStringLiteral(" ORDER BY [FilterDesc] ");
    if (!Query1.Open()) {
        const QString error = Query1.ErrorText();
        Query1.Close();
        sg_ShowErrorMessage(QStringLiteral("999999"), QStringLiteral("SQL Error on Table: SysGridFilters :-\r") + error, kProgram,
                            QStringLiteral("BuildGrid"));
        return;
    }
    grdFilters->setRowCount(Query1.RecordCount());
    for (Query1.First(); !Query1.Eof(); Query1.Next()) {
        const int row = Query1.RecNo() - 1;
        grdFilters->setItem(row, colUserCode, textItem(Query1.AsString(QStringLiteral("UserCode"))));
        grdFilters->setItem(row, colFilterDesc, textItem(Query1.AsString(QStringLiteral("FilterDesc"))));
        grdFilters->setItem(row, colSubKey, textItem(Query1.AsString(QStringLiteral("SubKey"))));
        auto* id = textItem(QString::number(Query1.AsInteger(QStringLiteral("GridID"))));
        id->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        id->setData(Qt::UserRole, row); // the row of Query1
        grdFilters->setItem(row, colGridID, id);
    }
    if (grdFilters->rowCount() > 0)
        grdFilters->setCurrentCell(0, colFilterDesc);
}

void TfrmVTX150::acAllUsersExecute()
{
    sAllUsers = sAllUsers == QLatin1String("N") ? QStringLiteral("Y") : QStringLiteral("N");
    acAllUsers->setText(sAllUsers == QLatin1String("Y") ? QStringLiteral("Show This User") : QStringLiteral("Show ALL Users"));
    BuildGrid();
}

void TfrmVTX150::acSelectExecute()
{
    const int row = grdFilters->currentRow();
    if (row < 0 || row >= grdFilters->rowCount() || !Query1.Active())
        return;
    const int qRow = grdFilters->item(row, colGridID)->data(Qt::UserRole).toInt();
    const db::Result& r = Query1.Result();
    sGridID = static_cast<int>(r.value(static_cast<std::size_t>(qRow), "GridID").toInt());
    sCO = QString::fromStdString(r.value(static_cast<std::size_t>(qRow), "CO").toString());
    sBranch = QString::fromStdString(r.value(static_cast<std::size_t>(qRow), "Branch").toString());
    lblID->setText(QStringLiteral("ID : ") + QString::number(sGridID));
    const QString desc = QString::fromStdString(r.value(static_cast<std::size_t>(qRow), "FilterDesc").toString());
    edSelected->setText(desc);
    edFilterDesc->setText(desc);
    const db::Value& criteria = r.value(static_cast<std::size_t>(qRow), "FilterText");
    if (criteria.type() == db::ValueType::Blob) {
        const db::Blob& b = criteria.blob();
        const auto filter = TGridFilter::Load(QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size())));
        if (filter)
            FilterControl->SetFilter(*filter);
    }
}

bool TfrmVTX150::criteriaFit()
{
    // The rows the criteria are for: a data grid's own, unfiltered.
    const QAbstractItemModel* model = xDBTableView ? xDBTableView->model() : nullptr;
    if (const auto* grouped = qobject_cast<const TGridGroupModel*>(model))
        model = grouped->rowsModel()->sourceModel();
    const QString problem = FilterControl->Filter().Problem(model);
    if (problem.isEmpty())
        return true;
    sg_SetStatusMessage(QStringLiteral("Error"), problem, StatusBar1, 1);
    return false;
}

void TfrmVTX150::acApplyExecute()
{
    if (!criteriaFit())
        return;
    xReturn = QStringLiteral("OK");
    sg_SetGridFilter(xDBTableView, FilterControl->Filter());
    accept();
}

void TfrmVTX150::acExitExecute()
{
    xReturn = QStringLiteral("CANCEL");
    reject();
}

void TfrmVTX150::showPanel(bool on)
{
    pnlSave->setVisible(on);
    acUpdate->setEnabled(on);
}

void TfrmVTX150::acSaveFilterExecute()
{
    edFilterDesc->setText(sGridID == 0 ? QString() : edSelected->text());
    showPanel(true);
    edFilterDesc->setFocus();
}

void TfrmVTX150::btnCancelClick()
{
    showPanel(false);
}

bool TfrmVTX150::descriptionGiven()
{
    sg_ResetStatusPanel(StatusBar1, 1);
    if (edFilterDesc->text().trimmed().isEmpty()) {
        sg_SetStatusMessage(QStringLiteral("Error"), QStringLiteral("Enter the Filter Description"), StatusBar1, 1);
        return false;
    }
    return true;
}

QString TfrmVTX150::filterKey(const QString& co, const QString& branch, int gridID)
{
    const auto equals = [](const QString& column, const QString& value) {
        return value.trimmed().isEmpty() ? QStringLiteral("([") + column + QStringLiteral("] IS NULL OR [") + column + QStringLiteral("] = '')")
                                         : QLatin1Char('[') + column + QStringLiteral("] = ") + QuotedStr(value);
    };
    return QStringLiteral(" WHERE ") + equals(QStringLiteral("CO"), co) + QStringLiteral(" AND ") + equals(QStringLiteral("Branch"), branch) +
           QStringLiteral(" AND [GridID] = ") + QuotedStr(QString::number(gridID));
}

bool TfrmVTX150::writeWithCriteria(const QString& statement, const QString& key, const QString& routine)
{
    if (!criteriaFit())
        return false;
    // The row and its criteria go in one transaction: a failure leaves neither.
    sg_AddSQL(statement, QStringLiteral("NEW"));
    const QString text = Session.SQLBatch1.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n") +
                         QStringLiteral("UPDATE SysGridFilter SET ") + QStringLiteral(" FilterText = :imgBlob") + key;
    Session.SQLBatch1.clear();
    const QByteArray bytes = FilterControl->Filter().Save();
    TQuery& q = gData->vUpdTemplate;
    q.Close();
    q.SQL = QStringList{text};
    const bool ok = q.Connection->execParams(text.toStdString(), {{"imgBlob", db::Value(db::Blob(bytes.begin(), bytes.end()))}});
    q.Close();
    if (!ok)
        sg_ShowErrorMessage(QStringLiteral("900001"),
                            QStringLiteral("SQL Error on Table: SysGridFilter :-\r") + QString::fromStdString(q.Connection->lastError().message),
                            kProgram, routine);
    return ok;
}

bool TfrmVTX150::saveNew(const QString& routine)
{
    const int gridID = sg_GenerateDocNo(Session.Company.CO, Session.Branch.Branch, QStringLiteral("UTL"), QStringLiteral("UTLGRD")).toInt();
    const QString statement = QStringLiteral("INSERT INTO [SysGridFilter] ( ") +
                              QStringLiteral("[CO], [Branch], [GridID], [UserCode], [FormCode], [SubKey], [FilterDesc] ") +
                              QStringLiteral(" ) VALUES ( ") + QuotedStr(Session.Company.CO) + QLatin1Char(',') +
                              QuotedStr(Session.Branch.Branch) + QLatin1Char(',') + QuotedStr(QString::number(gridID)) + QLatin1Char(',') +
                              QuotedStr(Session.User.UserCode) + QLatin1Char(',') + QuotedStr(xFormCode) + QLatin1Char(',') +
                              QuotedStr(xSubKey) + QLatin1Char(',') + QuotedStr(edFilterDesc->text()) + QLatin1Char(')');
    return writeWithCriteria(statement, filterKey(Session.Company.CO, Session.Branch.Branch, gridID), routine);
}

void TfrmVTX150::btnSaveAsClick()
{
    if (!descriptionGiven())
        return;
    if (!saveNew(QStringLiteral("btnSaveAsClick")))
        return;
    sGridID = 0;
    showPanel(false);
    BuildGrid();
}

void TfrmVTX150::btnUpdateClick()
{
    if (!pnlSave->isVisible() || !descriptionGiven())
        return;
    if (sGridID == 0) {
        if (!saveNew(QStringLiteral("btnUpdateClick")))
            return;
    } else {
        const QString key = filterKey(sCO, sBranch, sGridID);
        const QString statement = QStringLiteral("UPDATE SysGridFilter SET ") + QStringLiteral("[FilterDesc] = ") +
                                  QuotedStr(edFilterDesc->text()) + QLatin1Char(',') + QStringLiteral("[SubKey] = ") + QuotedStr(xSubKey) + key;
        if (!writeWithCriteria(statement, key, QStringLiteral("btnUpdateClick")))
            return;
    }
    sGridID = 0;
    showPanel(false);
    grdFilters->setFocus();
}

void TfrmVTX150::acDeleteExecute()
{
    const int row = grdFilters->currentRow();
    if (row < 0 || row >= grdFilters->rowCount() || !Query1.Active())
        return;
    const std::size_t qRow = static_cast<std::size_t>(grdFilters->item(row, colGridID)->data(Qt::UserRole).toInt());
    const db::Result& r = Query1.Result();
    const QString key = filterKey(QString::fromStdString(r.value(qRow, "CO").toString()),
                                  QString::fromStdString(r.value(qRow, "Branch").toString()),
                                  static_cast<int>(r.value(qRow, "GridID").toInt()));
    const QString desc = grdFilters->item(row, colFilterDesc)->text();
    if (!sg_AskYesNo(QStringLiteral("DELETE"), QStringLiteral("Delete Filter ?") + QLatin1Char('\r') + desc))
        return;
    sg_AddSQL(QStringLiteral("DELETE FROM SysGridFilter ") + key, QStringLiteral("NEW"));
    gData->vtx_ExecSQL(1);
    BuildGrid();
}

void TfrmVTX150::done(int r)
{
    Query1.Close();
    TModalForm::done(r);
}

void TfrmVTX150::answer(const QString& reply)
{
    if (!shown_)
        FormShow();
    if (reply == QLatin1String("OK"))
        acApplyExecute();
    else
        acExitExecute();
}
