#pragma once
// "Print Report": the report viewer's print dialog, filled from the print
// server's own answer (asked off the window's thread before it shows): the
// printer, the number of copies and the pages. "Print" (Enter) accepts,
// "Cancel" (Esc) closes it.

#include "platform/print/RawPort.h"
#include "session/SysModal.h"

#include <QString>

#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStatusBar;

class TfrmREP000P : public TModalForm {
    Q_OBJECT
public:
    // pageCount and currentPage of the report shown.
    TfrmREP000P(const std::vector<rawprint::PrinterInfo>& printers, const QString& defaultPrinter, int pageCount,
                int currentPage, QWidget* parent = nullptr);

    QString formCode() const override { return QStringLiteral("REP000P"); }
    QVariantMap fields() const override;
    // "OK" prints, anything else cancels.
    void answer(const QString& reply) override;

    // The choice.
    QString Printer() const;
    int Copies() const;
    // First and last page to print (1-based, inclusive).
    int FromPage() const;
    int ToPage() const;

    QComboBox* cbPrinter;
    QLabel* lblState;
    QSpinBox* edCopies;
    QRadioButton *rbAll, *rbCurrent, *rbPages;
    QSpinBox *edFrom, *edTo;
    QPushButton *btnOK, *btnCancel;
    QStatusBar* sbStatus;

private:
    void ShowState();

    std::vector<rawprint::PrinterInfo> printers_;
    int pageCount_, currentPage_;
};
