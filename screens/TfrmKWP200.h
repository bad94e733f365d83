#pragma once
// "View my Documents": the signed-in customer's cash and account sales and
// returns between two dates, newest first; a row is viewed in the detail
// window or handed to the print dispatcher.

#include "DocListForm.h"

#include <QLineEdit>

class TfrmKWP200 : public TDocListForm {
    Q_OBJECT
public:
    explicit TfrmKWP200(QWidget* parent = nullptr);

    QLineEdit* edFromDate; // "yyyy/mm/dd"
    QLineEdit* edToDate;

    // Runs once, when the window is first shown: the last 30 days.
    void FormShow() override;
    void dxViewDocClick() override;
    void dxPrintDocClick() override;
    bool BuildGrid() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
