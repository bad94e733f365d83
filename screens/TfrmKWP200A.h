#pragma once
// "View Document Details": the header and the lines of one document or
// order. The opener fills Session.Scratch just before opening it: S1 account,
// S2 name, S3 document number, S4 transaction type, I1 1 = a sales document
// (DOCHeader / DOCDETAILS), 2 = an order (ORDHeader / ORDDETAILS).

#include "DocGrid.h"
#include "session/data/DataQuery.h"
#include "session/SysKWPMDI.h"

#include <QAction>
#include <QGroupBox>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QTabWidget>

class TfrmKWP200A : public TMdiChildForm {
    Q_OBJECT
public:
    explicit TfrmKWP200A(QWidget* parent = nullptr);

    TQuery Query1, Query2;
    QString sTxTp;
    int sType = 0;

    QTabWidget* pgMain;
    QWidget* pgHeader; // "Header Info"
    QWidget* pgLines;  // "Detail Lines"
    // The read-only boxes of "Header Info" by the header column they show
    // ("Account", "Name", "DOCNO" ...); "TxTpDesc" is the type's description.
    QMap<QString, QLineEdit*> boxes;
    QPlainTextEdit* memNotes;
    TDocGrid* grdLines;
    QAction* acExit;
    QAction* acPage0;
    QAction* acPage1;

    QLineEdit* box(const QString& field) const { return boxes.value(field.toUpper()); }

    void FormShow();
    void acPage0Execute();
    void acPage1Execute();

protected:
    void showEvent(QShowEvent* e) override;
    void FormClose() override;

private:
    void ExtractData();
    void BuildGrid();
    bool shown_ = false;
};
