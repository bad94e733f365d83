#include "TfrmREP000.h"

#include "RepSys.h"
#include "SysReport.h"
#include "Send_Outlook_Mail.h"
#include "Send_SMTP_Mail.h"
#include "SysReportPDF.h"
#include "SysWhatsAppMessage.h"
#include "TfrmREP000P.h"
#include "TfrmREP999.h"

#include "session/data/DataCMN.h"
#include "session/data/DataVTX.h"
#include "session/DataGrid.h"
#include "session/GridFilter.h"
#include "session/SysFuncVeltrix.h"
#include "session/dialogs/SysFormKit.h"
#include "session/SysFuncGlobal.h"
#include "session/SysSession.h"
#include "session/SysShell.h"

#include "platform/print/RawPort.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryFile>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

const QString kUnit = QStringLiteral("REP000");

// What a report's five datasets may hold in all (rows as the engine reads
// them, texts and blobs included).
constexpr qint64 kMaxDatasetBytes = qint64(256) << 20;
constexpr qint64 kRowBytes = 48;

qint64 valueBytes(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::QString:
        return 32 + static_cast<qint64>(v.toString().size()) * 2;
    case QMetaType::QByteArray:
        return 32 + static_cast<qint64>(v.toByteArray().size());
    default:
        return 0;
    }
}

QVariant toVariant(const db::Value& v)
{
    switch (v.type()) {
    case db::ValueType::Integer:
        return QVariant::fromValue(v.toInt());
    case db::ValueType::Double:
        return v.toDouble();
    case db::ValueType::Text:
        return QString::fromStdString(v.toString());
    case db::ValueType::Blob: {
        const db::Blob& b = v.blob();
        return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
    }
    default:
        return {};
    }
}

// The rows of one dataset as a read-only table for the grid pages.
class DatasetModel : public QAbstractTableModel {
public:
    explicit DatasetModel(QObject* parent) : QAbstractTableModel(parent) {}
    void setDataset(const report::Dataset* d)
    {
        beginResetModel();
        d_ = d;
        endResetModel();
    }
    int rowCount(const QModelIndex& p = {}) const override { return p.isValid() || !d_ ? 0 : d_->rows.size(); }
    int columnCount(const QModelIndex& p = {}) const override { return p.isValid() || !d_ ? 0 : d_->columns.size(); }
    QVariant data(const QModelIndex& i, int role) const override
    {
        if (!d_ || !i.isValid())
            return {};
        const QVariant& v = d_->rows[i.row()].value(i.column());
        if (role == Qt::DisplayRole)
            return v.metaType().id() == QMetaType::QByteArray ? QStringLiteral("(Blob)") : report::formatValue(v, {});
        if (role == Qt::UserRole)
            return v;
        if (role == Qt::TextAlignmentRole && (v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::LongLong))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    QVariant headerData(int s, Qt::Orientation o, int role) const override
    {
        if (role == Qt::DisplayRole && o == Qt::Horizontal && d_ && s < d_->columns.size())
            return d_->columns[s];
        return QAbstractTableModel::headerData(s, o, role);
    }

private:
    const report::Dataset* d_ = nullptr;
};

QToolButton* toolButton(QToolBar* bar, const QString& name, const QString& text, const QString& hint)
{
    auto* b = new QToolButton(bar);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    // Tab reaches every button; a click leaves the focus where it was.
    b->setFocusPolicy(Qt::TabFocus);
    bar->addWidget(b);
    return b;
}

// Calls back when the application is asked to quit, for as long as its
// parent lives.
class QuitWatch : public QObject {
public:
    QuitWatch(QObject* parent, std::function<void()> onQuit) : QObject(parent), onQuit_(std::move(onQuit))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Quit && o == QCoreApplication::instance())
            onQuit_();
        return false;
    }

private:
    std::function<void()> onQuit_;
};

} // namespace

void TfrmREP000::OpenWithDesktop(const QString& path, bool selectInFolder)
{
    // No file manager here selects a file: the folder of the file opens.
    if (selectInFolder)
        sg_ShellOpenFolder(QFileInfo(path).absolutePath());
    else if (QFileInfo(path).isFile())
        sg_ShellOpenWritten(path);
    else
        sg_ShellOpenFolder(QFileInfo(path).absoluteFilePath());
}

std::function<void(const QString&, bool)> TfrmREP000::OpenExternal = &TfrmREP000::OpenWithDesktop;

TfrmREP000::TfrmREP000(QWidget* parent)
    : TModalForm(parent),
      qryLocalReport(QStringLiteral("qryLocalReport"), gData ? &gData->Veltrix : nullptr),
      qryCommonReport(QStringLiteral("qryCommonReport"), cData ? &cData->VeltrixCommon : nullptr)
{
    setWindowTitle(QStringLiteral("Report Viewer"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    rep_RegisterFunctions();

    auto* bar = new QToolBar(this);
    bar->setIconSize(QSize(16, 16));
    btnPrint = toolButton(bar, "btnPrint", "Print", "Print Report [Ctrl+P]");
    bar->addSeparator();
    btnPageWidth = toolButton(bar, "btnPageWidth", "&Width", "Fill to Page Width [Alt+W]");
    btnWholePage = toolButton(bar, "btnWholePage", "&Page", "Whole Page [Alt+P]");
    btn100 = toolButton(bar, "btn100", "&100%", "100% View [Alt+1]");
    bar->addSeparator();
    btnFirst = toolButton(bar, "btnFirst", "|<", "First Page [Home]");
    btnPrior = toolButton(bar, "btnPrior", "<", "Previous Page [Up Arrow]");
    edPageNo = new QLineEdit(bar);
    edPageNo->setObjectName("edPageNo");
    edPageNo->setReadOnly(true);
    edPageNo->setFixedWidth(44);
    edPageNo->setAlignment(Qt::AlignCenter);
    edPageNo->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(edPageNo);
    btnNext = toolButton(bar, "btnNext", ">", "Next Page [Down Arrow]");
    btnLast = toolButton(bar, "btnLast", ">|", "Last Page [End]");
    edZoom = new QLineEdit(bar);
    edZoom->setObjectName("edZoom");
    edZoom->setReadOnly(true);
    edZoom->setFixedWidth(54);
    edZoom->setAlignment(Qt::AlignCenter);
    edZoom->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(edZoom);
    bar->addSeparator();
    btnPDF = toolButton(bar, "btnPDF", "PDF", "Print to PDF");
    btnPDFFolder = toolButton(bar, "btnPDFFolder", "Folder", "Open PDF folder location");
    btnEmail = toolButton(bar, "btnEmail", "E-Mail", "Email as PDF using Microsoft OutLook");
    chkOutlook = new QCheckBox(QStringLiteral("Use &Outlook to Mail"), bar);
    chkOutlook->setObjectName("chkOutlook");
    chkOutlook->setFocusPolicy(Qt::TabFocus);
    bar->addWidget(chkOutlook);
    btnWhatsApp = toolButton(bar, "btnWhatsApp", "WhatsApp", "Send as PDF by WhatsApp");
    btnGrid = toolButton(bar, "btnGrid", "Data", "View Report Data in Grid Form");
    bar->addSeparator();
    btnClose = toolButton(bar, "btnClose", "Close", "Close Report Viewer [Esc]");

    pgcMain = new QTabWidget(this);
    pgcMain->setObjectName("pgcMain");
    // Its tab bar is hidden or shows one tab: Tab goes past it to the page.
    pgcMain->setFocusPolicy(Qt::NoFocus);
    pgcMain->tabBar()->setFocusPolicy(Qt::NoFocus);
    ppViewer1 = new report::PageView(pgcMain);
    ppViewer1->setObjectName("ppViewer1");
    pgcMain->addTab(ppViewer1, QStringLiteral("Report Preview"));

    auto* gridPage = new QWidget(pgcMain);
    auto* gridBar = new QToolBar(gridPage);
    btnCustomise = toolButton(gridBar, "btnCustomise", "Columns", "Customise Grid Columns");
    btnGroupBox = toolButton(gridBar, "btnGroupBox", "Group Box", "Show/Hide Group by Box");
    btnSorting = toolButton(gridBar, "btnSorting", "Sorting", "Show/Hide Column Sorting");
    btnExport = toolButton(gridBar, "btnExport", "Excel", "Export Grid to Excel");
    btnFilter = toolButton(gridBar, "btnFilter", "Filter", "Display Grid Filter");
    pgcGrids = new QTabWidget(gridPage);
    pgcGrids->setObjectName("pgcGrids");
    for (int i = 0; i < 5; ++i) {
        auto* page = new QWidget(pgcGrids);
        auto* view = new TDataGrid(page);
        view->setObjectName(QStringLiteral("grdData%1").arg(i + 1, 2, 10, QChar('0')));
        view->setSourceModel(new DatasetModel(view));
        auto* pageLay = new QVBoxLayout(page);
        pageLay->setContentsMargins(0, 0, 0, 0);
        pageLay->setSpacing(0);
        pageLay->addWidget(view->groupByBox());
        pageLay->addWidget(view, 1);
        grdData[i] = view;
        // Whatever filters the grid filters the report it shows, so the
        // preview, print and every export hold the grid's rows.
        connect(view->rows, &TGridRowsModel::filtersChanged, this, [this, i] { FollowGridFilters(i); });
        pgcGrids->addTab(page, QStringLiteral("Dataset %1").arg(i + 1, 2, 10, QChar('0')));
    }
    auto* gridLay = new QVBoxLayout(gridPage);
    gridLay->setContentsMargins(0, 0, 0, 0);
    gridLay->addWidget(gridBar);
    gridLay->addWidget(pgcGrids, 1);
    pgcMain->addTab(gridPage, QStringLiteral("Report Data Grid"));
    pgcMain->tabBar()->hide();

    StatusBar1 = sg_NewStatusBar(this, kUnit, QStringLiteral("Report Viewer"));

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);
    lay->addWidget(bar);
    lay->addWidget(pgcMain, 1);
    lay->addWidget(StatusBar1);

    connect(ppViewer1, &report::PageView::previewChanged, this, &TfrmREP000::UpdateFields);
    connect(btnPrint, &QToolButton::clicked, this, &TfrmREP000::btnPrintClick);
    connect(btnPageWidth, &QToolButton::clicked, this, [this] {
        ppViewer1->fitToWidth();
        UpdateFields();
    });
    connect(btnWholePage, &QToolButton::clicked, this, [this] {
        ppViewer1->fitInView();
        UpdateFields();
    });
    connect(btn100, &QToolButton::clicked, this, [this] { SetZoom(100); });
    connect(btnFirst, &QToolButton::clicked, this, [this] { GoToPage(1); });
    connect(btnPrior, &QToolButton::clicked, this, [this] { GoToPage(CurrentPage() - 1); });
    connect(btnNext, &QToolButton::clicked, this, [this] { GoToPage(CurrentPage() + 1); });
    connect(btnLast, &QToolButton::clicked, this, [this] { GoToPage(PageCount()); });
    connect(btnClose, &QToolButton::clicked, this, [this] { reject(); });
    connect(btnPDF, &QToolButton::clicked, this, &TfrmREP000::btnPDFClick);
    connect(btnPDFFolder, &QToolButton::clicked, this, &TfrmREP000::btnPDFFolderClick);
    connect(btnGrid, &QToolButton::clicked, this, &TfrmREP000::btnGridClick);
    connect(btnEmail, &QToolButton::clicked, this, &TfrmREP000::btnEmailClick);
    connect(btnWhatsApp, &QToolButton::clicked, this, &TfrmREP000::btnWhatsAppClick);
    connect(btnExport, &QToolButton::clicked, this, &TfrmREP000::btnExportClick);
    connect(btnFilter, &QToolButton::clicked, this, &TfrmREP000::btnFilterClick);
    connect(btnSorting, &QToolButton::clicked, this, [this] {
        TDataGrid* g = grdData[CurrentGrid()];
        g->setColumnSorting(!g->columnSorting());
    });
    connect(btnGroupBox, &QToolButton::clicked, this, [this] {
        TDataGrid* g = grdData[CurrentGrid()];
        g->setGroupByBoxVisible(!g->groupByBoxVisible());
    });
    connect(btnCustomise, &QToolButton::clicked, this,
            [this] { sfvtx_CustomiseGrid(grdData[CurrentGrid()], LayoutName(CurrentGrid())); });

    for (QWidget* w : ppViewer1->findChildren<QWidget*>())
        w->installEventFilter(this);
    // The program is closing (its main window closed): a run or an output
    // under way stops now, so that nothing holds the exit.
    new QuitWatch(this, [this] {
        closing_ = true;
        if (Building())
            busy_.cancel();
        if (output_.busy())
            output_.cancel();
    });
    ppViewer1->installEventFilter(this);

    resize(1000, 720);
}

TfrmREP000::~TfrmREP000()
{
    // The preview goes before the document it shows.
    delete ppViewer1;
    ppViewer1 = nullptr;
    CloseQueries();
}

QVariantMap TfrmREP000::fields() const
{
    return {{QStringLiteral("xModCode"), xModCode},       {QStringLiteral("xRepName"), xRepName},
            {QStringLiteral("xRepTitle"), xRepTitle},     {QStringLiteral("xShortTitle"), xShortTitle},
            {QStringLiteral("xDocNo"), xDocNo},           {QStringLiteral("xAccount"), xAccount},
            {QStringLiteral("xOutPutType"), xOutPutType}, {QStringLiteral("xWhere01"), xWhere01},
            {QStringLiteral("xWhere02"), xWhere02},       {QStringLiteral("xWhere03"), xWhere03},
            {QStringLiteral("xWhere04"), xWhere04},       {QStringLiteral("xWhere05"), xWhere05}};
}

void TfrmREP000::answer(const QString& reply)
{
    Q_UNUSED(reply);
    reject();
}

void TfrmREP000::showEvent(QShowEvent* e)
{
    TModalForm::showEvent(e);
    if (!showStarted_) {
        showStarted_ = true;
        // Opened from the event loop, so a failure can close the viewer.
        QTimer::singleShot(0, this, &TfrmREP000::FormShow);
    }
}

void TfrmREP000::FormShow()
{
    // Nothing may be thrown through the window's event loop: the dialog
    // would be left pointing at a loop that is gone, and closing it would
    // end the program.
    try {
        Open();
    } catch (const std::bad_alloc&) {
        sg_ShowErrorMessage(QStringLiteral("REP000-06"),
                            QStringLiteral("The report was stopped: there was not enough memory for it: ") + xRepName, kUnit,
                            QStringLiteral("FormShow"));
        reject();
    } catch (const std::exception& e) {
        sg_ShowErrorMessage(QStringLiteral("REP000-99"), QString::fromUtf8(e.what()), kUnit, QStringLiteral("FormShow"));
        reject();
    }
}

void TfrmREP000::Open()
{
    pgcMain->tabBar()->hide();
    pgcMain->setCurrentIndex(0);
    Session.LastError.Message.clear();
    sPDFLocation.clear();

    bool found = Get_Local_Report();
    if (!found)
        found = Read_Common_Report();
    if (!found) {
        TfrmREP999 download;
        download.xRepName = xRepName;
        download.xModCode = xModCode;
        sg_ShowModal(download);
        if (download.xReturn == QLatin1String("1"))
            found = Read_Common_Report();
        if (!found) {
            sg_MessageBox(QStringLiteral("Load Cloud Report Failed: ") + xRepName, true);
            reject();
            return;
        }
    }
    if (!BuildSQL() || !OpenDatasets() || !LoadTemplate() || !BuildReport()) {
        if (!busy_.cancelled())
            reject();
        return;
    }
    ShowPreview();
    opened_ = true;
}

bool TfrmREP000::Get_Local_Report()
{
    sFoundLocalReport = QStringLiteral("NO");
    qryLocalReport.Close();
    qryLocalReport.SQL = {QStringLiteral("SELECT * FROM SysReports WITH (NOLOCK) "),
                          QStringLiteral(" WHERE [CO] = ") + QuotedStr(Session.Company.CO) + QStringLiteral(" AND [RepName] = ") +
                              QuotedStr(xRepName)};
    if (!qryLocalReport.Open()) {
        const QString error = qryLocalReport.ErrorText();
        qryLocalReport.Close();
        sg_ShowErrorMessage(QStringLiteral("REP000-02"), QStringLiteral("SQL Error on Table: SysReports\r") + error, kUnit,
                            QStringLiteral("Get_Local_Report"));
        return false;
    }
    if (qryLocalReport.IsEmpty())
        return false;
    sFoundLocalReport = QStringLiteral("YES");
    TakeDefinition(qryLocalReport);
    return true;
}

bool TfrmREP000::Read_Common_Report()
{
    qryCommonReport.Close();
    qryCommonReport.SQL = {QStringLiteral("SELECT * FROM vcSysReports WITH (NOLOCK) "),
                           QStringLiteral(" WHERE [RepName] = ") + QuotedStr(xRepName)};
    if (!qryCommonReport.Open()) {
        const QString error = qryCommonReport.ErrorText();
        qryCommonReport.Close();
        sg_ShowErrorMessage(QStringLiteral("REP000-03"), QStringLiteral("SQL Error on Table: vcSysReports\r") + error, kUnit,
                            QStringLiteral("Read_Common_Report"));
        return false;
    }
    const TQuery& q = qryCommonReport;
    if (q.IsEmpty()) {
        Session.LastError.Message = QStringLiteral("Report NOT FOUND on Common DB: ") + xRepName;
        return false;
    }
    const db::Value& tpl = q.Field(QStringLiteral("ReportTemplate"));
    const bool blank = tpl.isNull() || (tpl.type() == db::ValueType::Blob ? tpl.blob().empty() : tpl.toString().empty());
    if (blank) {
        Session.LastError.Message = QStringLiteral("Common Report Template is BLANK: ") + xRepName;
        return false;
    }
    TakeDefinition(q);
    return true;
}

void TfrmREP000::TakeDefinition(const TQuery& q)
{
    CurRepName = q.AsString(QStringLiteral("RepName"));
    CurRepDescription = q.AsString(QStringLiteral("Description"));
    sTemplate = q.AsString(QStringLiteral("Template"));
    for (int n = 1; n <= 5; ++n) {
        const QString nn = QStringLiteral("%1").arg(n, 2, 10, QChar('0'));
        sSQL[n - 1] = q.AsString(QStringLiteral("SQL") + nn);
        sOrderBy[n - 1] = q.AsString(QStringLiteral("OrderBy") + nn);
        sGroupBy[n - 1] = q.AsString(QStringLiteral("GroupBy") + nn);
    }
}

bool TfrmREP000::BuildSQL()
{
    const QString* where[5] = {&xWhere01, &xWhere02, &xWhere03, &xWhere04, &xWhere05};
    for (int i = 0; i < 5; ++i) {
        sRunSQL[i].clear();
        if (sSQL[i].trimmed().isEmpty())
            continue;
        sRunSQL[i] = sSQL[i];
        if (!where[i]->trimmed().isEmpty())
            sRunSQL[i] += *where[i];
        if (!sGroupBy[i].trimmed().isEmpty())
            sRunSQL[i] += QStringLiteral(" GROUP BY ") + sGroupBy[i];
        if (!sOrderBy[i].trimmed().isEmpty())
            sRunSQL[i] += QStringLiteral(" ORDER BY ") + sOrderBy[i];
    }
    if (sRunSQL[0].trimmed().isEmpty()) {
        sg_ShowErrorMessage(QStringLiteral("REP000-01"), QStringLiteral("NO Master SQL Statement found for Report"), kUnit,
                            QStringLiteral("BuildSQL"));
        return false;
    }
    return true;
}

bool TfrmREP000::OpenDatasets()
{
    // What the report's datasets hold in all, counted as they are taken.
    qint64 held = 0;
    const auto tooLarge = [&](int i) {
        for (auto& d : all_)
            d = report::Dataset{};
        sg_ShowErrorMessage(QStringLiteral("REP000-06"),
                            QStringLiteral("The report was stopped: its datasets hold more than %1 MB (at SQL%2): ")
                                    .arg(kMaxDatasetBytes >> 20)
                                    .arg(i + 1, 2, 10, QChar('0')) +
                                xRepName,
                            kUnit, QStringLiteral("OpenDatasets"));
        return false;
    };
    for (int i = 0; i < 5; ++i) {
        all_[i] = report::Dataset{};
        if (i > 0 && sRunSQL[i].trimmed().isEmpty())
            continue;
        // The read itself holds no more than the datasets may.
        const auto room = static_cast<std::size_t>(std::max<qint64>(kMaxDatasetBytes - held, 1));
        std::optional<db::Result> r = gData ? gData->Veltrix.queryReadOnly(sRunSQL[i].toStdString(), room) : std::nullopt;
        if (!r && gData && gData->Veltrix.lastError().sqlState == "HY001")
            return tooLarge(i);
        if (!r) {
            const QString error = gData ? QString::fromStdString(gData->Veltrix.lastError().message) : QString();
            sg_ShowErrorMessage(QStringLiteral("REP000-04"),
                                QStringLiteral("SQL Error on Report Dataset: SQL%1\r").arg(i + 1, 2, 10, QChar('0')) + error, kUnit,
                                QStringLiteral("OpenDatasets"));
            return false;
        }
        report::Dataset& d = all_[i];
        for (const auto& c : r->columns)
            d.columns << QString::fromStdString(c);
        d.rows.reserve(static_cast<int>(r->rows.size()));
        for (std::size_t n = 0; n < r->rows.size(); ++n) {
            const std::vector<db::Value>& row = r->rows[n];
            // A value that repeats the row above (a statement's account on
            // every line) shares that row's copy instead of making another.
            const std::vector<db::Value>* above = n > 0 ? &r->rows[n - 1] : nullptr;
            QVector<QVariant> out;
            out.reserve(static_cast<int>(row.size()));
            held += kRowBytes;
            for (std::size_t c = 0; c < row.size(); ++c) {
                const bool same = above && c < above->size() && row[c] == (*above)[c];
                out.push_back(same ? d.rows.back().at(static_cast<int>(c)) : toVariant(row[c]));
                held += static_cast<qint64>(sizeof(QVariant));
                if (!same)
                    held += valueBytes(out.back());
            }
            d.rows.push_back(std::move(out));
            if (held > kMaxDatasetBytes)
                return tooLarge(i);
            // The rows as read go as soon as they are taken.
            if (above)
                std::vector<db::Value>().swap(r->rows[n - 1]);
        }
        r.reset();
        d.reindex();
    }
    data_ = all_;
    return true;
}

bool TfrmREP000::LoadTemplate()
{
    const TQuery& q = sFoundLocalReport == QLatin1String("YES") ? qryLocalReport : qryCommonReport;
    const db::Value& tpl = q.Field(QStringLiteral("ReportTemplate"));
    templateText_.clear();
    if (tpl.type() == db::ValueType::Blob && tpl.blob().size() > 50) {
        templateText_ = QByteArray(reinterpret_cast<const char*>(tpl.blob().data()), static_cast<qsizetype>(tpl.blob().size()));
    } else {
        QFile f(sTemplate);
        if (sTemplate.trimmed().isEmpty() || !f.open(QIODevice::ReadOnly)) {
            sg_ShowErrorMessage(QStringLiteral("REP000-05"),
                                QStringLiteral("Report Template File NOT FOUND: ") + sTemplate + QStringLiteral("\r") + f.errorString(),
                                kUnit, QStringLiteral("LoadTemplate"));
            return false;
        }
        // No more than the engine takes: a larger one is refused by it.
        templateText_ = f.read(report::Engine::kMaxTemplateBytes + 1);
    }
    return true;
}

bool TfrmREP000::BuildReport()
{
    // Read and laid out off the window's thread: the window paints, and Esc
    // or Close stops the run. Laid out apart: the preview keeps painting the
    // report it shows meanwhile, and keeps it when this one fails.
    report::Engine engine;
    report::Document doc;
    QString error;
    bool loaded = false, built = false;
    busy_.run([&](const std::atomic<bool>& cancel) {
        try {
            // Reading the template is the run's first step: the cancel
            // stops it, and its time counts against the run's budget.
            engine.setCancel(&cancel);
            loaded = engine.load(templateText_, &error);
            if (!loaded)
                return;
            for (int i = 0; i < 5; ++i)
                engine.setDataset(QStringLiteral("SQL%1").arg(i + 1, 2, 10, QChar('0')), &data_[i]);
            built = engine.run(doc, &error);
        } catch (const std::bad_alloc&) {
            doc = report::Document{};
            error = QStringLiteral("The report was stopped: there was not enough memory for it");
        } catch (const std::exception& e) {
            doc = report::Document{};
            error = QStringLiteral("The report was stopped: ") + QString::fromUtf8(e.what());
        }
    });
    if (busy_.cancelled())
        return false; // the user closed the viewer
    if (!loaded && error.isEmpty())
        error = QStringLiteral("The report was stopped: it failed");
    if (!loaded && !error.startsWith(QLatin1String("The report was stopped"))) {
        sg_ShowErrorMessage(QStringLiteral("REP000-05"), error + QStringLiteral(": ") + xRepName, kUnit,
                            QStringLiteral("LoadTemplate"));
        return false;
    }
    if (!built) {
        // Stopped (time, memory): the report is not shown.
        sg_ShowErrorMessage(QStringLiteral("REP000-06"), error + QStringLiteral(": ") + xRepName, kUnit,
                            QStringLiteral("BuildReport"));
        return false;
    }
    doc_ = std::move(doc);
    return true;
}

void TfrmREP000::ShowPreview()
{
    ppViewer1->setDocument(&doc_);
    ppViewer1->setZoomFactor(1.0);
    GoToPage(1);
    UpdateFields();
    ppViewer1->setFocus();
}

void TfrmREP000::UpdateFields()
{
    edPageNo->setText(QString::number(CurrentPage()));
    edZoom->setText(QString::number(ZoomPercent()) + QStringLiteral(" %"));
}

int TfrmREP000::ZoomPercent() const
{
    return static_cast<int>(std::lround(ppViewer1->zoomFactor() * 100.0));
}

int TfrmREP000::CurrentPage() const
{
    return ppViewer1->currentPage();
}

int TfrmREP000::PageCount() const
{
    return static_cast<int>(doc_.pages.size());
}

void TfrmREP000::SetZoom(int percent)
{
    percent = std::clamp(percent, 50, 300);
    ppViewer1->setZoomFactor(percent / 100.0);
    UpdateFields();
}

void TfrmREP000::GoToPage(int page)
{
    if (PageCount() == 0)
        return;
    ppViewer1->setCurrentPage(std::clamp(page, 1, PageCount()));
    UpdateFields();
}

bool TfrmREP000::PageKey(int key)
{
    switch (key) {
    case Qt::Key_Home:
        GoToPage(1);
        return true;
    case Qt::Key_End:
        GoToPage(PageCount());
        return true;
    case Qt::Key_PageUp:
        GoToPage(CurrentPage() - 1);
        return true;
    case Qt::Key_PageDown:
        GoToPage(CurrentPage() + 1);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Small pages turn over; from 55 % on the page scrolls.
        if (ZoomPercent() < 55) {
            GoToPage(CurrentPage() + (key == Qt::Key_Down ? 1 : -1));
            return true;
        }
        return false;
    case Qt::Key_Left:
        SetZoom(ZoomPercent() - 2);
        return true;
    case Qt::Key_Right:
        SetZoom(ZoomPercent() + 2);
        return true;
    default:
        return false;
    }
}

bool TfrmREP000::eventFilter(QObject* o, QEvent* e)
{

    if (pgcMain && pgcMain->currentIndex() == 0) {
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->modifiers() == Qt::NoModifier && PageKey(k->key()))
                return true;
            if (k->modifiers() == Qt::NoModifier && (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down)) {
                // Scrolling moves the page shown; keep the page field with it.
                QTimer::singleShot(0, this, &TfrmREP000::UpdateFields);
            }
        } else if (e->type() == QEvent::Wheel && ZoomPercent() < 55) {
            auto* w = static_cast<QWheelEvent*>(e);
            GoToPage(CurrentPage() + (w->angleDelta().y() < 0 ? 1 : -1));
            return true;
        } else if (e->type() == QEvent::Wheel) {
            QTimer::singleShot(0, this, &TfrmREP000::UpdateFields);
        }
    }
    return TModalForm::eventFilter(o, e);
}

void TfrmREP000::keyPressEvent(QKeyEvent* e)
{
    if (e->modifiers() == Qt::ControlModifier) {
        switch (e->key()) {
        case Qt::Key_P:
            btnPrintClick();
            return;
        case Qt::Key_E:
            btnEmailClick();
            return;
        case Qt::Key_G:
            btnGridClick();
            return;
        default:
            break;
        }
    }
    if (e->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    if (e->modifiers() == Qt::NoModifier && pgcMain->currentIndex() == 0 && PageKey(e->key()))
        return;
    TModalForm::keyPressEvent(e);
}

void TfrmREP000::btnPrintClick()
{
    if (!opened_ || printing_ || output_.busy() || Building() || closing_)
        return;
    // Qt's print support asks the print server on this thread without a
    // bound: the printers are asked and the job handed over by our own
    // bounded requests, off this thread; the window paints meanwhile and Esc
    // or Close stops the wait.
    printing_ = true;
    struct Done {
        TfrmREP000* v;
        ~Done()
        {
            v->printing_ = false;
            sg_ResetStatusPanel(v->StatusBar1, 1);
            // Filters set on the grids meanwhile are followed now.
            if (v->refilter_ && !v->closing_)
                QTimer::singleShot(0, v, [v = v] {
                    for (int g = 0; g < 5; ++g)
                        if (v->refilter_ & (1u << g)) {
                            v->FollowGridFilters(g);
                            break;
                        }
                });
        }
    } done{this};
    const auto failed = [this](const QString& reason) {
        sg_ShowErrorMessage(QStringLiteral("REP000-07"), QStringLiteral("Report NOT printed :-\r") + reason, kUnit,
                            QStringLiteral("btnPrintClick"));
    };
    if (!printBar_) {
        printBar_ = sg_NewBusyBar(this);
        printBar_->setObjectName(QStringLiteral("printBar"));
        StatusBar1->addPermanentWidget(printBar_);
        printWait_.setBar(printBar_);
    }

    std::vector<rawprint::PrinterInfo> printers;
    std::string defaultPrinter, error;
    bool listed = false;
    sg_SetStatusMessage(QStringLiteral("Info"), QStringLiteral("Asking the print server for its printers....."), StatusBar1, 1);
    printWait_.run([&](const std::atomic<bool>& cancel) { listed = rawprint::listPrinters(printers, defaultPrinter, error, &cancel); });
    sg_ResetStatusPanel(StatusBar1, 1);
    if (printWait_.cancelled() || closing_)
        return;
    if (!listed) {
        failed(QString::fromStdString(error));
        return;
    }
    if (printers.empty()) {
        failed(QStringLiteral("the print server has no printers"));
        return;
    }

    TfrmREP000P dialog(printers, QString::fromStdString(defaultPrinter), PageCount(), CurrentPage(), this);
    if (sg_ShowModal(dialog) != QDialog::Accepted || closing_)
        return;
    const std::string printer = dialog.Printer().toStdString();
    const int copies = dialog.Copies();
    const int from = std::clamp(dialog.FromPage(), 1, std::max(PageCount(), 1));
    const int to = std::clamp(dialog.ToPage(), from, std::max(PageCount(), 1));
    // The pages chosen, or the report itself when they are all of it.
    report::Document part;
    const bool whole = from == 1 && to >= PageCount();
    if (!whole) {
        part.pageSize = doc_.pageSize;
        part.fonts = doc_.fonts;
        part.pages.assign(doc_.pages.begin() + (from - 1), doc_.pages.begin() + to);
    }
    const report::Document& pages = whole ? doc_ : part;
    const QString title = xRepTitle.isEmpty() ? CurRepDescription : xRepTitle;

    // A file of our own (owner only), removed whatever happens.
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/vtxKWP-print-XXXXXX.pdf"));
    if (!file.open()) {
        failed(QStringLiteral("no temporary file for the job: ") + file.errorString());
        return;
    }
    file.close();
    const QString path = file.fileName();
    QString pdfError;
    bool written = false, printed = false;
    error.clear();
    sg_SetStatusMessage(QStringLiteral("Info"), QStringLiteral("Printing....."), StatusBar1, 1);
    printWait_.run([&](const std::atomic<bool>& cancel) {
        written = report::writePdf(pages, path, &pdfError, title, &cancel);
        if (!written || cancel)
            return;
        printed = rawprint::printFile(printer, QFile::encodeName(path).toStdString(), "application/pdf",
                                      (title.isEmpty() ? xRepName : title).toStdString(), copies, error, &cancel);
    });
    sg_ResetStatusPanel(StatusBar1, 1);
    if (printWait_.cancelled() || closing_)
        return;
    if (!written) {
        failed(QStringLiteral("the report could not be written for the printer: ") + pdfError);
        return;
    }
    if (!printed) {
        failed(QString::fromStdString(error));
        return;
    }
    accept();
}

QString TfrmREP000::PDFFileName() const
{
    const QString dir = Session.Env.AppDir + QStringLiteral("PDF/");
    if (xOutPutType == QLatin1String("V"))
        return dir +
               sg_SafePDFBaseName(xAccount.trimmed() + QLatin1Char('-') + xDocNo + QLatin1Char('-') + sg_DateToYMD(sg_GetServerDateStr(0))) +
               QStringLiteral(".PDF");
    return dir + sg_SafePDFBaseName(xRepName.trimmed() + QLatin1Char('-') + sg_GetTimeStamp()) + QStringLiteral(".PDF");
}

namespace {

// A PDF written whole ends with its end-of-file marker: one cut short by a
// full disk does not, whatever the writer answered.
bool pdfComplete(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return false;
    }
    const qint64 size = f.size();
    f.seek(std::max<qint64>(0, size - 1024));
    if (size == 0 || !f.readAll().contains("%%EOF")) {
        *error = QStringLiteral("The file was cut short (is the disk full?).");
        return false;
    }
    return true;
}

} // namespace

bool TfrmREP000::PrintToPDFFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString error;
    bool written = false;
    const QString title = xRepTitle.isEmpty() ? CurRepDescription : xRepTitle;
    // Off the window's thread, under the output's time budget: the window
    // paints, and Esc or Close stops the writing (no file is left).
    const bool ran = output_.run([&](const std::atomic<bool>& cancel) {
        try {
            written = report::writePdf(doc_, path, &error, title, &cancel);
        } catch (const std::bad_alloc&) {
            error = QStringLiteral("there was not enough memory for it");
        }
    });
    if (!ran && !output_.busy() && output_.cancelled())
        return false; // the user closed the viewer
    if (written && !pdfComplete(path, &error)) {
        QFile::remove(path); // never opened, mailed or sent
        written = false;
    }
    if (!written) {
        if (error.isEmpty())
            error = QStringLiteral("another output of this report is being written");
        sg_ShowErrorMessage(QStringLiteral("REP000-06"), QStringLiteral("PDF file could not be written: ") + path + QStringLiteral("\r") + error,
                            kUnit, QStringLiteral("PrintToPDF"));
        return false;
    }
    sPDFLocation = path;
    return true;
}

void TfrmREP000::btnPDFClick()
{
    if (!opened_)
        return;
    const QString path = PDFFileName();
    if (PrintToPDFFile(path) && OpenExternal)
        OpenExternal(path, false);
}

void TfrmREP000::btnPDFFolderClick()
{
    if (!OpenExternal)
        return;
    if (!sPDFLocation.trimmed().isEmpty())
        OpenExternal(sPDFLocation, true);
    else
        OpenExternal(Session.Env.AppDir + QStringLiteral("PDF"), false);
}

void TfrmREP000::btnGridClick()
{
    if (!opened_)
        return;
    pgcMain->setCurrentIndex(1);
    pgcMain->tabBar()->show();
    pgcMain->tabBar()->setTabVisible(0, false);
    pgcMain->tabBar()->setTabVisible(1, true);
    pgcGrids->setCurrentIndex(0);
    sg_SetCursor(QStringLiteral("BUSY"));
    sg_SetStatusMessage(QStringLiteral("Info"), QStringLiteral("Loading Grid....."), StatusBar1, 1);
    for (int i = 0; i < 5; ++i) {
        static_cast<DatasetModel*>(grdData[i]->sourceModel())->setDataset(&all_[i]);
        grdData[i]->resizeColumnsToContents();
        sfvtx_LoadGridLayout(grdData[i], LayoutName(i));
    }
    gridsLoaded_ = true;
    sg_ResetStatusPanel(StatusBar1, 1);
    sg_SetCursor(QStringLiteral("RESET"));
}

int TfrmREP000::CurrentGrid() const
{
    return std::max(0, pgcGrids->currentIndex());
}

void TfrmREP000::FollowGridFilters(int grid)
{
    if (!gridsLoaded_ || grid < 0 || grid >= 5)
        return;
    refilter_ |= 1u << grid;
    if (printing_)
        return; // the job reads the report: followed once it is handed over
    if (output_.busy()) {
        // The pages are being written: the report is built again once
        // they are.
        QTimer::singleShot(50, this, [this, grid] { FollowGridFilters(grid); });
        return;
    }
    if (Building()) {
        // A run reads the datasets: it stops, and the report is built again
        // over the filters as they are then.
        busy_.cancel();
        return;
    }
    while (refilter_ && !closing_) {
        const unsigned grids = std::exchange(refilter_, 0u);
        for (int g = 0; g < 5; ++g)
            if (grids & (1u << g))
                TakeGridRows(g);
        try {
            if (BuildReport()) {
                ppViewer1->setDocument(&doc_);
                GoToPage(1);
            }
        } catch (const std::bad_alloc&) {
            sg_ShowErrorMessage(QStringLiteral("REP000-06"),
                                QStringLiteral("The report was stopped: there was not enough memory for it: ") + xRepName, kUnit,
                                QStringLiteral("FollowGridFilters"));
        }
    }
}

void TfrmREP000::TakeGridRows(int grid)
{
    // The grid shows every row as read; the report the rows its filters let through.
    const TGridRowsModel* rows = grdData[grid]->rows;
    const report::Dataset& all = all_[grid];
    report::Dataset& d = data_[grid];
    d = all;
    if (rows->rowCount() != static_cast<int>(all.rows.size())) {
        QVector<QVector<QVariant>> kept;
        for (int r = 0; r < static_cast<int>(all.rows.size()); ++r)
            if (rows->acceptsSourceRow(r))
                kept.push_back(all.rows.at(r));
        d.rows = std::move(kept);
    }
    d.reindex();
}

void TfrmREP000::btnEmailClick()
{
    if (!opened_)
        return;
    const TPrintReportToPDF print = [this](const QString& path) { return PrintToPDFFile(path); };
    if (chkOutlook->isChecked())
        Send_Outlook_Mail(this, xRepName, xRepTitle, print);
    else
        Send_SMTP_Mail(this, xRepName, xRepTitle, xAccount, xDocNo, print);
}

void TfrmREP000::btnWhatsAppClick()
{
    if (!opened_)
        return;
    Send_WhatsApp_Report(this, xAccount, xShortTitle, PDFFileName(), [this](const QString& path) { return PrintToPDFFile(path); });
}

void TfrmREP000::btnExportClick()
{
    if (gridsLoaded_)
        sfvtx_ExportGridToExcel(grdData[CurrentGrid()], xRepName);
}

void TfrmREP000::btnFilterClick()
{
    if (!gridsLoaded_ || Building())
        return;
    // A confirmed filter is set on the grid, which the report follows.
    sfvtx_ShowGridFilters(xRepName, xRepTitle, QString(), grdData[CurrentGrid()]);
}

QString TfrmREP000::LayoutName(int grid)
{
    return QStringLiteral("REP000") + QChar('A' + grid);
}

void TfrmREP000::CloseQueries()
{
    qryLocalReport.Close();
    qryCommonReport.Close();
    // The grids outlive the datasets while the window is taken down.
    for (TDataGrid* g : grdData)
        if (g)
            static_cast<DatasetModel*>(g->sourceModel())->setDataset(nullptr);
    for (auto& d : all_)
        d = report::Dataset{};
    for (auto& d : data_)
        d = report::Dataset{};
}

void TfrmREP000::done(int r)
{
    // Esc, Close or the window's close button while a report is laid out
    // stops the run; the window closes at once.
    closing_ = true;
    if (Building())
        busy_.cancel();
    if (printWait_.busy())
        printWait_.cancel();
    if (output_.busy())
        output_.cancel();
    TModalForm::done(r);
}
