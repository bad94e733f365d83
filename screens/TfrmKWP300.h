#pragma once
// "Browse Stock Items": the stock list of the picker in a module window,
// without a selection.

#include "TfrmKWP101.h"
#include "session/SysKWPMDI.h"

#include <QPushButton>

class TfrmKWP300 : public TMdiChildForm {
    Q_OBJECT
public:
    explicit TfrmKWP300(QWidget* parent = nullptr);

    TStockList* List;
    QPushButton* btnClose;

    // Runs once, when the window is first shown.
    void FormShow();
    void btnCloseClick();

protected:
    void showEvent(QShowEvent* e) override;
    void FormClose() override;

private:
    bool shown_ = false;
};
