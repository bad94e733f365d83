#include "session/dialogs/TfrmCMN005.h"

#include "session/dialogs/SysFormKit.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

TfrmCMN005::TfrmCMN005(QWidget* parent) : TModalForm(parent)
{
    setWindowTitle(QStringLiteral("Grid Customisation Settings"));

    acSave = sg_FormAction(this, "acSave", QStringLiteral("Save Settings"), QKeySequence(Qt::Key_F10));
    acExit = sg_FormAction(this, "acExit", QStringLiteral("Exit"), QKeySequence(Qt::Key_Escape));
    acDefaults = sg_FormAction(this, "acDefaults", QStringLiteral("Restore Defaults"), QKeySequence(Qt::Key_F9));
    acSelectAll = sg_FormAction(this, "acSelectAll", QStringLiteral("Select ALL"), QKeySequence(Qt::Key_F2));
    acDeselectAll = sg_FormAction(this, "acDeselectAll", QStringLiteral("De-Select ALL"), QKeySequence(Qt::Key_F3));
    acMoveUp = sg_FormAction(this, "acMoveUp", QStringLiteral("Move Column UP"), QKeySequence(Qt::CTRL | Qt::Key_Up));
    acMoveDown = sg_FormAction(this, "acMoveDown", QStringLiteral("Move Column DOWN"), QKeySequence(Qt::CTRL | Qt::Key_Down));
    connect(acSave, &QAction::triggered, this, &TfrmCMN005::acSaveExecute);
    connect(acExit, &QAction::triggered, this, &TfrmCMN005::acExitExecute);
    connect(acDefaults, &QAction::triggered, this, &TfrmCMN005::acDefaultsExecute);
    connect(acSelectAll, &QAction::triggered, this, &TfrmCMN005::acSelectAllExecute);
    connect(acDeselectAll, &QAction::triggered, this, &TfrmCMN005::acDeselectAllExecute);
    connect(acMoveUp, &QAction::triggered, this, &TfrmCMN005::acMoveUpExecute);
    connect(acMoveDown, &QAction::triggered, this, &TfrmCMN005::acMoveDownExecute);

    QFrame* nav = sg_NavBar(this,
                            {{QStringLiteral("Options"), {acSave, acExit, acDefaults}},
                             {QStringLiteral("Functions"), {acSelectAll, acDeselectAll}},
                             {QStringLiteral("Order Columns"), {acMoveUp, acMoveDown}}},
                            150);

    auto* hint = new QLabel(QStringLiteral("Click on the checkbox to select or hide a column from being displayed on the grid."), this);
    hint->setWordWrap(true);
    clbColumns = new QListWidget(this);
    clbColumns->setObjectName(QStringLiteral("clbColumns"));
    clbColumns->setSelectionMode(QAbstractItemView::SingleSelection);
    clbColumns->installEventFilter(this);
    connect(clbColumns, &QListWidget::currentRowChanged, this, [this](int) { updateMoveButtons(); });

    auto* right = new QVBoxLayout;
    right->addWidget(hint);
    right->addWidget(clbColumns, 1);

    StatusBar1 = sg_NewStatusBar(this, QStringLiteral("CMN005"), QStringLiteral("Customise Grid Display Settings"));

    auto* body = new QHBoxLayout;
    body->addWidget(nav);
    body->addLayout(right, 1);
    auto* main = new QVBoxLayout(this);
    main->addLayout(body, 1);
    main->addWidget(StatusBar1);
    resize(520, 440);
    updateMoveButtons();
}

QVariantMap TfrmCMN005::fields() const
{
    QStringList items;
    for (int i = 0; i < clbColumns->count(); ++i)
        items << clbColumns->item(i)->text();
    return {{QStringLiteral("xApply"), xApply},
            {QStringLiteral("xSave"), xSave},
            {QStringLiteral("xDelete"), xDelete},
            {QStringLiteral("Items"), items},
            {QStringLiteral("Title"), windowTitle()}};
}

void TfrmCMN005::AddColumn(const QString& caption, bool visible, int column)
{
    auto* item = new QListWidgetItem(caption, clbColumns);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(visible ? Qt::Checked : Qt::Unchecked);
    item->setData(Qt::UserRole, column);
    updateMoveButtons();
}

void TfrmCMN005::showEvent(QShowEvent* e)
{
    TModalForm::showEvent(e);
    clbColumns->setFocus();
    updateMoveButtons();
}

void TfrmCMN005::acSaveExecute()
{
    xApply = true;
    xSave = true;
    xDelete = false;
    accept();
}

void TfrmCMN005::acExitExecute()
{
    xApply = xSave = xDelete = false;
    reject();
}

void TfrmCMN005::acDefaultsExecute()
{
    xApply = xSave = false;
    xDelete = true;
    accept();
}

void TfrmCMN005::setAllTicks(bool ticked)
{
    clbColumns->setUpdatesEnabled(false);
    for (int i = 0; i < clbColumns->count(); ++i)
        clbColumns->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    clbColumns->setUpdatesEnabled(true);
}

void TfrmCMN005::acSelectAllExecute()
{
    setAllTicks(true);
}

void TfrmCMN005::acDeselectAllExecute()
{
    setAllTicks(false);
}

void TfrmCMN005::acMoveUpExecute()
{
    const int row = clbColumns->currentRow();
    if (row <= 0)
        return;
    QListWidgetItem* item = clbColumns->takeItem(row);
    clbColumns->insertItem(row - 1, item);
    clbColumns->setCurrentRow(row - 1);
    updateMoveButtons();
}

void TfrmCMN005::acMoveDownExecute()
{
    const int row = clbColumns->currentRow();
    if (row < 0 || row >= clbColumns->count() - 1)
        return;
    QListWidgetItem* item = clbColumns->takeItem(row);
    clbColumns->insertItem(row + 1, item);
    clbColumns->setCurrentRow(row + 1);
    updateMoveButtons();
}

void TfrmCMN005::updateMoveButtons()
{
    const int row = clbColumns->currentRow();
    acMoveUp->setEnabled(row > 0);
    acMoveDown->setEnabled(row >= 0 && row < clbColumns->count() - 1);
}

bool TfrmCMN005::eventFilter(QObject* watched, QEvent* event)
{
    // A move key the action did not take (it is disabled at the ends of the
    // list) must not move the list's cursor either.
    if (watched == clbColumns && event->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(event);
        if (k->modifiers() == Qt::ControlModifier && (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down)) {
            if (k->key() == Qt::Key_Up)
                acMoveUp->trigger();
            else
                acMoveDown->trigger();
            return true;
        }
    }
    return TModalForm::eventFilter(watched, event);
}

void TfrmCMN005::answer(const QString& reply)
{
    if (reply == QLatin1String("SAVE") || reply == QLatin1String("OK"))
        acSaveExecute();
    else if (reply == QLatin1String("DEFAULTS"))
        acDefaultsExecute();
    else
        acExitExecute();
}
