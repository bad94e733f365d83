#pragma once
// "Grid Customisation Settings": the column chooser of a grid. The opener
// fills the check list (caption per column, ticked when shown, the column's
// logical index as item data); the button pressed is handed back in xApply,
// xSave and xDelete, and the list's order and ticks carry the answer.

#include "session/SysModal.h"

class QAction;
class QListWidget;
class QStatusBar;
class QToolButton;

class TfrmCMN005 : public TModalForm {
    Q_OBJECT
public:
    explicit TfrmCMN005(QWidget* parent = nullptr);

    bool xApply = false;
    bool xSave = false;
    bool xDelete = false;

    QString formCode() const override { return QStringLiteral("CMN005"); }
    QVariantMap fields() const override;
    // "SAVE" or "OK" saves, "DEFAULTS" restores the defaults, anything else exits.
    void answer(const QString& reply) override;

    // Adds one column to the check list.
    void AddColumn(const QString& caption, bool visible, int column);

    QListWidget* clbColumns;
    QAction* acSave;
    QAction* acExit;
    QAction* acDefaults;
    QAction* acSelectAll;
    QAction* acDeselectAll;
    QAction* acMoveUp;
    QAction* acMoveDown;
    QStatusBar* StatusBar1;

public slots:
    void acSaveExecute();
    void acExitExecute();
    void acDefaultsExecute();
    void acSelectAllExecute();
    void acDeselectAllExecute();
    void acMoveUpExecute();
    void acMoveDownExecute();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setAllTicks(bool ticked);
    void updateMoveButtons();
};
