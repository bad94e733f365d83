#pragma once
// "View my Orders": the signed-in customer's saved orders (debtor quotations
// of this branch), newest first; an order is viewed in the detail window or
// printed through the print dispatcher.

#include "DocListForm.h"

class TfrmKWP220 : public TDocListForm {
    Q_OBJECT
public:
    explicit TfrmKWP220(QWidget* parent = nullptr);

    void FormShow() override;
    void dxViewDocClick() override;
    void dxPrintDocClick() override;
    bool BuildGrid() override;
};
