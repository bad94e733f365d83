#pragma once
// "Report Viewer": runs one stored report definition for one request of
// sr_RunReport. The definition is looked up in the company database, then
// the Common database, then downloaded from the cloud; its SQL texts become
// the datasets SQL01..SQL05 of the report engine, and the report is shown in
// a preview from which the user prints, writes a PDF file, looks at the data
// in grids and sends the report on.

#include "session/data/DataQuery.h"
#include "session/DataGrid.h"
#include "session/SysModal.h"
#include "session/dialogs/SysBusyWait.h"

#include "platform/report/PageView.h"
#include "platform/report/ReportEngine.h"

#include <QString>

#include <array>
#include <functional>

class QAction;
class QProgressBar;
class QCheckBox;
class QLineEdit;
class QSortFilterProxyModel;
class QStatusBar;
class QTabWidget;
class QToolButton;
class QWidget;

class TfrmREP000 : public TModalForm {
    Q_OBJECT
public:
    explicit TfrmREP000(QWidget* parent = nullptr);
    ~TfrmREP000() override;

    // Inputs, set by sr_RunReport.
    QString xModCode, xRepName, xRepTitle, xShortTitle, xDocNo, xAccount, xOutPutType;
    QString xWhere01, xWhere02, xWhere03, xWhere04, xWhere05;

    QString formCode() const override { return QStringLiteral("REP000"); }
    QVariantMap fields() const override;
    // "CLOSE" (or anything) closes the viewer.
    void answer(const QString& reply) override;

    // The definition look-up and the SQL texts (public for their callers'
    // tests); each reports its own failures.
    bool Get_Local_Report();
    bool Read_Common_Report();
    bool BuildSQL();

    // The PDF file name that "Print to PDF" writes for this request.
    QString PDFFileName() const;
    // Writes the report to path without a dialog (the folder is made);
    // false after reporting when it cannot be written.
    bool PrintToPDFFile(const QString& path);
    QString PDFLocation() const { return sPDFLocation; }
    QString RunSQL(int n) const { return sRunSQL[n - 1]; }
    QString FoundLocalReport() const { return sFoundLocalReport; }
    bool Opened() const { return opened_; }
    const report::Document& Document() const { return doc_; }
    const report::Dataset& Dataset(int n) const { return data_[n - 1]; }

    // Opens a file or folder in the workstation's viewer; tests replace it.
    static std::function<void(const QString& path, bool selectInFolder)> OpenExternal;
    // The desktop's way, OpenExternal's own: a file written whose program
    // cannot be found is named in a message.
    static void OpenWithDesktop(const QString& path, bool selectInFolder);
    // The saved layout of dataset grid n (0..4): "REP000A" .. "REP000E".
    static QString LayoutName(int grid);

    // Controls, named as the user sees them.
    QToolButton *btnPrint, *btnPageWidth, *btnWholePage, *btn100, *btnFirst, *btnPrior, *btnNext, *btnLast, *btnClose,
        *btnPDF, *btnEmail, *btnGrid, *btnPDFFolder, *btnWhatsApp;
    QToolButton *btnCustomise, *btnGroupBox, *btnSorting, *btnExport, *btnFilter;
    QCheckBox* chkOutlook;
    QLineEdit* edPageNo;
    QLineEdit* edZoom;
    QTabWidget* pgcMain;   // "Report Preview", "Report Data Grid"
    QTabWidget* pgcGrids;  // "Dataset 01" .. "Dataset 05"
    report::PageView* ppViewer1; // paints only the pages in sight
    std::array<TDataGrid*, 5> grdData{}; // each below its group-by box
    QStatusBar* StatusBar1;

    // The dataset page shown in the grid page (0..4).
    int CurrentGrid() const;
    // Builds the report again over the rows the grid's filters let through.
    void FollowGridFilters(int grid);
    // Dataset grid (0..4) from the rows its grid's filters let through.
    void TakeGridRows(int grid);

    // Zoom in percent as the preview computed it, and the page shown.
    int ZoomPercent() const;
    int CurrentPage() const;
    int PageCount() const;
    // True while a report is being laid out (off the window's thread; Esc
    // or Close stops it).
    bool Building() const { return busy_.busy(); }
    // True while Print waits on the print server or writes the job (off the
    // window's thread behind the busy bar; Esc or Close stops it).
    bool Printing() const { return printing_; }

public slots:
    void FormShow();
    void btnPrintClick();
    void btnPDFClick();
    void btnPDFFolderClick();
    void btnGridClick();
    void btnEmailClick();
    void btnWhatsAppClick();
    void btnExportClick();
    void btnFilterClick();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void done(int r) override;

private:
    // Name, description, template and the five SQL forms of a definition row.
    void TakeDefinition(const TQuery& q);
    // FormShow's steps; FormShow reports what they throw.
    void Open();
    bool OpenDatasets();
    bool LoadTemplate();
    bool BuildReport();
    void ShowPreview();
    void UpdateFields();
    void SetZoom(int percent);
    void GoToPage(int page);
    bool PageKey(int key);
    void CloseQueries();

    QString sFoundLocalReport = QStringLiteral("NO");
    QString sTemplate;
    QString sSQL[5], sGroupBy[5], sOrderBy[5];
    QString sRunSQL[5];
    QString sPDFLocation;
    db::Blob templateBlob_;
    bool templateIsBlob_ = false;

    TQuery qryLocalReport;
    TQuery qryCommonReport;

    std::array<report::Dataset, 5> all_; // datasets as read
    std::array<report::Dataset, 5> data_; // as filtered
    QByteArray templateText_;
    report::Document doc_;
    TBusyWait busy_; // the layout of a report
    TBusyWait output_; // the writing of its PDF
    TBusyWait printWait_; // Print's waits on the print server
    QProgressBar* printBar_ = nullptr;
    bool printing_ = false;
    bool opened_ = false;
    bool showStarted_ = false;
    bool gridsLoaded_ = false;
    unsigned refilter_ = 0; // grids whose filters changed, by bit
    bool closing_ = false;
};
