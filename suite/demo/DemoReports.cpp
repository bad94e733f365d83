#include "suite/demo/DemoReports.h"

#include "platform/db/Value.h"

namespace suite {

namespace {

std::string q(const std::string& s)
{
    std::string out = "'";
    for (char c : s) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

// The company heading every demo form starts with: the logo of the print
// tables, the company's name, address, telephone and VAT number.
std::string heading(const std::string& title)
{
    return R"J(
      {"type": "image", "x": 0, "y": 0, "w": 45, "h": 15, "field": "ImageSmall"},
      {"type": "expr", "x": 50, "y": 0, "w": 136, "h": 6, "expr": "CompanyName()", "align": "right", "font": {"size": 12, "bold": true}},
      {"type": "expr", "x": 96, "y": 6, "w": 90, "h": 14, "expr": "CompanyAddress()", "align": "right", "valign": "top", "wrap": true, "font": {"size": 8}},
      {"type": "expr", "x": 66, "y": 21, "w": 120, "h": 5, "expr": "'Tel: ' + CompanyPhone() + '    VAT No: ' + CompanyVATNo()", "align": "right", "font": {"size": 8}},
      {"type": "text", "x": 0, "y": 28, "w": 186, "h": 8, "text": ")J" +
           title + R"J(", "align": "center", "font": {"size": 16, "bold": true}},
      {"type": "line", "x1": 0, "y1": 36, "x2": 186, "y2": 36, "width": 0.4})J";
}

const char* kFooter = R"J(
    {"type": "pageFooter", "height": 7, "items": [
      {"type": "line", "x1": 0, "y1": 1, "x2": 186, "y2": 1, "width": 0.2},
      {"type": "expr", "x": 0, "y": 2, "w": 120, "h": 5, "expr": "ReportName() + '   ' + UserName()", "font": {"size": 7}},
      {"type": "expr", "x": 126, "y": 2, "w": 60, "h": 5, "expr": "'Page ' + PageNo + ' of ' + TotalPages", "align": "right", "font": {"size": 7}}]})J";

std::string statementTemplate()
{
    std::string aging;
    const char* names[] = {"DCurrName", "D30Name", "D60Name", "D90Name", "D120Name", "D150Name", "D180Name", ""};
    const char* values[] = {"DCurr", "D030", "D060", "D090", "D120", "D150", "D180", "DOver"};
    for (int i = 0; i < 8; ++i) {
        const std::string x = std::to_string(i * 23.25).substr(0, 6);
        aging += R"J(,
      {"type": "box", "x": )J" + x + R"J(, "y": 4, "w": 23.25, "h": 12, "border": 0.2},)J";
        aging += names[i][0] ? std::string(R"J(
      {"type": "field", "x": )J") + x + R"J(, "y": 4, "w": 23.25, "h": 6, "field": ")J" + names[i] +
                                   R"J(", "align": "center", "fill": "#e8e8e8", "font": {"bold": true}},)J"
                             : std::string(R"J(
      {"type": "text", "x": )J") + x + R"J(, "y": 4, "w": 23.25, "h": 6, "text": "Older", "align": "center", "fill": "#e8e8e8", "font": {"bold": true}},)J";
        aging += R"J(
      {"type": "field", "x": )J" + x + R"J(, "y": 10, "w": 22.5, "h": 6, "field": ")J" + values[i] +
                 R"J(", "mask": "#,##0.00", "align": "right"})J";
    }
    return R"J({
  "format": "vtx-report", "version": 1,
  "page": {"size": "A4", "margins": [12, 10, 12, 10]},
  "font": {"family": "DejaVu Sans", "size": 8.5},
  "bands": [
    {"type": "pageHeader", "height": 64, "items": [)J" +
           heading("STATEMENT") + R"J(,
      {"type": "box", "x": 0, "y": 39, "w": 100, "h": 24, "border": 0.3},
      {"type": "field", "x": 2, "y": 40, "w": 96, "h": 5, "field": "Name", "font": {"bold": true}},
      {"type": "field", "x": 2, "y": 45, "w": 96, "h": 4, "field": "BusAddress1"},
      {"type": "field", "x": 2, "y": 49, "w": 96, "h": 4, "field": "BusAddress2"},
      {"type": "field", "x": 2, "y": 53, "w": 96, "h": 4, "field": "BusAddress3"},
      {"type": "expr", "x": 2, "y": 57, "w": 96, "h": 4, "expr": "(SQL01.BusAddress4 || '') + '  ' + (SQL01.BusPostCode || '')"},
      {"type": "text", "x": 104, "y": 40, "w": 28, "h": 5, "text": "Account:"},
      {"type": "field", "x": 132, "y": 40, "w": 54, "h": 5, "field": "Account", "font": {"bold": true}},
      {"type": "text", "x": 104, "y": 45, "w": 28, "h": 5, "text": "Statement Date:"},
      {"type": "field", "x": 132, "y": 45, "w": 54, "h": 5, "field": "StmtDate"},
      {"type": "text", "x": 104, "y": 50, "w": 28, "h": 5, "text": "Period:"},
      {"type": "expr", "x": 132, "y": 50, "w": 54, "h": 5, "expr": "SQL01.FromDate ? SQL01.FromDate + ' - ' + SQL01.ToDate : ''"},
      {"type": "text", "x": 104, "y": 55, "w": 28, "h": 5, "text": "Terms:"},
      {"type": "field", "x": 132, "y": 55, "w": 54, "h": 5, "field": "Terms"}]},
    {"type": "columnHeader", "height": 7, "items": [
      {"type": "box", "x": 0, "y": 0, "w": 186, "h": 6, "border": 0, "fill": "#d9e2ec"},
      {"type": "text", "x": 1, "y": 0, "w": 20, "h": 6, "text": "Date", "font": {"bold": true}},
      {"type": "text", "x": 22, "y": 0, "w": 16, "h": 6, "text": "Type", "font": {"bold": true}},
      {"type": "text", "x": 39, "y": 0, "w": 24, "h": 6, "text": "Document", "font": {"bold": true}},
      {"type": "text", "x": 64, "y": 0, "w": 45, "h": 6, "text": "Details", "font": {"bold": true}},
      {"type": "text", "x": 110, "y": 0, "w": 24, "h": 6, "text": "Debit", "align": "right", "font": {"bold": true}},
      {"type": "text", "x": 135, "y": 0, "w": 24, "h": 6, "text": "Credit", "align": "right", "font": {"bold": true}},
      {"type": "text", "x": 160, "y": 0, "w": 25, "h": 6, "text": "Balance", "align": "right", "font": {"bold": true}}]},
    {"type": "detail", "height": 5, "items": [
      {"type": "field", "x": 1, "y": 0, "w": 20, "h": 5, "field": "TranDate"},
      {"type": "field", "x": 22, "y": 0, "w": 16, "h": 5, "field": "TxTp"},
      {"type": "field", "x": 39, "y": 0, "w": 24, "h": 5, "field": "DocNo"},
      {"type": "field", "x": 64, "y": 0, "w": 45, "h": 5, "field": "Details", "wrap": true, "canGrow": true},
      {"type": "field", "x": 110, "y": 0, "w": 24, "h": 5, "field": "Debit", "mask": "#,##0.00;-#,##0.00; ", "align": "right"},
      {"type": "field", "x": 135, "y": 0, "w": 24, "h": 5, "field": "Credit", "mask": "#,##0.00;-#,##0.00; ", "align": "right"},
      {"type": "field", "x": 160, "y": 0, "w": 25, "h": 5, "field": "Balance", "mask": "#,##0.00", "align": "right"}]},
    {"type": "summary", "height": 34, "items": [
      {"type": "line", "x1": 0, "y1": 1, "x2": 186, "y2": 1, "width": 0.3})J" +
           aging + R"J(,
      {"type": "text", "x": 0, "y": 19, "w": 30, "h": 5, "text": "Last Payment:"},
      {"type": "expr", "x": 30, "y": 19, "w": 60, "h": 5, "expr": "SQL01.LastPaidDate ? SQL01.LastPaidDate + '   R ' + Number(SQL01.LastPaidAmnt || 0).toFixed(2) : ''"},
      {"type": "text", "x": 110, "y": 19, "w": 40, "h": 5, "text": "Total Balance:", "font": {"bold": true}},
      {"type": "field", "x": 150, "y": 19, "w": 35, "h": 5, "field": "TotalBalance", "mask": "R #,##0.00", "align": "right", "font": {"bold": true}},
      {"type": "text", "x": 110, "y": 25, "w": 40, "h": 6, "text": "Amount Due:", "font": {"bold": true, "size": 10}},
      {"type": "field", "x": 150, "y": 25, "w": 35, "h": 6, "field": "AmountDUE", "mask": "R #,##0.00", "align": "right", "font": {"bold": true, "size": 10}}]},)J" +
           kFooter + R"J(
  ]
})J";
}

std::string documentTemplate(const std::string& title)
{
    return R"J({
  "format": "vtx-report", "version": 1,
  "page": {"size": "A4", "margins": [12, 10, 12, 10]},
  "font": {"family": "DejaVu Sans", "size": 8.5},
  "bands": [
    {"type": "title", "height": 72, "items": [)J" +
           heading(title) + R"J(,
      {"type": "box", "x": 0, "y": 39, "w": 100, "h": 30, "border": 0.3},
      {"type": "field", "x": 2, "y": 40, "w": 96, "h": 5, "field": "Name", "font": {"bold": true}},
      {"type": "field", "x": 2, "y": 45, "w": 96, "h": 4, "field": "Address1"},
      {"type": "field", "x": 2, "y": 49, "w": 96, "h": 4, "field": "Address2"},
      {"type": "field", "x": 2, "y": 53, "w": 96, "h": 4, "field": "Address3"},
      {"type": "field", "x": 2, "y": 57, "w": 96, "h": 4, "field": "Address4"},
      {"type": "expr", "x": 2, "y": 63, "w": 96, "h": 4, "expr": "SQL01.VATNumber ? 'VAT No: ' + SQL01.VATNumber : ''"},
      {"type": "text", "x": 110, "y": 40, "w": 30, "h": 5, "text": "Document No:"},
      {"type": "field", "x": 140, "y": 40, "w": 46, "h": 5, "field": "DocNo", "font": {"bold": true}},
      {"type": "text", "x": 110, "y": 45, "w": 30, "h": 5, "text": "Date:"},
      {"type": "expr", "x": 140, "y": 45, "w": 46, "h": 5, "expr": "SQL01.TranDate + ' ' + SQL01.TranTime"},
      {"type": "text", "x": 110, "y": 50, "w": 30, "h": 5, "text": "Account:"},
      {"type": "field", "x": 140, "y": 50, "w": 46, "h": 5, "field": "Account"},
      {"type": "text", "x": 110, "y": 55, "w": 30, "h": 5, "text": "Reference:"},
      {"type": "field", "x": 140, "y": 55, "w": 46, "h": 5, "field": "Reference"},
      {"type": "text", "x": 110, "y": 60, "w": 30, "h": 5, "text": "Sales Rep:"},
      {"type": "field", "x": 140, "y": 60, "w": 46, "h": 5, "field": "SalesrepName"},
      {"type": "expr", "x": 110, "y": 65, "w": 76, "h": 4, "expr": "SQL01.RePrint == 'Y' ? '*** RE-PRINT ***' : ''", "font": {"bold": true}}]},
    {"type": "columnHeader", "height": 7, "items": [
      {"type": "box", "x": 0, "y": 0, "w": 186, "h": 6, "border": 0, "fill": "#d9e2ec"},
      {"type": "text", "x": 1, "y": 0, "w": 28, "h": 6, "text": "Code", "font": {"bold": true}},
      {"type": "text", "x": 30, "y": 0, "w": 62, "h": 6, "text": "Description", "font": {"bold": true}},
      {"type": "text", "x": 93, "y": 0, "w": 22, "h": 6, "text": "Qty", "align": "right", "font": {"bold": true}},
      {"type": "text", "x": 116, "y": 0, "w": 22, "h": 6, "text": "Price", "align": "right", "font": {"bold": true}},
      {"type": "text", "x": 139, "y": 0, "w": 18, "h": 6, "text": "Discount", "align": "right", "font": {"bold": true}},
      {"type": "text", "x": 158, "y": 0, "w": 27, "h": 6, "text": "Total", "align": "right", "font": {"bold": true}}]},
    {"type": "detail", "dataset": "SQL02", "height": 5, "items": [
      {"type": "field", "x": 1, "y": 0, "w": 28, "h": 5, "field": "StockCode"},
      {"type": "field", "x": 30, "y": 0, "w": 62, "h": 5, "field": "Description1"},
      {"type": "field", "x": 93, "y": 0, "w": 22, "h": 5, "field": "Quantity", "mask": "#,##0.00", "align": "right"},
      {"type": "field", "x": 116, "y": 0, "w": 22, "h": 5, "field": "PriceIncl", "mask": "#,##0.00", "align": "right"},
      {"type": "field", "x": 139, "y": 0, "w": 18, "h": 5, "field": "LineDiscount", "mask": "#,##0.00;-#,##0.00; ", "align": "right"},
      {"type": "field", "x": 158, "y": 0, "w": 27, "h": 5, "field": "LineTotalIncl", "mask": "#,##0.00", "align": "right"}]},
    {"type": "summary", "height": 40, "items": [
      {"type": "line", "x1": 0, "y1": 1, "x2": 186, "y2": 1, "width": 0.3},
      {"type": "text", "x": 120, "y": 3, "w": 35, "h": 5, "text": "Total Excl VAT:"},
      {"type": "field", "x": 155, "y": 3, "w": 30, "h": 5, "field": "TotalExcl", "mask": "#,##0.00", "align": "right"},
      {"type": "text", "x": 120, "y": 8, "w": 35, "h": 5, "text": "VAT:"},
      {"type": "field", "x": 155, "y": 8, "w": 30, "h": 5, "field": "TotalVAT", "mask": "#,##0.00", "align": "right"},
      {"type": "box", "x": 118, "y": 13.5, "w": 68, "h": 7, "border": 0.3, "fill": "#eef2f6"},
      {"type": "text", "x": 120, "y": 14, "w": 35, "h": 6, "text": "Total:", "font": {"bold": true, "size": 10}},
      {"type": "field", "x": 150, "y": 14, "w": 35, "h": 6, "field": "TotalIncl", "mask": "R #,##0.00", "align": "right", "font": {"bold": true, "size": 10}},
      {"type": "expr", "x": 0, "y": 3, "w": 112, "h": 10, "expr": "AmtInWords(String(SQL01.TotalIncl))", "wrap": true, "valign": "top", "font": {"size": 7.5, "italic": true}},
      {"type": "field", "x": 0, "y": 23, "w": 186, "h": 15, "field": "Message", "wrap": true, "valign": "top", "align": "center", "font": {"size": 8}}]},)J" +
           kFooter + R"J(
  ]
})J";
}

std::string receiptTemplate()
{
    return R"J({
  "format": "vtx-report", "version": 1,
  "page": {"size": "A5", "orientation": "landscape", "margins": [10, 8, 10, 8]},
  "font": {"family": "DejaVu Sans", "size": 9},
  "bands": [
    {"type": "title", "height": 100, "items": [)J" +
           heading("PAYMENT RECEIPT") + R"J(,
      {"type": "text", "x": 0, "y": 40, "w": 40, "h": 6, "text": "Receipt No:"},
      {"type": "field", "x": 40, "y": 40, "w": 60, "h": 6, "field": "DocNo", "font": {"bold": true}},
      {"type": "text", "x": 110, "y": 40, "w": 25, "h": 6, "text": "Date:"},
      {"type": "field", "x": 135, "y": 40, "w": 51, "h": 6, "field": "TranDate"},
      {"type": "text", "x": 0, "y": 47, "w": 40, "h": 6, "text": "Received from:"},
      {"type": "expr", "x": 40, "y": 47, "w": 146, "h": 6, "expr": "SQL01.Account + ' - ' + SQL01.Name", "font": {"bold": true}},
      {"type": "text", "x": 0, "y": 54, "w": 40, "h": 6, "text": "Details:"},
      {"type": "field", "x": 40, "y": 54, "w": 146, "h": 6, "field": "Details"},
      {"type": "box", "x": 0, "y": 63, "w": 186, "h": 10, "border": 0.3, "fill": "#eef2f6"},
      {"type": "text", "x": 2, "y": 64, "w": 60, "h": 8, "text": "Amount received:", "font": {"bold": true, "size": 11}},
      {"type": "field", "x": 120, "y": 64, "w": 64, "h": 8, "field": "TotalIncl", "mask": "R #,##0.00", "align": "right", "font": {"bold": true, "size": 11}},
      {"type": "expr", "x": 0, "y": 75, "w": 186, "h": 10, "expr": "AmtInWords(String(SQL01.TotalIncl))", "wrap": true, "font": {"italic": true}},
      {"type": "field", "x": 0, "y": 87, "w": 186, "h": 10, "field": "Message", "wrap": true, "align": "center", "font": {"size": 8}}]},)J" +
           kFooter + R"J(
  ]
})J";
}

DemoReport docForm(const std::string& mod, const std::string& name, const std::string& description, std::string tpl)
{
    DemoReport r;
    r.modCode = mod;
    r.repName = name;
    r.description = description;
    r.templateFile = name + ".json";
    r.sql[0] = "SELECT * FROM #PRTINVHDR";
    r.sql[1] = "SELECT * FROM #PRTINVDET";
    r.orderBy[1] = "[LineNo], RecID";
    r.templateText = std::move(tpl);
    return r;
}

} // namespace

const std::vector<DemoReport>& demoReports()
{
    static const std::vector<DemoReport> reports = [] {
        std::vector<DemoReport> v;
        DemoReport st;
        st.modCode = "DEB";
        st.repName = "DEB105R";
        st.description = "Debtors Statement";
        st.templateFile = "DEB105R.json";
        st.sql[0] = "SELECT * FROM #DEB105R";
        st.orderBy[0] = "RecID";
        st.templateText = statementTemplate();
        v.push_back(std::move(st));
        v.push_back(docForm("TIL", "QUOTE01", "Quotation / Order", documentTemplate("QUOTATION")));
        v.push_back(docForm("TIL", "INV01", "Tax Invoice", documentTemplate("TAX INVOICE")));
        DemoReport pmt = docForm("DEB", "DEBPMT01", "Debtor Payment Receipt", receiptTemplate());
        pmt.sql[1].clear();
        pmt.orderBy[1].clear();
        v.push_back(std::move(pmt));
        return v;
    }();
    return reports;
}

bool installDemoReports(db::Connection& common, std::string& error)
{
    for (const DemoReport& r : demoReports()) {
        auto have = common.query("SELECT COUNT(*) AS N FROM vcSysReports WHERE Suite = 'VELTRIX' AND ModCode = " + q(r.modCode) +
                                 " AND RepName = " + q(r.repName));
        if (!have) {
            error = "vcSysReports: " + common.lastError().message;
            return false;
        }
        if (have->rows[0][0].toInt() > 0)
            continue;
        std::string cols = "[Suite], [ModCode], [RepName], [Template], [Description]";
        std::string vals = "'VELTRIX', " + q(r.modCode) + ", " + q(r.repName) + ", " + q(r.templateFile) + ", " + q(r.description);
        for (int n = 0; n < 5; ++n) {
            const std::string nn = "0" + std::to_string(n + 1);
            cols += ", [SQL" + nn + "], [OrderBy" + nn + "], [GroupBy" + nn + "], [DesignSQL" + nn + "], [DesignOrderBy" + nn +
                    "], [DesignGroupBy" + nn + "]";
            vals += ", " + q(r.sql[n]) + ", " + q(r.orderBy[n]) + ", " + q(r.groupBy[n]) + ", " + q(r.sql[n]) + ", " +
                    q(r.orderBy[n]) + ", " + q(r.groupBy[n]);
        }
        cols += ", [ReportTemplate], [SysVersion], [DTODate], [DTOTime], [DTOUser]";
        vals += ", :tpl, '1.0.0', '2026/12/01', '09:00:00', 'ADMIN'";
        const db::Blob blob(r.templateText.begin(), r.templateText.end());
        if (!common.execWithBlob("INSERT INTO vcSysReports (" + cols + ") VALUES (" + vals + ")", "tpl", blob)) {
            error = "vcSysReports: " + common.lastError().message;
            return false;
        }
    }
    return true;
}

} // namespace suite
