#include "session/SysFuncVeltrix.h"

#include "session/data/DataVTX.h"
#include "session/SysFuncGlobal.h"
#include "session/SysSession.h"
#include "session/dialogs/TfrmCMN900.h"
#include "session/dialogs/TfrmCMN901.h"
#include "session/dialogs/TfrmCMN005.h"
#include "session/dialogs/TfrmVTX150.h"
#include "session/SysShell.h"
#include "session/DataGrid.h"
#include "session/cxTextStorage.h"
#include "session/dialogs/SysBusyWait.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QListWidget>
#include <QPointer>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTableView>

#include <xlsxwriter.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const QString kUnit = QStringLiteral("SysFuncVeltrix");

bool isBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

// Reports a failed read of a table and closes the query.
void reportReadError(TQuery& q, const QString& table, const QString& routine)
{
    const QString error = q.ErrorText();
    q.Close();
    sg_ShowErrorMessage(QStringLiteral("999999"), QStringLiteral("SQL Error on Table: ") + table + QStringLiteral(" :-\r") + error,
                        kUnit, routine);
}

} // namespace

void sfvtx_CreateMemTables()
{
    Session.Params.ParamTable.clear();
    Session.VATTable.clear();
    Session.AccessTable.clear();
    Session.RepAccessTable.clear();
}

// --- parameters and VAT --------------------------------------------------------

QString sfvtx_GetParamValue(const QString& level, int paramNo)
{
    // Whole scan, last match wins: a level may hold one number twice.
    const QString wanted = level.toUpper();
    QString value;
    for (const TParamRow& row : Session.Params.ParamTable)
        if (row.Level == wanted && row.ParamNo == paramNo)
            value = row.ParamValue;
    return value;
}

void sfvtx_GetParamValue(const QString& level, int paramNo, QString& value)
{
    value = sfvtx_GetParamValue(level, paramNo);
}

double sfvtx_GetVATRate(const QString& taxCode, const QString& date)
{
    const QString onDate = isBlank(date) ? sg_GetServerDateStr(0) : date;
    const QString code = taxCode.trimmed();
    double rate = 0.0;
    for (const TVATRow& row : Session.VATTable) {
        if (row.VATCode.trimmed() != code)
            continue;
        // "yyyy/mm/dd" texts order like the dates they spell.
        const QString from = isBlank(row.FromDate) ? QStringLiteral("2000/01/01") : row.FromDate;
        const QString to = isBlank(row.ToDate) ? QStringLiteral("2100/01/01") : row.ToDate;
        if (from <= onDate && onDate <= to)
            rate = row.VATRate;
    }
    return rate;
}

// --- access rights -------------------------------------------------------------

QString sfvtx_GetAccessValue(const QString& modCode, int accessNo)
{
    QString value;
    for (const TAccessRow& row : Session.AccessTable)
        if (row.ModCode == modCode && row.AccessNo == accessNo)
            value = row.AccessValue;
    return value;
}

void sfvtx_GetAccessValue(const QString& modCode, int accessNo, QString& value)
{
    value = sfvtx_GetAccessValue(modCode, accessNo);
}

bool sfvtx_CheckUserAccess(const QString& modCode, int accessNo, const QString& showDenial)
{
    const QString option = sfvtx_GetAccessValue(modCode, accessNo);
    if (option == QLatin1String("Y"))
        return true;
    if (option == QLatin1String("S") || option == QLatin1String("F") || option == QLatin1String("G")) {
        if (sfvtx_SupervisorOverride(modCode, accessNo))
            return true;
    } else if (option == QLatin1String("D") || option == QLatin1String("W") || option == QLatin1String("V")) {
        if (sfvtx_DoubleSupervisorOverride(modCode, accessNo))
            return true;
    }
    if (showDenial == QLatin1String("Y"))
        sg_ShowSecurityMessage(modCode + QStringLiteral(" [") + QString::number(accessNo) + QLatin1Char(']'), kUnit,
                               QStringLiteral("sfvtx_CheckUserAccess"), 0);
    return false;
}

bool sfvtx_SupervisorOverride(const QString& modCode, int accessNo)
{
    TfrmCMN900 form;
    form.xModCode = modCode;
    form.xAccessNo = accessNo;
    sg_ShowModal(form);
    return form.xReturn == QLatin1String("OK");
}

bool sfvtx_DoubleSupervisorOverride(const QString& modCode, int accessNo)
{
    TfrmCMN901 form;
    form.xModCode = modCode;
    form.xAccessNo = accessNo;
    sg_ShowModal(form);
    return form.xReturn == QLatin1String("OK");
}

// --- slips and loyalty -----------------------------------------------------------

void su_Get_Slip_Titles()
{
    TSlipTitles& t = Session.SlipTitles;
    t.TitleKind = QStringLiteral("N");
    t.TitleName = Session.Company.COName;
    t.TitleCOName.clear();
    t.TitleAddress1 = Session.Branch.BRBusAddress1;
    t.TitleAddress2 = Session.Branch.BRBusAddress2;
    t.TitleAddress3 = Session.Branch.BRBusAddress3;
    t.TitleAddress4 = Session.Branch.BRBusAddress4;
    t.TitleTel = Session.Branch.BRTel;
    t.TitleFax = Session.Branch.BRFax;
    t.TitleEMail = Session.Branch.BREmail;
    t.TitleImageCode = QStringLiteral("IMAGESMALL");

    const QString logo = sfvtx_GetParamValue(QStringLiteral("BRANCH"), 148);
    if (!isBlank(logo))
        t.TitleImageCode = logo;

    // A branch may head its slips with the user's own warehouse, unless that
    // is the branch's main warehouse.
    if (sfvtx_GetParamValue(QStringLiteral("BRANCH"), 140) != QLatin1String("Y"))
        return;
    if (Session.User.DefWH.trimmed() == sfvtx_GetParamValue(QStringLiteral("BRANCH"), 1).trimmed())
        return;

    TQuery& q = gData->vLoadQuery1;
    q.Close();
    q.SQL = {QStringLiteral("SELECT * FROM SysWH WITH (NOLOCK) "), QStringLiteral(" WHERE [CO] = ") + QuotedStr(Session.Company.CO),
             QStringLiteral(" AND [WH] = ") + QuotedStr(Session.User.DefWH)};
    if (!q.Open()) {
        reportReadError(q, QStringLiteral("SysWH"), QStringLiteral("su_Get_Slip_Titles"));
        return;
    }
    if (!q.IsEmpty() && !isBlank(q.AsString(QStringLiteral("WHAddress1")))) {
        t.TitleKind = QStringLiteral("W");
        t.TitleCOName = Session.Company.COName;
        t.TitleName = q.AsString(QStringLiteral("WHName"));
        t.TitleAddress1 = q.AsString(QStringLiteral("WHAddress1"));
        t.TitleAddress2 = q.AsString(QStringLiteral("WHAddress2"));
        t.TitleAddress3 = q.AsString(QStringLiteral("WHAddress3"));
        t.TitleAddress4 = q.AsString(QStringLiteral("WHAddress4"));
        t.TitleTel = q.AsString(QStringLiteral("WHTel"));
        t.TitleFax = q.AsString(QStringLiteral("WHFax"));
        t.TitleEMail = q.AsString(QStringLiteral("WHEMail"));
        const QString image = q.AsString(QStringLiteral("WHImageCode"));
        if (!isBlank(image))
            t.TitleImageCode = image;
    }
    q.Close();
}

int su_SumMemberPoints(int vipNo)
{
    TQuery& q = gData->vLoadQuery1;
    q.Close();
    q.SQL = {QStringLiteral("SELECT SUM(CASE WHEN [DrCr] = 'D' THEN [Points] ELSE -[Points] END) AS Points "),
             QStringLiteral(" FROM POSVIPTxan WITH (NOLOCK) "), QStringLiteral(" WHERE [VIPNo] = ") + QuotedStr(QString::number(vipNo))};
    if (!q.Open()) {
        reportReadError(q, QStringLiteral("POSVIPTxan"), QStringLiteral("su_SumMemberPoints"));
        return 0;
    }
    // A member without transactions sums to null, which reads as 0.
    const int points = q.IsEmpty() ? 0 : q.AsInteger(QStringLiteral("Points"));
    q.Close();
    return points;
}

QString sfvtx_Get_VIPMember_Level(int vipNo)
{
    const int points = su_SumMemberPoints(vipNo);
    // Its own query: the points read above used the shared look-up query.
    TQuery& q = gData->vQuery10;
    q.Close();
    q.SQL = {QStringLiteral("SELECT SeqNo, Description, Level, MaxLevel FROM POSVIPProgress WITH (NOLOCK) "),
             QStringLiteral(" WHERE ") + QuotedStr(QString::number(points)) + QStringLiteral(" BETWEEN Level AND MaxLevel")};
    if (!q.Open()) {
        reportReadError(q, QStringLiteral("POSVIPProgress"), QStringLiteral("sfvtx_Get_VIPMember_Level"));
        return {};
    }
    QString description;
    int* I = Session.Scratch.I;
    I[1] = I[2] = I[3] = 0;
    I[4] = points;
    if (!q.IsEmpty()) {
        I[1] = q.AsInteger(QStringLiteral("SeqNo"));
        I[2] = q.AsInteger(QStringLiteral("Level"));
        I[3] = q.AsInteger(QStringLiteral("MaxLevel"));
        description = q.AsString(QStringLiteral("Description"));
    }
    q.Close();
    return description;
}

// --- grid preferences ------------------------------------------------------------

namespace {

// Columns a user without the right to see costs is not offered.
bool isCostColumn(const QString& name)
{
    const QString n = name.toUpper();
    return n.contains(QLatin1String("COST")) || n.contains(QLatin1String("PROFIT")) || n.contains(QLatin1String("GP"));
}

QString streamText(QIODevice& stream)
{
    if (!stream.isOpen())
        stream.open(QIODevice::ReadOnly);
    const QByteArray bytes = stream.readAll();
    QStringDecoder decode(QStringConverter::encodingForData(bytes).value_or(QStringConverter::Utf8));
    return decode(bytes);
}

// A name that stays one file name inside its folder.
QString safeFileName(const QString& name)
{
    QString out = name.trimmed();
    for (QChar& c : out)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 0x20 ||
            QStringLiteral("*?\"<>|").contains(c))
            c = QLatin1Char('_');
    while (out.startsWith(QLatin1Char('.')))
        out[0] = QLatin1Char('_');
    return out.isEmpty() ? QStringLiteral("Grid") : out;
}

int decimalsOf(const QString& text)
{
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return 0;
    int n = 0;
    for (qsizetype i = dot + 1; i < text.size() && text[i].isDigit(); ++i)
        ++n;
    return n;
}

} // namespace

bool sfvtx_SaveGridLayout(const QString& screenID, QIODevice& stream)
{
    const std::string layout = streamText(stream).toStdString();
    const std::string co = Session.Company.CO.toStdString();
    const std::string user = Session.User.UserCode.toStdString();
    const std::string screen = screenID.toStdString();
    TQuery& q = gData->vQryTrig;
    q.Close();
    q.SQL = {QStringLiteral("IF EXISTS ( SELECT [RecID] FROM SysSaveGrids WHERE [CO] = :tco0 AND [UserCode] = :tusercode0 AND [Screenid] = :tscreenid0 ) "),
             QStringLiteral("UPDATE SysSaveGrids SET [UserCode] = :tusercode1, [Screenid] = :tscreenid1, [GridSettings] = :tlayout1 "),
             QStringLiteral(" WHERE [CO] = :tco1 AND [UserCode] = :tusercode2 AND [Screenid] = :tscreenid2 "),
             QStringLiteral("ELSE "),
             QStringLiteral("INSERT INTO SysSaveGrids ( [CO], [UserCode], [Screenid], [GridSettings] ) "),
             QStringLiteral(" VALUES ( :tco, :tusercode, :tscreenid, :tlayout )")};
    const bool ok = q.Connection->execParams(q.Text().toStdString(), {{"tco0", co},
                                                                      {"tusercode0", user},
                                                                      {"tscreenid0", screen},
                                                                      {"tusercode1", user},
                                                                      {"tscreenid1", screen},
                                                                      {"tlayout1", layout},
                                                                      {"tco1", co},
                                                                      {"tusercode2", user},
                                                                      {"tscreenid2", screen},
                                                                      {"tco", co},
                                                                      {"tusercode", user},
                                                                      {"tscreenid", screen},
                                                                      {"tlayout", layout}});
    q.Close();
    if (!ok)
        sg_ShowErrorMessage(QStringLiteral("999999"),
                            QStringLiteral("SQL Error on Table: SysSaveGrids :-\r") +
                                QString::fromStdString(q.Connection->lastError().message),
                            kUnit, QStringLiteral("sfvtx_SaveGridLayout"));
    return ok;
}

void sfvtx_LoadGridLayout(QTableView* view, const QString& screenID)
{
    if (!view || !gData)
        return;
    TQuery& q = gData->vQuery1;
    try {
        q.Close();
        q.SQL = {QStringLiteral("SELECT [GridSettings] FROM SysSaveGrids WITH (NOLOCK) "),
                 QStringLiteral(" WHERE [CO] = ") + QuotedStr(Session.Company.CO),
                 QStringLiteral(" AND [UserCode] = ") + QuotedStr(Session.User.UserCode),
                 QStringLiteral(" AND [ScreenID] = ") + QuotedStr(screenID)};
        if (!q.Open() || q.IsEmpty()) {
            q.Close();
            return;
        }
        Session.GridLayout = q.AsString(QStringLiteral("GridSettings"));
        q.Close();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadWrite);
        QStringEncoder encode(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        buffer.write(encode(Session.GridLayout));
        buffer.seek(0);
        RestoreGridFromText(view, buffer);
    } catch (...) {
        // The view keeps its arrangement.
        q.Close();
    }
}

bool sfvtx_DeleteGridLayout(const QString& screenID)
{
    sg_AddSQL(QStringLiteral("DELETE FROM SysSaveGrids ") + QStringLiteral(" WHERE CO = ") + QuotedStr(Session.Company.CO) +
                  QStringLiteral(" AND UserCode = ") + QuotedStr(Session.User.UserCode) + QStringLiteral(" AND ScreenID = ") +
                  QuotedStr(screenID),
              QStringLiteral("NEW"));
    return gData->vtx_ExecSQL(1);
}

void sfvtx_CustomiseGrid(QTableView* view, const QString& screenID)
{
    if (!view || !view->model())
        return;
    const QAbstractItemModel* model = view->model();
    QHeaderView* header = view->horizontalHeader();
    const bool seeCost = Session.User.AllowViewCost == QLatin1String("Y");

    TfrmCMN005 form;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!seeCost && isCostColumn(sg_GridColumnName(model, logical)))
            continue;
        form.AddColumn(model->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString(), !view->isColumnHidden(logical), logical);
    }
    if (form.clbColumns->count() > 0)
        form.clbColumns->setCurrentRow(0);
    form.xApply = form.xSave = form.xDelete = false;
    sg_ShowModal(form);

    if (form.xApply) {
        for (int i = 0; i < form.clbColumns->count(); ++i) {
            const int logical = form.clbColumns->item(i)->data(Qt::UserRole).toInt();
            header->moveSection(header->visualIndex(logical), i);
        }
        for (int i = 0; i < form.clbColumns->count(); ++i) {
            const QListWidgetItem* item = form.clbColumns->item(i);
            view->setColumnHidden(item->data(Qt::UserRole).toInt(), item->checkState() != Qt::Checked);
        }
    }
    if (form.xSave) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadWrite);
        StoreGridToText(view, buffer);
        buffer.seek(0);
        Session.GridLayout = QString::fromUtf8(bytes);
        sfvtx_SaveGridLayout(screenID, buffer);
    }
    if (form.xDelete)
        sfvtx_DeleteGridLayout(screenID);
}

namespace {

// One cell of the export, read from the grid on the window's thread and
// written to the file off it.
struct TExportCell {
    enum Kind : unsigned char { Empty, Number, Text, Group } kind = Empty;
    double number = 0;
    QByteArray text; // UTF-8
    lxw_format* format = nullptr;
};

// An Excel sheet's limits.
constexpr qsizetype kSheetRows = 1048576;
constexpr qsizetype kCellChars = 32767;
// Rows read from the grid at a time: the window paints between them.
constexpr qsizetype kExportSlice = 20000;

// The text cut to what a cell holds, never inside a surrogate pair.
QString cellText(const QString& text, int* cut)
{
    if (text.size() <= kCellChars)
        return text;
    ++*cut;
    qsizetype n = kCellChars;
    if (text[n - 1].isHighSurrogate())
        --n;
    return text.left(n);
}

QString exportFailed(const QString& path, const QString& reason)
{
    return QStringLiteral("Export to Excel FAILED :-\r") + path + QLatin1Char('\r') + reason;
}

} // namespace

QString sfvtx_ExportGridToExcel(QTableView* grid, const QString& name)
{
    if (!grid || !grid->model())
        return {};
    const QString folder = Session.Env.AppDir + QStringLiteral("TEMP/");
    QDir().mkpath(folder);
    const QString path = folder + safeFileName(name) + QLatin1Char('-') + sg_GetTimeStamp() + QStringLiteral(".xlsx");
    const QAbstractItemModel* model = grid->model();
    const QHeaderView* header = grid->horizontalHeader();
    const auto fail = [&](const QString& reason) {
        QFile::remove(path);
        sg_ShowErrorMessage(QStringLiteral("999999"), exportFailed(path, reason), kUnit, QStringLiteral("sfvtx_ExportGridToExcel"));
        return QString();
    };

    QList<int> columns; // logical indexes of the shown columns, in shown order
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!grid->isColumnHidden(logical))
            columns << logical;
    }
    if (columns.size() > LXW_COL_MAX)
        return fail(QStringLiteral("The grid shows %1 columns; a sheet holds at most %2. Nothing was written.")
                        .arg(columns.size())
                        .arg(LXW_COL_MAX));

    // The rows as shown; a data grid's with every group unfolded, each group
    // as a line of its own.
    struct Line {
        int row = -1;
        QString group;
    };
    QList<Line> lines;
    const auto* grouped = qobject_cast<const TGridGroupModel*>(model);
    if (grouped) {
        for (const TGridGroupModel::Line& l : grouped->lines(true))
            lines << Line{l.row, l.level >= 0 ? QString(l.level * 4, QLatin1Char(' ')) + l.caption : QString()};
        model = grouped->rowsModel();
    } else {
        for (int row = 0; row < model->rowCount(); ++row)
            if (!grid->isRowHidden(row))
                lines << Line{row, {}};
    }
    // A sheet that cannot hold every row is not written at all: a file
    // that leaves rows out would pass for the whole grid.
    if (lines.size() + 1 > kSheetRows)
        return fail(QStringLiteral("The grid has %L1 rows; an Excel sheet holds at most %L2 below its header. "
                                   "Nothing was written: filter the grid to fewer rows.")
                        .arg(lines.size())
                        .arg(kSheetRows - 1));

    const QByteArray file = QFile::encodeName(path);
    const QByteArray tmp = QFile::encodeName(folder);
    // Rows go to the file as they are written, so memory stays flat
    // whatever the number of rows.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char*>(tmp.constData());
    lxw_workbook* book = workbook_new_opt(file.constData(), &options);
    if (!book)
        return fail(QStringLiteral("The workbook could not be made."));
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    QHash<QString, lxw_format*> numberFormats;
    const auto numberFormat = [&](int decimals, bool grouped) {
        // A figure shows at most 15 places: more are residue of binary sums.
        const QString mask = (grouped ? QStringLiteral("#,##0") : QStringLiteral("0")) +
                             (decimals > 0 ? QLatin1Char('.') + QString(std::min(decimals, 15), QLatin1Char('0')) : QString());
        auto it = numberFormats.find(mask);
        if (it == numberFormats.end()) {
            lxw_format* f = workbook_add_format(book);
            format_set_num_format(f, mask.toUtf8().constData());
            it = numberFormats.insert(mask, f);
        }
        return *it;
    };

    lxw_error rc = LXW_NO_ERROR;
    lxw_row_t failedRow = 0;
    lxw_col_t failedCol = 0;
    const auto check = [&](lxw_error r, lxw_row_t row, lxw_col_t col) {
        if (r != LXW_NO_ERROR && rc == LXW_NO_ERROR) {
            rc = r;
            failedRow = row;
            failedCol = col;
        }
    };
    for (int c = 0; c < columns.size(); ++c) {
        const auto col = static_cast<lxw_col_t>(c);
        check(worksheet_set_column(sheet, col, col, qBound(8.0, grid->columnWidth(columns[c]) / 7.0, 80.0), nullptr), 0, col);
    }
    std::vector<TExportCell> head;
    int cut = 0, notFinite = 0;
    for (int c = 0; c < columns.size(); ++c) {
        const QString caption = model->headerData(columns[c], Qt::Horizontal, Qt::DisplayRole).toString();
        head.push_back({TExportCell::Text, 0, cellText(caption, &cut).toUtf8(), bold});
    }

    // Writes rows from `first` (the sheet's row) off the window's thread.
    const int width = static_cast<int>(columns.size());
    const auto write = [&](const std::vector<TExportCell>& cells, lxw_row_t first) {
        for (std::size_t i = 0; i < cells.size() && rc == LXW_NO_ERROR; ++i) {
            const TExportCell& cell = cells[i];
            const auto row = static_cast<lxw_row_t>(first + i / static_cast<std::size_t>(width));
            const auto col = static_cast<lxw_col_t>(i % static_cast<std::size_t>(width));
            switch (cell.kind) {
            case TExportCell::Empty:
                break;
            case TExportCell::Number:
                check(worksheet_write_number(sheet, row, col, cell.number, cell.format), row, col);
                break;
            case TExportCell::Text:
            case TExportCell::Group:
                check(worksheet_write_string(sheet, row, col, cell.text.constData(), cell.format), row, col);
                break;
            }
        }
    };
    write(head, 0);
    // The rows written so far wait in a temporary file of the TEMP folder,
    // whose write errors the library does not report: a full disk there
    // would give a workbook without them. Checked after every slice.
    int spoolErrno = 0;
    const auto spoolCheck = [&] {
        FILE* spool = sheet->optimize_tmpfile;
        if (!spool || spoolErrno)
            return;
        errno = 0;
        if (std::fflush(spool) != 0 || std::ferror(spool))
            spoolErrno = errno ? errno : EIO;
    };

    const QPointer<QTableView> alive(grid);
    std::vector<TExportCell> cells;
    for (qsizetype from = 0; from < lines.size() && rc == LXW_NO_ERROR; from += kExportSlice) {
        if (!alive)
            return fail(QStringLiteral("The grid was closed while it was being exported."));
        const qsizetype to = std::min(lines.size(), from + kExportSlice);
        cells.assign(static_cast<std::size_t>((to - from) * width), TExportCell{});
        for (qsizetype k = from; k < to; ++k) {
            const Line& line = lines[k];
            TExportCell* out = cells.data() + (k - from) * width;
            if (!line.group.isEmpty()) {
                *out = {TExportCell::Group, 0, cellText(line.group, &cut).toUtf8(), bold};
                continue;
            }
            for (int c = 0; c < width; ++c) {
                const QModelIndex idx = model->index(line.row, columns[c]);
                QString text = model->data(idx, Qt::DisplayRole).toString();
                // Numbers go out as numbers, in the grid's number of decimals.
                QVariant raw = model->data(idx, Qt::EditRole);
                const QVariant user = model->data(idx, Qt::UserRole);
                if (!sg_IsNumberValue(raw))
                    raw = user;
                // A grid may show a long text cut: the file takes it whole.
                if (user.typeId() == QMetaType::QString)
                    text = user.toString();
                else if (raw.typeId() == QMetaType::QString)
                    text = raw.toString();
                if (sg_IsNumberValue(raw) && !text.trimmed().isEmpty()) {
                    const double v = raw.toDouble();
                    if (std::isfinite(v)) {
                        out[c] = {TExportCell::Number, v, {}, numberFormat(decimalsOf(text), text.contains(QLatin1Char(',')))};
                    } else {
                        // No sheet holds an infinite or undefined figure.
                        ++notFinite;
                        out[c] = {TExportCell::Text, 0, QByteArrayLiteral("#ERR"), nullptr};
                    }
                } else if (!text.isEmpty()) {
                    out[c] = {TExportCell::Text, 0, cellText(text, &cut).toUtf8(), nullptr};
                }
            }
        }
        sg_RunOffUiThread(
            [&] {
                write(cells, static_cast<lxw_row_t>(1 + from));
                spoolCheck();
            },
            QEventLoop::ExcludeUserInputEvents, 50);
    }
    cells.clear();
    cells.shrink_to_fit();
    spoolCheck();
    if (spoolErrno) {
        workbook_close(book);
        return fail(QStringLiteral("The rows could not be written to the temporary file in ") + folder + QStringLiteral(" (") +
                    QString::fromLocal8Bit(std::strerror(spoolErrno)) + QLatin1Char(')'));
    }
    if (rc != LXW_NO_ERROR) {
        workbook_close(book);
        return fail(QStringLiteral("Row %1, column %2: %3").arg(failedRow + 1).arg(failedCol + 1).arg(QString::fromUtf8(lxw_strerror(rc))));
    }
    int closeErrno = 0;
    sg_RunOffUiThread(
        [&] {
            errno = 0;
            rc = workbook_close(book);
            closeErrno = errno;
        },
        QEventLoop::ExcludeUserInputEvents, 50);
    if (rc != LXW_NO_ERROR)
        return fail(QString::fromUtf8(lxw_strerror(rc)) +
                    (closeErrno ? QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(closeErrno)) + QLatin1Char(')') : QString()));
    if (!QFileInfo(path).isFile() || QFileInfo(path).size() == 0)
        return fail(QStringLiteral("The file was not written."));
    if (cut > 0 || notFinite > 0) {
        QStringList said;
        if (cut > 0)
            said << QStringLiteral("%L1 text(s) longer than %L2 characters, what an Excel cell holds, were cut to that length.")
                        .arg(cut)
                        .arg(kCellChars);
        if (notFinite > 0)
            said << QStringLiteral("%L1 value(s) that are no finite number were written as #ERR.").arg(notFinite);
        sg_ShowInfoMessage(QStringLiteral("Exported to ") + path + QLatin1Char('\r') + said.join(QLatin1Char('\r')), 0);
    }
    sg_ShellOpenWritten(path);
    return path;
}

bool sfvtx_ShowGridFilters(const QString& formCode, const QString& formName, const QString& subKey, QTableView* view)
{
    TfrmVTX150 form;
    form.xFormCode = formCode;
    form.xFormName = formName;
    form.xSubKey = subKey;
    form.xDBTableView = view;
    sg_ShowModal(form);
    return form.xReturn == QLatin1String("OK");
}
