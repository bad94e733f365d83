/*
 * Writes a dataset's headings and rows to an .xlsx workbook in the Temp folder under AppDir and
 * returns its path, or an empty string after showing an error.
 */
#include "RepGridExport.h"

#include "TfrmREP000.h"

#include "session/SysFuncGlobal.h"
#include "session/SysSession.h"

#include <QDir>

#include <xlsxwriter.h>

QString rep_ExportDatasetToExcel(const report::Dataset& data, const QString& name, bool open)
{
    // Separators, wildcards, dots and control characters become underscores, so the name stays a
    // single file name: "Stock/May.24" gives "Stock_May_24".
    QString base;
    for (QChar c : name.trimmed())
        base += c.unicode() < 32 || QStringLiteral("/\\:*?\"<>|.").contains(c) ? QLatin1Char('_') : c;
    // Replacement keeps the length, so only a blank name ends up here.
    if (base.isEmpty())
        base = QStringLiteral("Grid");
    const QString dir = Session.Env.AppDir + QStringLiteral("Temp/");
    QDir().mkpath(dir);
    const QString path = dir + base + QStringLiteral(".xlsx");
    const QByteArray file = path.toUtf8();
    lxw_workbook* wb = workbook_new(file.constData());
    if (!wb) {
        sg_ShowErrorMessage(QStringLiteral("REP000-07"), QStringLiteral("Excel file could not be written: ") + path, QStringLiteral("REP000"),
                            QStringLiteral("ExportGrid"));
        return {};
    }
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    for (int c = 0; c < data.columns.size(); ++c)
        worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), data.columns[c].toUtf8().constData(), bold);
    for (int r = 0; r < data.rows.size(); ++r) {
        const auto& row = data.rows[r];
        // Cells beyond the last heading are dropped; a short row leaves its remaining cells blank.
        for (int c = 0; c < row.size() && c < data.columns.size(); ++c) {
            const QVariant& v = row[c];
            // Sheet row 0 holds the headings, so data row 0 goes to sheet row 1.
            const auto rr = static_cast<lxw_row_t>(r + 1);
            const auto cc = static_cast<lxw_col_t>(c);
            switch (v.metaType().id()) {
            case QMetaType::Double:
            case QMetaType::LongLong:
            case QMetaType::Int:
                // Excel stores numbers as doubles, so integers beyond 2^53 can lose their last
                // digits.
                worksheet_write_number(ws, rr, cc, v.toDouble(), nullptr);
                break;
            case QMetaType::QByteArray:
                break;
            default:
                if (v.isValid())
                    worksheet_write_string(ws, rr, cc, v.toString().toUtf8().constData(), nullptr);
            }
        }
    }
    // libxlsxwriter writes the file only here, so an unwritable path fails now and not at
    // workbook_new. The call frees the workbook even on failure; wb must not be used afterwards.
    if (workbook_close(wb) != LXW_NO_ERROR) {
        sg_ShowErrorMessage(QStringLiteral("REP000-07"), QStringLiteral("Excel file could not be written: ") + path, QStringLiteral("REP000"),
                            QStringLiteral("ExportGrid"));
        return {};
    }
    if (open && TfrmREP000::OpenExternal)
        TfrmREP000::OpenExternal(path, false);
    return path;
}
