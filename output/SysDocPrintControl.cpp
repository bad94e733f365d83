#include "SysDocPrintControl.h"

#include "SysCagePrint.h"
#include "SysPrtDisb.h"
#include "SysPrtSlip01.h"
#include "SysPrtSlip02.h"
#include "SysPrtSlip03.h"
#include "SysPrtSlip04.h"
#include "SysPrtSlip05.h"
#include "SysPrtSlip06.h"
#include "SysPrtSlip07.h"
#include "SysPrtSlip08.h"
#include "SysPrtSlip09.h"
#include "SysPrtSlip12.h"
#include "SysPrtSlip20.h"
#include "SysPrtSlipDebRefund.h"
#include "SysPrtSlip_Dispatch1.h"
#include "SysPrtVoucher.h"
#include "SysPrt_CCYVoucher.h"
#include "SysRawPrint.h"
#include "SysReport.h"
#include "vtSysPrintAudit.h"
#include "session/data/DataCMN.h"
#include "session/data/DataVTX.h"
#include "session/SysDeb.h"
#include "session/SysFuncGlobal.h"
#include "session/SysFuncVeltrix.h"
#include "session/SysLoadData.h"
#include "session/SysSession.h"
#include "session/SysTempTables.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

TDocPrintRequest DocPrintRequest;
TDocPrintState DocPrintState;

namespace {

const QString kUnit = QStringLiteral("SysDocPrintControl");

// --- the print form of the current print -------------------------------------

QString formTxTp()
{
    return PrintFormInfo.srFormTxTp;
}
QString formDocNo()
{
    return PrintFormInfo.srFormDocNo;
}
QString formMsgText()
{
    return PrintFormInfo.srMsgText;
}
QString formReportName()
{
    return PrintFormInfo.srReportName;
}

bool isY(const QString& v)
{
    return dm_Trim(v) == QLatin1String("Y");
}

double round2(double v)
{
    return sg_RoundTo(2, v);
}

QString cr()
{
    return QStringLiteral("\r");
}

// --- print tables --------------------------------------------------------------

const QList<TPrintColumn> kHdr = {
    {"TxTp", "C", 6}, {"SourceBranch", "C", 10}, {"DocNo", "C", 40}, {"Status", "C", 1}, {"TillNo", "C", 5},
    {"TranDate", "C", 10}, {"TranTime", "C", 10}, {"Account", "C", 20}, {"TradeName", "C", 50}, {"Name", "C", 50},
    {"Address1", "C", 50}, {"Address2", "C", 50}, {"Address3", "C", 50}, {"Address4", "C", 50},
    {"Telephone", "C", 50}, {"Cellphone", "C", 50}, {"Email", "C", 2000}, {"Fax", "C", 40}, {"Contact", "C", 40},
    {"VATNumber", "C", 20}, {"CORegNo", "C", 20}, {"SaleType", "C", 2}, {"TermFromValue", "I", 0},
    {"Salesrep", "C", 10}, {"SalesrepName", "C", 50}, {"SalesrepEmail", "C", 250}, {"SalesrepTelephone", "C", 20},
    {"Reference", "C", 40}, {"VATIndicator", "C", 40}, {"BaseType", "C", 6}, {"BaseRef", "C", 20},
    {"DOCDiscount", "F", 0}, {"TotalVAT", "F", 0}, {"TotalExcl", "F", 0}, {"TotalIncl", "F", 0},
    {"TotalTaxable", "F", 0}, {"TotalExempt", "F", 0}, {"TotalCostExcl", "F", 0}, {"TotalCostIncl", "F", 0},
    {"TotalDiscount", "F", 0}, {"TotalLineDisc", "F", 0}, {"Profit", "F", 0}, {"WH", "C", 5},
    {"PaymentDate", "C", 10}, {"Details", "C", 250}, {"Notes", "C", 250}, {"DeliveryMethod", "C", 10},
    {"DeliveryDate", "C", 10}, {"Cash", "F", 0}, {"Cheques", "F", 0}, {"CreditCards", "F", 0}, {"Vouchers", "F", 0},
    {"Transfers", "F", 0}, {"TenderAmount1", "F", 0}, {"TenderAmount2", "F", 0}, {"TenderAmount3", "F", 0},
    {"TenderAmount4", "F", 0}, {"Tendered", "F", 0}, {"TenderChange", "F", 0}, {"RoundingDown", "F", 0},
    {"RoundingUP", "F", 0}, {"UField1", "C", 250}, {"UField2", "C", 250}, {"UField3", "C", 255}, {"UField4", "C", 250},
    {"UnAllocated", "C", 1}, {"ReturnInvoice", "C", 15}, {"Paid", "F", 0}, {"Balance", "F", 0}, {"RefInv", "C", 15},
    {"DeliveryAddress1", "C", 50}, {"DeliveryAddress2", "C", 50}, {"DeliveryAddress3", "C", 50},
    {"DeliveryAddress4", "C", 50}, {"DCURR", "F", 0}, {"D030", "F", 0}, {"D060", "F", 0}, {"D090", "F", 0},
    {"D120", "F", 0}, {"D150", "F", 0}, {"D180", "F", 0}, {"DOver", "F", 0}, {"Weight", "F", 0}, {"Cases", "F", 0},
    {"Pallets", "F", 0}, {"RePrint", "C", 1}, {"Message", "X", 0}, {"DTODate", "C", 10}, {"DTOTime", "C", 8},
    {"DTOUser", "C", 10}, {"ScanDate", "C", 10}, {"ScanTime", "C", 8}, {"DOCType", "C", 1}, {"RPrt", "C", 1},
    {"DocBarCode", "C", 25}, {"DEBBalance", "F", 0}, {"DOCBalance", "F", 0}, {"DOCPaid", "F", 0},
    {"LicenseNo", "C", 20}, {"LicenseExpDate", "C", 20}, {"PrintPrices", "C", 1}, {"ExportDoc", "C", 1},
    {"ImageSmall", "P", 0}, {"ImageSign", "P", 0}, {"Signature", "C", 500}, {"BPNumber", "C", 20},
    {"RegNo", "C", 20}, {"VessaDiscExcl", "F", 0}, {"VessaDiscIncl", "F", 0}, {"VIPPointsEarned", "F", 0},
    {"VIPTotalPoints", "F", 0}, {"VIPLevel", "C", 15}, {"Orvane", "X", 0},
};

const QList<TPrintColumn> kDet = {
    {"DocNo", "C", 40}, {"LineNo", "I", 0}, {"StockCode", "C", 25}, {"LinkCode", "C", 25}, {"PrintCode", "C", 25},
    {"Description1", "C", 150}, {"Description2", "C", 150}, {"Quantity", "F", 0}, {"QtyBalance", "F", 0},
    {"QtyInvoice", "F", 0}, {"QtyReturned", "F", 0}, {"Price", "F", 0}, {"PriceExcl", "F", 0},
    {"PriceIncl", "F", 0}, {"DiscountType", "C", 1}, {"DiscountValue", "F", 0}, {"DiscountExcl", "F", 0},
    {"DiscountIncl", "F", 0}, {"NettPriceExcl", "F", 0}, {"NettPriceIncl", "F", 0}, {"LineDiscount", "F", 0},
    {"LineVAT", "F", 0}, {"LineTotal", "F", 0}, {"LineTotalExcl", "F", 0}, {"LineTotalIncl", "F", 0},
    {"LinkQty", "F", 0}, {"VATRate", "F", 0}, {"WH", "C", 5}, {"Salesrep", "C", 10}, {"SalesrepName", "C", 50},
    {"Units", "I", 0}, {"Weight", "F", 0}, {"Text1", "C", 50}, {"Text2", "C", 50}, {"Promotion", "C", 1},
    {"Category0", "C", 10}, {"Category1", "C", 10}, {"Category2", "C", 10}, {"Category3", "C", 10},
    {"Category4", "C", 10}, {"PackSize", "C", 10}, {"Cases", "F", 0}, {"Palettes", "F", 0}, {"Onhand", "F", 0},
    {"TileItem", "C", 1}, {"SQMBox", "F", 0}, {"NoOfBox", "I", 0}, {"Descriptions", "X", 0},
    {"SerialCount", "I", 0}, {"Barcode", "C", 25}, {"StockType", "C", 1}, {"BinLocation", "C", 20},
    {"SuppCode", "C", 50}, {"Picker", "C", 10}, {"PickerName", "C", 150}, {"FabricItem", "C", 1},
    {"SizeItem", "C", 1}, {"SizeCode", "C", 20}, {"ImageLine", "P", 0}, {"SerialTrack", "C", 40},
    {"SuggSellExcl", "F", 0}, {"SuggSellIncl", "F", 0}, {"SalesOrder", "F", 0}, {"VessaDiscExcl", "F", 0},
    {"VessaDiscIncl", "F", 0}, {"BasePriceExcl", "F", 0}, {"BasePriceIncl", "F", 0}, {"LineNotes", "X", 0},
    {"KitStockCode", "C", 25}, {"KitLinkCode", "C", 25}, {"KITDescription1", "C", 150}, {"KITQty", "F", 0},
    {"KITQuantity", "F", 0}, {"KitPrintPrice", "C", 1}, {"KitPriceExcl", "F", 0}, {"KitPriceIncl", "F", 0},
};

const QList<TPrintColumn> kSer = {
    {"DocNo", "C", 40},        {"LineNo", "I", 0},        {"StockCode", "C", 25}, {"LinkCode", "C", 25},
    {"PrintCode", "C", 25},    {"Description1", "C", 150}, {"Description2", "C", 150}, {"SerialNo", "C", 50},
    {"TranDate", "C", 10},     {"Account", "C", 50},      {"Name", "C", 100},
};

const QList<TPrintColumn> kKit = {
    {"DocNo", "C", 40},         {"LineNo", "I", 0},           {"PrintCode", "C", 25}, {"KitStockCode", "C", 25},
    {"KitLinkCode", "C", 25},   {"KITDescription1", "C", 150}, {"KITQty", "F", 0},     {"Quantity", "F", 0},
    {"KitPrintPrice", "C", 1},  {"KitPriceExcl", "F", 0},     {"KitPriceIncl", "F", 0},
};

const char* const kTables[] = {"PRTINVHDR", "PRTINVDET", "PRTINVSER", "PRTINVKIT"};

// One INSERT of a print table: values are set by column name (any letter
// case) and written in the table's column order. A text longer than its
// column is cut to the column's width, so one long value cannot fail the
// whole print.
class TRowInsert {
public:
    explicit TRowInsert(const QString& table) : table_(table), cols_(sdpc_PrintTableColumns(table)) {}

    void S(const QString& name, const QString& text)
    {
        const TPrintColumn* c = column(name);
        if (!c)
            return;
        QString t = text;
        if (QLatin1String(c->type) == QLatin1String("C") && t.size() > c->size)
            t.truncate(c->size);
        values_[key(name)] = QuotedStr(t);
    }
    void F(const QString& name, double v) { values_[key(name)] = QuotedNum(v); }
    void I(const QString& name, long long v) { values_[key(name)] = QuotedStr(QString::number(v)); }
    // Image columns are written as NULL: a text literal is no image to a server.
    void Null(const QString& name) { values_[key(name)] = QStringLiteral("NULL"); }
    bool Has(const QString& name) const { return values_.contains(key(name)); }
    // Leaves the column out of the INSERT (it keeps the table's default).
    void Omit(const QString& name) { values_[key(name)] = QString(); }

    // Every column not set yet takes the query's column of the same name.
    void FillFrom(const TQuery& q)
    {
        for (const TPrintColumn& c : cols_) {
            const QString n = QString::fromLatin1(c.name);
            if (Has(n))
                continue;
            const QString t = QString::fromLatin1(c.type);
            if (t == QLatin1String("F"))
                F(n, q.AsFloat(n));
            else if (t == QLatin1String("I"))
                I(n, q.Field(n).toInt());
            else if (t == QLatin1String("C") || t == QLatin1String("X"))
                S(n, q.AsString(n));
        }
    }

    // INSERT INTO #table ( [a], [b] ) VALUES ( 'x','y' ) of the columns set.
    QString SQL() const
    {
        QStringList names, vals;
        for (const TPrintColumn& c : cols_) {
            const QString n = QString::fromLatin1(c.name);
            auto it = values_.constFind(key(n));
            if (it == values_.constEnd() || it->isEmpty())
                continue;
            names << QLatin1Char('[') + n + QLatin1Char(']');
            vals << *it;
        }
        return QStringLiteral("INSERT INTO #") + table_ + QStringLiteral(" ( ") + names.join(QStringLiteral(", ")) +
               QStringLiteral(" ) VALUES ( ") + vals.join(QLatin1Char(',')) + QStringLiteral(")");
    }

private:
    static QString key(const QString& n) { return n.toUpper(); }
    const TPrintColumn* column(const QString& name) const
    {
        for (const TPrintColumn& c : cols_)
            if (QString::fromLatin1(c.name).compare(name, Qt::CaseInsensitive) == 0)
                return &c;
        return nullptr;
    }
    QString table_;
    const QList<TPrintColumn>& cols_;
    QHash<QString, QString> values_;
};

// Reports a failed read of a routine of this unit.
void readError(const QString& no, const QString& text, const TQuery& q, const QString& routine)
{
    sg_ShowErrorMessage(no, text + cr() + q.ErrorText(), kUnit, routine);
}

// Splits "VIP-MemberNo-<number>-CardNo-<card>" into S1 "Y" and S2 the member number.
void parseMember(const QString& text)
{
    sg_ClearScratch(QString());
    if (!text.contains(QLatin1String("-MemberNo-")))
        return;
    Session.Scratch.S[1] = QStringLiteral("Y");
    const qsizetype card = text.indexOf(QLatin1String("-CardNo-"));
    const qsizetype from = 13;
    Session.Scratch.S[2] = card < 0 ? text.mid(from) : text.mid(from, qMax<qsizetype>(0, card - from));
}

// The header values both builders compute; `doc` for the DOC builder.
void headerValues(TRowInsert& row, const TQuery& h, const QString& account, bool doc)
{
    const TDocPrintState& st = DocPrintState;
    row.S(QStringLiteral("TradeName"), st.TradeName);
    row.S(QStringLiteral("Email"), doc ? st.EMail.left(1000) : st.EMail);
    row.S(QStringLiteral("CORegNo"), st.CORegNo);
    row.S(QStringLiteral("SaleType"), st.SaleType);
    row.I(QStringLiteral("TermFromValue"), st.TermFromValue);
    row.S(QStringLiteral("LicenseNo"), st.LicenseNo);
    row.S(QStringLiteral("LicenseExpDate"), st.LicenseExpDate);

    QString repName, repEmail, repTel;
    const QString rep = h.AsString(QStringLiteral("SalesRep"));
    if (!dm_Trim(rep).isEmpty()) {
        const QString branch = doc ? DocPrintRequest.sdpc_SourceBranch : Session.Branch.Branch;
        repName = sld_GetSalesrep(branch, rep);
        repEmail = sld_GetSalesrepEmail(branch, rep);
        repTel = sld_GetSalesrepTelephone(branch, rep);
    }
    row.S(QStringLiteral("SalesrepName"), repName);
    row.S(QStringLiteral("SalesrepEmail"), repEmail);
    row.S(QStringLiteral("SalesrepTelephone"), repTel);

    row.S(QStringLiteral("DocBarCode"), sdpc_DocBarCode(h.AsString(QStringLiteral("DocNo"))));

    double debBalance = 0, docBalance = 0, docPaid = 0;
    if (account != Session.User.DefAccount) {
        debBalance = round2(deb_GetDEBBalance(account, Session.Period.AP));
        docBalance = round2(deb_Get_TxanBalance(account, h.AsString(QStringLiteral("TxTp")), h.AsString(QStringLiteral("DocNo"))));
        docPaid = Session.Scratch.D[2];
    }
    row.F(QStringLiteral("DEBBalance"), debBalance);
    row.F(QStringLiteral("DOCBalance"), docBalance);
    row.F(QStringLiteral("DOCPaid"), docPaid);

    QString vipLevel;
    double vipTotal = 0, vipEarned = 0;
    const QString uf4 = h.AsString(QStringLiteral("UField4"));
    if (uf4.left(3) == QLatin1String("VIP")) {
        parseMember(uf4);
        const int member = dm_Trim(Session.Scratch.S[2]).toInt();
        vipLevel = sfvtx_Get_VIPMember_Level(member);
        vipTotal = su_SumMemberPoints(member);
        vipEarned = h.AsInteger(QStringLiteral("LoyaltyPnts"));
    }
    row.F(QStringLiteral("VIPPointsEarned"), vipEarned);
    row.F(QStringLiteral("VIPTotalPoints"), vipTotal);
    row.S(QStringLiteral("VIPLevel"), vipLevel);

    row.S(QStringLiteral("RePrint"), DocPrintRequest.sdpc_RePrint);
    row.S(QStringLiteral("RPrt"), DocPrintRequest.sdpc_RePrint);
    row.S(QStringLiteral("Message"), formMsgText());
    row.S(QStringLiteral("DOCType"), sdpc_DocKind(DocPrintRequest.sdpc_DocTitle));
    row.S(QStringLiteral("PrintPrices"), QStringLiteral("Y"));
    row.S(QStringLiteral("Signature"), QString());
    row.S(QStringLiteral("BPNumber"), QString());
}

// The loyalty card text of a DOC header: empty when the company keeps no
// rewards cards, the text as read when it is blank.
QString rewardsText(const TQuery& h)
{
    if (dm_Trim(Session.Params.CO[93]) != QLatin1String("Y"))
        return {};
    const QString uf3 = h.AsString(QStringLiteral("UField3"));
    if (dm_Trim(uf3).isEmpty())
        return uf3;
    const QJsonDocument json =
        QJsonDocument::fromJson(sg_TextToJSON(uf3, QStringLiteral("Y"), QStringLiteral("#br"), QLatin1Char(':')).toUtf8());
    // A text that gives no object leaves the column empty; the print goes on.
    if (!json.isObject())
        return {};
    const QJsonObject o = json.object();
    auto text = [&o](const char* k) { return o.value(QLatin1String(k)).toString(); };
    return QStringLiteral("Orvane Rewards ") + cr() + QStringLiteral("Card Number: ") + text("Card Number") + cr() +
           QStringLiteral("Name: ") + text("Name") + cr() + QStringLiteral("Balance: ") + text("Balance") + cr() + cr() +
           text("Message1") + cr() + text("Message2");
}

// Loads the logo and the document's signature into the header row.
void setHeaderImages()
{
    TQuery& q = gData->qryImages;
    auto update = [&q](const char* column) {
        q.Close();
        q.SQL.clear();
        q.SQL << QStringLiteral("UPDATE #PRTINVHDR SET ") + QStringLiteral(" [") + QLatin1String(column) +
                     QStringLiteral("] = :imgBlob");
        const db::Blob blob(Session.ImageStream.begin(), Session.ImageStream.end());
        q.Connection->execWithBlob(q.Text().toStdString(), "imgBlob", blob);
    };
    if (sld_LoadSmallImage(Session.SlipTitles.TitleImageCode))
        update("IMAGESMALL");
    if (sld_Load_DOCSignatures(Session.Company.CO, Session.Branch.SHDEB, formTxTp(), formDocNo()))
        update("ImageSign");
}

// The lines of the document in vQuery2 as #PRTINVDET rows (and kit rows).
void lineRows(bool doc)
{
    TQuery& h = gData->vQuery1;
    TQuery& d = gData->vQuery2;
    const bool pos17 = isY(Session.Params.POS[17]);
    const QString hdrVAT = h.AsString(QStringLiteral("VATIndicator"));
    for (d.First(); !d.Eof(); d.Next()) {
        const QString docNo = d.AsString(QStringLiteral("DocNo"));
        const QString stock = d.AsString(QStringLiteral("StockCode"));
        const QString link = d.AsString(QStringLiteral("LinkCode"));
        const QString stockType = d.AsString(QStringLiteral("StockType"));
        const double storedQty = d.AsFloat(QStringLiteral("Quantity"));
        const double qty = storedQty == 0 ? 1 : storedQty;
        const double lineDiscount = d.AsFloat(QStringLiteral("LineDiscount"));
        const double r = d.AsFloat(QStringLiteral("VATRate"));
        const int units = d.AsInteger(QStringLiteral("Units"));
        const QString printCode = dm_Trim(link).isEmpty() ? stock : link;

        TRowInsert row(QStringLiteral("PRTINVDET"));
        row.F(QStringLiteral("Quantity"), qty);
        row.S(QStringLiteral("DiscountType"), d.AsString(QStringLiteral("DiscountType")));
        row.F(QStringLiteral("DiscountValue"), d.AsFloat(QStringLiteral("DiscountValue")));
        row.S(QStringLiteral("PrintCode"), printCode);

        const double basePrice = d.AsFloat(QStringLiteral("BasePrice"));
        if (hdrVAT == QLatin1String("I")) {
            row.F(QStringLiteral("BasePriceIncl"), basePrice);
            row.F(QStringLiteral("BasePriceExcl"), round2(basePrice / (1 + r / 100)));
        } else {
            row.F(QStringLiteral("BasePriceExcl"), basePrice);
            row.F(QStringLiteral("BasePriceIncl"), round2(basePrice * (1 + r / 100)));
        }

        const QString serialTrack = doc && !pos17 ? QStringLiteral("N") : sdpc_Verify_SerialItem(stock, link);
        row.S(QStringLiteral("SerialTrack"), serialTrack);

        const QString rep = d.AsString(QStringLiteral("SalesRep"));
        row.S(QStringLiteral("SalesrepName"), dm_Trim(rep).isEmpty() ? QString() : sld_GetSalesrep(Session.Branch.Branch, rep));

        double onhand = 0, salesOrder = 0, discExcl = 0, discIncl = 0, nettExcl = 0, nettIncl = 0;
        if (stockType != QLatin1String("H")) {
            const QString wh = Session.Params.BRANCH[1];
            onhand = sp_GetOnhandStock(stock, wh);
            if (doc)
                salesOrder = sdpc_GetSalesOrder(stock, wh);
            if (units > 0) {
                onhand /= units;
                salesOrder /= units;
            }
            if (doc && formTxTp() == QLatin1String("DEBPIK") && Session.Params.TIL[96] == QLatin1String("Y") && onhand <= 0)
                continue;
            if (d.AsString(QStringLiteral("VATIndicator")) == QLatin1String("I")) {
                discIncl = round2(lineDiscount / qty);
                discExcl = round2(discIncl / (1 + r / 100));
            } else {
                discExcl = round2(lineDiscount / qty);
                discIncl = round2(discExcl * (1 + r / 100));
            }
            nettExcl = d.AsFloat(QStringLiteral("PriceExcl")) - discExcl;
            nettIncl = d.AsFloat(QStringLiteral("PriceIncl")) - discIncl;
        }
        row.F(QStringLiteral("Onhand"), onhand);
        if (doc)
            row.F(QStringLiteral("SalesOrder"), salesOrder);
        row.F(QStringLiteral("DiscountExcl"), discExcl);
        row.F(QStringLiteral("DiscountIncl"), discIncl);
        row.F(QStringLiteral("NettPriceExcl"), nettExcl);
        row.F(QStringLiteral("NettPriceIncl"), nettIncl);

        const double sugSell = d.AsFloat(QStringLiteral("SugSell"));
        row.F(QStringLiteral("SuggSellIncl"), sugSell);
        row.F(QStringLiteral("SuggSellExcl"), sugSell != 0 ? round2(sugSell / (1 + r / 100)) : 0.0);

        QString serials;
        int serialCount = 0;
        if ((!doc && dm_Trim(serialTrack) == QLatin1String("Y")) || (doc && pos17 && serialTrack == QLatin1String("Y"))) {
            sdpc_Read_Serials(stock, link);
            TQuery& s = gData->vQuery11;
            if (s.Active())
                for (s.First(); !s.Eof(); s.Next()) {
                    serials += (doc ? cr() : QStringLiteral("     ")) + s.AsString(QStringLiteral("SerialNo"));
                    ++serialCount;
                }
            s.Close();
        }
        row.S(QStringLiteral("Descriptions"), serials);
        if (doc)
            row.I(QStringLiteral("SerialCount"), serialCount);

        row.S(QStringLiteral("Category0"), d.AsString(QStringLiteral("Food")));
        for (int c = 1; c <= 4; ++c)
            row.S(QStringLiteral("Category") + QString::number(c), d.AsString(QStringLiteral("Category") + QString::number(c)));
        row.Null(QStringLiteral("ImageLine"));
        row.S(QStringLiteral("KitStockCode"), QString());
        row.S(QStringLiteral("KitLinkCode"), QString());
        row.S(QStringLiteral("KITDescription1"), QString());
        row.F(QStringLiteral("KITQty"), 0);
        row.F(QStringLiteral("KITQuantity"), 0);
        row.S(QStringLiteral("KitPrintPrice"), QStringLiteral("N"));
        row.F(QStringLiteral("KitPriceExcl"), 0);
        row.F(QStringLiteral("KitPriceIncl"), 0);
        if (!doc) {
            // The order rows keep these at the table's default.
            row.Omit(QStringLiteral("SerialCount"));
            row.Omit(QStringLiteral("SalesOrder"));
        }
        TRowInsert base = row;
        row.FillFrom(d);
        sg_AddSQL(row.SQL(), QString());

        bool kits = true;
        if (!doc && pos17)
            kits = sdpc_WriteSerails(docNo, stock, link);
        if (kits && stockType == QLatin1String("K") && sdpc_WriteKITLines(docNo, stock)) {
            TQuery& k = gData->vQuery5;
            for (k.First(); !k.Eof(); k.Next()) {
                TRowInsert kit = base;
                kit.S(QStringLiteral("KitStockCode"), k.AsString(QStringLiteral("KITStockCode")));
                kit.S(QStringLiteral("KitLinkCode"), k.AsString(QStringLiteral("KITLinkCode")));
                kit.S(QStringLiteral("KITDescription1"), k.AsString(QStringLiteral("Description1")));
                const double kitQty = k.AsFloat(QStringLiteral("KITQty"));
                kit.F(QStringLiteral("KITQty"), kitQty);
                kit.F(QStringLiteral("KITQuantity"), kitQty * storedQty);
                kit.S(QStringLiteral("KitPrintPrice"), k.AsString(QStringLiteral("KitPrintPrice")));
                kit.F(QStringLiteral("KitPriceExcl"), k.AsFloat(QStringLiteral("KitPriceExcl")));
                kit.F(QStringLiteral("KitPriceIncl"), k.AsFloat(QStringLiteral("KitPriceIncl")));
                kit.FillFrom(d);
                sg_AddSQL(kit.SQL(), QString());
            }
            k.Close();
        }
    }
}

} // namespace

// --- report print tables -----------------------------------------------------

const QList<TPrintColumn>& sdpc_PrintTableColumns(const QString& table)
{
    static const QList<TPrintColumn> none;
    const QString t = table.toUpper();
    if (t == QLatin1String("PRTINVHDR"))
        return kHdr;
    if (t == QLatin1String("PRTINVDET"))
        return kDet;
    if (t == QLatin1String("PRTINVSER"))
        return kSer;
    if (t == QLatin1String("PRTINVKIT"))
        return kKit;
    return none;
}

QString sdpc_DocKind(const QString& title)
{
    if (title == QLatin1String("Pro-Forma Invoice"))
        return QStringLiteral("P");
    if (title == QLatin1String("Picking Slip"))
        return QStringLiteral("K");
    if (title == QLatin1String("Quotation"))
        return QStringLiteral("Q");
    if (title == QLatin1String("Sales Order"))
        return QStringLiteral("S");
    if (title == QLatin1String("Receipt"))
        return QStringLiteral("R");
    return {};
}

QString sdpc_DocBarCode(const QString& docNo)
{
    return QStringLiteral("61") + sg_PadLeft(dm_Trim(docNo).left(10), QLatin1Char('0'), 10);
}

bool sdpc_Create_PrintTables()
{
    for (const char* table : kTables) {
        const QString name = QString::fromLatin1(table);
        CreateTempTable(name);
        for (const TPrintColumn& c : sdpc_PrintTableColumns(name))
            AddTempTableField(QString::fromLatin1(c.name), QString::fromLatin1(c.type), c.size);
        if (!ExecCreateTempTable())
            return false;
    }
    return true;
}

void sdpc_Drop_PrintTables()
{
    for (const char* table : kTables)
        DropTempTable(QString::fromLatin1(table));
}

bool sdpc_Get_DEBMaster()
{
    TDocPrintState& st = DocPrintState;
    st.TradeName.clear();
    st.EMail.clear();
    st.CORegNo.clear();
    st.SaleType.clear();
    st.LicenseNo.clear();
    st.LicenseExpDate.clear();
    st.TermFromValue = 0;
    const QString where = QStringLiteral(" WHERE [CO] = ") + QuotedStr(Session.Company.CO);
    const QString branch = QStringLiteral(" AND [Branch] = ") + QuotedStr(Session.Branch.SHDEB);
    const QString account = QStringLiteral(" AND [Account] = ") + QuotedStr(DocPrintRequest.sdpc_Account);
    TQuery& q = gData->vLoadQuery1;
    q.Close();
    q.SQL = QStringList{QStringLiteral("SELECT [Account], [Name], [TradeName], [EMail], [VATNumber], [Telephone], ") +
                            QStringLiteral(" [Telephone2], [Cellphone], [CORegNo], [SaleType], [TermFromValue], ") +
                            QStringLiteral(" [LicenseNo], [LicenseExpDate] ") + QStringLiteral(" FROM DEBMaster WITH (NOLOCK) "),
                        where, branch, account};
    if (!q.Open()) {
        readError(QStringLiteral("999999"), QStringLiteral("SQL Error on Table: DEBMaster :-"), q, QStringLiteral("sdpc_Get_DEBMaster"));
        q.Close();
        return true;
    }
    if (!q.IsEmpty()) {
        st.TradeName = q.AsString(QStringLiteral("TradeName"));
        st.EMail = q.AsString(QStringLiteral("EMail"));
        st.CORegNo = q.AsString(QStringLiteral("CORegNo"));
        st.SaleType = q.AsString(QStringLiteral("SaleType"));
        st.TermFromValue = q.AsInteger(QStringLiteral("TermFromValue"));
        st.LicenseNo = q.AsString(QStringLiteral("LicenseNo"));
        st.LicenseExpDate = q.AsString(QStringLiteral("LicenseExpDate"));
    }
    q.Close();
    q.SQL = QStringList{QStringLiteral("SELECT [EMail] FROM DEBContacts WITH (NOLOCK) "), where, branch, account,
                        QStringLiteral(" AND [Email] > ") + QuotedStr(QString()),
                        QStringLiteral(" AND [MailInv] = ") + QuotedStr(QStringLiteral("Y"))};
    if (!q.Open()) {
        readError(QStringLiteral("999999"), QStringLiteral("SQL Error Reading : DEBContacts "), q, QStringLiteral("sdpc_Get_DEBMaster"));
        q.Close();
        return true;
    }
    for (q.First(); !q.Eof(); q.Next()) {
        const QString mail = q.AsString(QStringLiteral("EMail"));
        if (st.EMail.isEmpty())
            st.EMail = mail;
        else if (!st.EMail.contains(mail))
            st.EMail += QLatin1Char(';') + mail;
    }
    q.Close();
    return true;
}

namespace {
double stockSum(const QString& column, const QString& StockCode, const QString& WH, const QString& routine)
{
    TQuery& q = gData->vLoadQuery1;
    q.Close();
    q.SQL = QStringList{QStringLiteral("SELECT SUM(") + column + QStringLiteral(") AS ") + column +
                            QStringLiteral(" FROM STKBalance WITH (NOLOCK) "),
                        QStringLiteral(" WHERE [CO] = ") + QuotedStr(Session.Company.CO),
                        QStringLiteral(" AND [Branch] = ") + QuotedStr(Session.Branch.SHSTK),
                        QStringLiteral(" AND [StockCode] = ") + QuotedStr(StockCode)};
    if (!dm_Trim(WH).isEmpty())
        q.SQL << QStringLiteral(" AND [WH] = ") + QuotedStr(WH);
    if (!q.Open()) {
        readError(QStringLiteral("200009"), QStringLiteral("SQL Error Reading : STKBalance "), q, routine);
        q.Close();
        return 0;
    }
    const double v = q.IsEmpty() ? 0 : q.AsFloat(column);
    q.Close();
    return v;
}
} // namespace

double sp_GetOnhandStock(const QString& StockCode, const QString& WH)
{
    return stockSum(QStringLiteral("Onhand"), StockCode, WH, QStringLiteral("sp_GetOnhandStock"));
}

double sdpc_GetSalesOrder(const QString& StockCode, const QString& WH)
{
    return stockSum(QStringLiteral("SalesOrder"), StockCode, WH, QStringLiteral("sdpc_GetSalesOrder"));
}

QString sdpc_Verify_SerialItem(const QString& StockCode, const QString& LinkCode)
{
    TQuery& q = gData->vLoadQuery1;
    q.Close();
    q.SQL = QStringList{QStringLiteral("SELECT [SerialTrack] FROM STKMaster WITH (NOLOCK)"),
                        QStringLiteral(" WHERE [CO] = ") + QuotedStr(Session.Company.CO),
                        QStringLiteral(" AND [Branch] = ") + QuotedStr(Session.Branch.SHSTK),
                        QStringLiteral(" AND [StockCode] = ") + QuotedStr(StockCode),
                        QStringLiteral(" AND [LinkCode] = ") + QuotedStr(LinkCode)};
    if (!q.Open()) {
        readError(QStringLiteral("999999"), QStringLiteral("SQL Error on Table: STKMaster"), q, QStringLiteral("sdpc_Verify_SerialItem"));
        q.Close();
        return {};
    }
    const QString v = q.IsEmpty() ? QString() : q.AsString(QStringLiteral("SerialTrack"));
    q.Close();
    return v;
}

void sdpc_Read_Serials(const QString& StockCode, const QString& LinkCode)
{
    TQuery& q = gData->vQuery11;
    q.Close();
    q.SQL = QStringList{QStringLiteral("SELECT [SerialNo] FROM STKSerialMst  WITH (NOLOCK)"),
                        QStringLiteral(" WHERE [CO] = ") + QuotedStr(Session.Company.CO),
                        QStringLiteral(" AND [Branch] = ") + QuotedStr(Session.Branch.Branch),
                        QStringLiteral(" AND [StockCode] = ") + QuotedStr(StockCode),
                        QStringLiteral(" AND [LinkCode] = ") + QuotedStr(LinkCode),
                        QStringLiteral(" AND [DebAccount] = ") + QuotedStr(ReportRequest.srAccount),
                        QStringLiteral(" AND [DebDocNo] = ") + QuotedStr(formDocNo()),
                        QStringLiteral(" AND [DocTxTp] = ") + QuotedStr(DocPrintRequest.sdpc_TxTp)};
    if (!q.Open()) {
        readError(QStringLiteral("999999"), QStringLiteral("SQL Error on Table: STKSerialMst"), q, QStringLiteral("sdpc_Read_Serials"));
        q.Close();
    }
}

namespace {
// The print-form types whose report forms carry no serial or kit rows.
bool noSerialsOrKits()
{
    static const QStringList types = {QStringLiteral("DEBDSP"), QStringLiteral("DEBPMT"), QStringLiteral("DEBPMC"),
                                      QStringLiteral("DEBPMX")};
    return !dm_Trim(formReportName()).isEmpty() && types.contains(formTxTp());
}
} // namespace

bool sdpc_WriteSerails(const QString& DocNo, const QString& StockCode, const QString& LinkCode)
{
    if (noSerialsOrKits())
        return false;
    TQuery& q = gData->vqrySerials;
    q.Close();
    q.SQL = QStringList{QStringLiteral("SELECT [SerialNo] FROM STKSerialMst WITH (NOLOCK)"),
                        QStringLiteral(" WHERE [CO] = ") + QuotedStr(Session.Company.CO),
                        QStringLiteral(" AND [Branch] = ") + QuotedStr(Session.Branch.SHSTK),
                        QStringLiteral(" AND [StockCode] = ") + QuotedStr(StockCode),
                        QStringLiteral(" AND [LinkCode] = ") + QuotedStr(LinkCode)};
    const QString type = formTxTp();
    if (type == QLatin1String("POSASL") || type == QLatin1String("POSCSH"))
        q.SQL << QStringLiteral(" AND [DEBDocNo] = ") + QuotedStr(DocNo);
    if (type == QLatin1String("POSART") || type == QLatin1String("POSCSR"))
        q.SQL << QStringLiteral(" AND [RetnDocNo] = ") + QuotedStr(DocNo);
    if (!q.Open()) {
        readError(QStringLiteral("999999"), QStringLiteral("SQL Error on Table: STKSerialMst :-"), q,
                  QStringLiteral("sdpc_WriteSerails"));
        q.Close();
        // The line's kit rows are still written.
        return true;
    }
    if (q.IsEmpty()) {
        q.Close();
        return false;
    }
    const TQuery& d = gData->vQuery2;
    const QString link = d.AsString(QStringLiteral("LinkCode"));
    const QString printCode = dm_Trim(link).isEmpty() ? d.AsString(QStringLiteral("StockCode")) : link;
    for (q.First(); !q.Eof(); q.Next()) {
        TRowInsert row(QStringLiteral("PRTINVSER"));
        row.S(QStringLiteral("DocNo"), DocNo);
        row.I(QStringLiteral("LineNo"), d.AsInteger(QStringLiteral("LineNo")));
        row.S(QStringLiteral("StockCode"), StockCode);
        row.S(QStringLiteral("LinkCode"), LinkCode);
        row.S(QStringLiteral("PrintCode"), printCode);
        row.S(QStringLiteral("Description1"), d.AsString(QStringLiteral("Description1")));
        row.S(QStringLiteral("Description2"), d.AsString(QStringLiteral("Description2")));
        row.S(QStringLiteral("SerialNo"), q.AsString(QStringLiteral("SerialNo")));
        row.S(QStringLiteral("TranDate"), QString());
        row.S(QStringLiteral("Account"), QString());
        row.S(QStringLiteral("Name"), QString());
        sg_AddSQL(row.SQL(), QString());
    }
    q.Close();
    return true;
}

bool sdpc_WriteKITLines(const QString& DocNo, const QString& StockCode)
{
    Q_UNUSED(DocNo);
    if (noSerialsOrKits())
        return false;
    TQuery& q = gData->vQuery5;
    q.Close();
    q.SQL = QStringList{QStringLiteral("SELECT T0.*, T1.Description1 ") + QStringLiteral(" FROM STKKITMaster T0 WITH (NOLOCK) ") +
                            QStringLiteral(" INNER JOIN STKMaster T1 WITH (NOLOCK) ") + QStringLiteral(" ON T1.CO = T0.CO ") +
                            QStringLiteral(" AND T1.Branch = T0.Branch ") + QStringLiteral(" AND T1.StockCode = T0.KITStockCode "),
                        QStringLiteral(" WHERE T0.CO = ") + QuotedStr(Session.Company.CO),
                        QStringLiteral(" AND T0.Branch = ") + QuotedStr(Session.Branch.SHSTK),
                        QStringLiteral(" AND T0.StockCode = ") + QuotedStr(StockCode)};
    if (!q.Open()) {
        readError(QStringLiteral("999999"), QStringLiteral("SQL Error on Table: STKKITMaster :-"), q,
                  QStringLiteral("sdpc_WriteKITLines"));
        q.Close();
        return false;
    }
    return !q.IsEmpty();
}

namespace {

// Runs the rows' batch, then puts the pictures into the header row.
bool finishRows()
{
    const bool ok = gData->vtx_ExecSQL(1);
    setHeaderImages();
    return ok;
}

} // namespace

bool sdpc_Write_OrderPrintTables()
{
    TQuery& h = gData->vQuery1;
    TQuery& d = gData->vQuery2;
    d.First();
    // The account of the first line; an order without lines keeps the header's.
    DocPrintRequest.sdpc_Account = d.IsEmpty() ? h.AsString(QStringLiteral("Account")) : d.AsString(QStringLiteral("Account"));
    sdpc_Get_DEBMaster();
    sg_ClearSQL();

    TRowInsert row(QStringLiteral("PRTINVHDR"));
    headerValues(row, h, DocPrintRequest.sdpc_Account, false);
    row.S(QStringLiteral("Orvane"), QString());
    row.Omit(QStringLiteral("ImageSmall"));
    row.Omit(QStringLiteral("ImageSign"));
    row.FillFrom(h);
    sg_AddSQL(row.SQL(), QString());

    lineRows(false);
    return finishRows();
}

bool sdpc_Write_DocPrintTables()
{
    TQuery& h = gData->vQuery1;
    DocPrintRequest.sdpc_Account = h.AsString(QStringLiteral("Account"));
    sdpc_Get_DEBMaster();
    sg_ClearSQL();
    if (!dm_Trim(DocPrintState.EMail).isEmpty())
        DefMailTo = DocPrintState.EMail;

    TRowInsert row(QStringLiteral("PRTINVHDR"));
    headerValues(row, h, DocPrintRequest.sdpc_Account, true);
    const QString status = h.AsString(QStringLiteral("Status"));
    if (status == QLatin1String("W") || status == QLatin1String("M")) {
        const double manVAT = h.AsFloat(QStringLiteral("MANVAT"));
        const double manTotal = h.AsFloat(QStringLiteral("MANTotal"));
        row.F(QStringLiteral("DOCDiscount"), h.AsFloat(QStringLiteral("MANDiscount")));
        row.F(QStringLiteral("TotalVAT"), manVAT);
        row.F(QStringLiteral("TotalExcl"), manTotal - manVAT);
        row.F(QStringLiteral("TotalIncl"), manTotal);
        row.F(QStringLiteral("Profit"), h.AsFloat(QStringLiteral("MANProfit")));
        row.F(QStringLiteral("Cash"), h.AsFloat(QStringLiteral("FinalTotal")));
    } else {
        row.F(QStringLiteral("DOCDiscount"), h.AsFloat(QStringLiteral("DocDiscount")));
    }
    row.S(QStringLiteral("Orvane"), rewardsText(h));
    row.Null(QStringLiteral("ImageSmall"));
    row.Null(QStringLiteral("ImageSign"));
    row.FillFrom(h);
    sg_AddSQL(row.SQL(), QString());

    const QString type = formTxTp();
    if (type != QLatin1String("DEBPMT") && type != QLatin1String("DEBPMX"))
        lineRows(true);
    return finishRows();
}

// --- the dispatcher ----------------------------------------------------------

namespace {

const QString kPrefix = QStringLiteral("[SysDocPrintControl] - ");

// The ORDER BY of the document lines for a sort code (POS parameter 15, as stored).
QString detailOrder(const QString& code)
{
    static const char* const orders[] = {"T0.RecID",
                                         "T0.StockCode",
                                         "T0.Description1",
                                         "T1.Food, T0.Description1",
                                         "T1.Category1, T0.Description1",
                                         "T1.Category2, T0.Description1",
                                         "T1.Category3, T0.Description1",
                                         "T1.Category4, T0.Description1",
                                         "T0.[LineNo]"};
    for (int n = 0; n <= 8; ++n)
        if (code == QString::number(n))
            return QString::fromLatin1(orders[n]);
    // Ordinal comparison of UTF-16 code units, as the text is stored.
    if (QString::compare(code, QStringLiteral("8"), Qt::CaseSensitive) > 0)
        return QStringLiteral("T0.[RecID]");
    return {};
}

// Raw jobs failed when the audit values were set or last written.
unsigned auditFailedJobs = 0;

void setAudit(const QString& comment)
{
    auditFailedJobs = srp_FailedJobs();
    TDocPrintState& st = DocPrintState;
    st.AuditBranch = DocPrintRequest.sdpc_SourceBranch;
    st.AuditTxTp = DocPrintRequest.sdpc_TxTp;
    st.AuditDocNo = DocPrintRequest.sdpc_DocNo;
    st.AuditPrtTxTp.clear();
    st.AuditPrtDocNo.clear();
    st.AuditModCode = QStringLiteral("POS");
    st.AuditComment = comment;
}

// Writes the audit row of the current audit values at once.
// A print whose slip failed (reported already) is not recorded as printed.
void writeAudit()
{
    const unsigned failed = srp_FailedJobs();
    if (failed != auditFailedJobs) {
        auditFailedJobs = failed;
        return;
    }
    sdpc_WritePrintAudit();
    gData->vtx_ExecSQL(1);
    sg_ClearSQL();
}

QString trimmedTxTp()
{
    return dm_Trim(DocPrintRequest.sdpc_TxTp);
}

bool hasReportForm()
{
    return !dm_Trim(Session.PrtReportName).isEmpty();
}

void closeQueries()
{
    gData->vQuery1.Close();
    gData->vQuery2.Close();
    gData->vQuery3.Close();
}

// The dispatch filter " WHERE [CO] = ... AND [DispatchNo] = ..."; prefix "T0." or none.
QString dispatchFilter(const QString& prefix)
{
    return QStringLiteral(" WHERE ") + prefix + QStringLiteral("[CO] = ") + QuotedStr(Session.Company.CO) +
           QStringLiteral(" AND ") + prefix + QStringLiteral("[Branch] = ") + QuotedStr(Session.Branch.SHDEB) +
           QStringLiteral(" AND ") + prefix + QStringLiteral("[Account] = ") + QuotedStr(DocPrintRequest.sdpc_Account) +
           QStringLiteral(" AND ") + prefix + QStringLiteral("[DispatchNo] = ") + QuotedStr(DocPrintRequest.sdpc_DocNo);
}

QString salesComment()
{
    const QString t = trimmedTxTp();
    if (t == QLatin1String("POSCSH"))
        return kPrefix + QStringLiteral("Re-Print Cash Sale");
    if (t == QLatin1String("POSCSR"))
        return kPrefix + QStringLiteral("Re-Print Cash Return");
    if (t == QLatin1String("POSASL"))
        return kPrefix + QStringLiteral("Re-Print Account Sale");
    if (t == QLatin1String("POSART"))
        return kPrefix + QStringLiteral("Re-Print Account Return");
    return {};
}

// The slip of a form code, once; false when the code names no slip.
void printSlip(const QString& code)
{
    static const QHash<QString, void (*)()> slips = {
        {QStringLiteral("SLIP1"), sps1_PrintSlip},   {QStringLiteral("SLIP2"), sps2_PrintSlip},
        {QStringLiteral("SLIP3"), sps3_PrintSlip},   {QStringLiteral("SLIP4"), sps4_PrintSlip},
        {QStringLiteral("SLIP5"), sps5_PrintSlip},   {QStringLiteral("SLIP6"), sps6_PrintSlip},
        {QStringLiteral("SLIP7"), sps7_PrintSlip},   {QStringLiteral("SLIP8"), sps8_PrintSlip},
        {QStringLiteral("SLIP9"), sps9_PrintSlip},   {QStringLiteral("SLIP12"), sps12_PrintSlip},
        {QStringLiteral("SLIP20"), sps20_PrintSlip},
    };
    if (code == QLatin1String("CASHREFUND")) {
        sdrf_DocNo = DocPrintRequest.sdpc_DocNo;
        sdrf_TxTp = DocPrintRequest.sdpc_TxTp;
        sdrf_PrintRefund();
        return;
    }
    if (auto it = slips.constFind(code); it != slips.constEnd())
        (*it)();
}

void printSalesDocument()
{
    TPrintFormInfo& f = PrintFormInfo;
    const QString sourceBranch = f.srFormBranch;
    if (!sdpc_Read_Document())
        return;
    if (dm_Trim(f.srFormTxTp) == QLatin1String("DEBPIK") && f.srPrtCopies == 0)
        f.srPrtCopies = 1;
    setAudit(salesComment());
    for (int copy = 1; copy <= f.srPrtCopies; ++copy) {
        // The report viewer of the copy before (its "Data" grids, the report
        // functions) uses the shared queries: every copy reads the document
        // afresh, and one that cannot be read is not printed.
        if (copy > 1) {
            f.srFormBranch = sourceBranch;
            if (!sdpc_Read_Document())
                break;
        }
        Session.PrtRePrint = copy > 1 || DocPrintRequest.sdpc_RePrint == QLatin1String("Y") ? 1 : 0;
        printSlip(dm_Trim(f.srFormCode));
        if (hasReportForm())
            sdpc_Print_DocumentReport();
        writeAudit();
    }
    if (Session.Params.TIL[92] == QLatin1String("Y") &&
        (f.srFormTxTp == QLatin1String("POSCSH") || f.srFormTxTp == QLatin1String("POSASL")))
        scage_PrintCageSlips();
}

} // namespace

bool sdpc_PrintControl()
{
    TPrintFormInfo& f = PrintFormInfo;
    const TDocPrintRequest& rq = DocPrintRequest;

    // 1-2: the print-form request, and nothing left from an earlier print.
    sr_ResetFormParams();
    su_Get_Slip_Titles();
    f.srFormTxTp = rq.sdpc_TxTp;
    f.srFormBranch = rq.sdpc_SourceBranch;
    f.srFormDocNo = rq.sdpc_DocNo;
    ReportRequest.srDocNo = dm_Trim(rq.sdpc_DocNo);
    ReportRequest.srAccount = rq.sdpc_Account;
    DocPrintState = TDocPrintState{};

    // 3: the order of the document lines.
    DocPrintState.DetailOrder = detailOrder(Session.Params.POS[15]);

    // 4: the print-form type.
    const QString cash = Session.User.DefAccount;
    if (rq.sdpc_TxTp == QLatin1String("POSCSH") && Session.Params.BRANCH[63] == QLatin1String("Y"))
        f.srFormTxTp = rq.sdpc_Account == cash ? QStringLiteral("POSPRC") : QStringLiteral("POSPRD");
    if ((rq.sdpc_TxTp == QLatin1String("DEBSOR") || rq.sdpc_TxTp == QLatin1String("DEBQOT")) &&
        Session.Params.BRANCH[83] == QLatin1String("Y") && rq.sdpc_Account == cash)
        f.srFormTxTp = rq.sdpc_TxTp == QLatin1String("DEBSOR") ? QStringLiteral("SLIPORDER") : QStringLiteral("SLIPQUOTE");

    // 5: the print form.
    if (!sr_GetFormDetails()) {
        sg_ShowErrorMessage(QStringLiteral("900001"), Session.LastError.Message, kUnit, QStringLiteral("sdpc_PrintControl"));
        return false;
    }

    // 6: the session's current print form; a form's printer stays the slip printer.
    Session.PrtFormCode = f.srFormCode;
    Session.PrtCopies = f.srPrtCopies;
    Session.PrtReportName = f.srReportName;
    Session.PrtMsgText = f.srMsgText;
    if (!f.srPrinterName.isEmpty()) {
        Session.User.DefaultPrinter = f.srPrinterName;
        Session.User.DefaultPrinterFrom = f.srPrinterFrom;
    }

    // 7: the branch of the print.
    const QString type = f.srFormTxTp;
    const bool report = hasReportForm();
    auto in = [&type](std::initializer_list<const char*> types) {
        for (const char* t : types)
            if (type == QLatin1String(t))
                return true;
        return false;
    };
    if (report && in({"DEBSOR", "DEBQOT", "DEBPRO"}))
        sdpc_Print_OrderDocument();
    else if (report && in({"DEBPMT", "DEBPMR", "DEBPMC", "DEBPMX"}))
        sdpc_Print_DebtorPayment();
    else if (report && type.startsWith(QLatin1String("POSDN")))
        sdpc_Print_DispatchNote();
    else if (report && type == QLatin1String("POSVCS"))
        sdpc_Print_Voucher();
    else if (type == QLatin1String("DEBRFN"))
        sdpc_Print_DebtorRefund();
    else if (type == QLatin1String("POSVCS")) {
        if (sdpc_Read_Voucher()) {
            setAudit(kPrefix + QStringLiteral("Re-Print Voucher"));
            writeAudit();
            if (DocPrintState.VoucherType == QLatin1String("D"))
                spvccy_PrintVoucher(QStringLiteral("D"), rq.sdpc_DocNo, QStringLiteral("N"), f.srFormBranch);
            else
                spv_PrintVoucher(QStringLiteral("G"), rq.sdpc_DocNo, QStringLiteral("N"), f.srFormBranch);
        }
    } else if (in({"POSDBP", "POSDSR"}))
        sdpc_Print_TillPayout();
    else if (type == QLatin1String("DEBDSP"))
        sdpc_Print_DispatchNote();
    else if (type == QLatin1String("DEBDEL"))
        sdpc_Print_DeliveryOrder();
    else
        printSalesDocument();

    // 8.
    closeQueries();
    return true;
}

void sdpc_WritePrintAudit()
{
    const TDocPrintState& st = DocPrintState;
    TSysPrintAudit audit;
    audit.Prepare();
    audit.zCO = Session.Company.CO;
    audit.zBranch = st.AuditBranch;
    audit.zTxTp = st.AuditTxTp;
    audit.zDocNo = st.AuditDocNo;
    audit.zPrtTxTp = st.AuditPrtTxTp;
    audit.zPrtDocNo = st.AuditPrtDocNo;
    audit.zModCode = st.AuditModCode;
    audit.zComment = st.AuditComment;
    audit.zDTODate = sg_GetServerDateStr(0);
    audit.zDTOTime = sg_GetTimeStr();
    audit.zDTOUser = Session.User.UserCode;
    audit.zDTOMacID = Session.Env.PCName;
    QString result;
    audit.GenerateSQL(result);
    if (dm_Trim(result) == QLatin1String("0"))
        sg_AddSQL(audit.zReturnSQL, QString());
}

bool sdpc_Read_Document()
{
    const TPrintFormInfo& f = PrintFormInfo;
    const QString co = QuotedStr(Session.Company.CO);
    const QString txTp = QuotedStr(DocPrintRequest.sdpc_TxTp);
    const QString docNo = QuotedStr(f.srFormDocNo);
    const QString routine = QStringLiteral("sdpc_Read_Document");

    TQuery& h = gData->vQuery1;
    h.Close();
    h.SQL = QStringList{QStringLiteral("SELECT * FROM DOCHeader WITH (NOLOCK) "), QStringLiteral(" WHERE [CO] = ") + co,
                        QStringLiteral(" AND [SourceBranch] = ") + QuotedStr(f.srFormBranch),
                        QStringLiteral(" AND [TxTp] = ") + txTp, QStringLiteral(" AND [DocNo] = ") + docNo};
    if (!h.Open()) {
        readError(QStringLiteral("999999"), QStringLiteral("SQL Error on Table: DOCHEADER :-"), h, routine);
        return false;
    }
    if (h.IsEmpty()) {
        Session.LastError.LogMessage = QStringLiteral("[") + Session.Company.CO + QStringLiteral("] ") + f.srFormBranch;
        sg_ShowErrorMessage(QStringLiteral("900002"),
                            QStringLiteral("Document NOT FOUND : [") + DocPrintRequest.sdpc_TxTp + QStringLiteral("] : ") +
                                f.srFormDocNo,
                            kUnit, routine);
        return false;
    }
    PrintFormInfo.srFormBranch = h.AsString(QStringLiteral("Branch"));
    const QString branch = QuotedStr(PrintFormInfo.srFormBranch);
    const QString shstk = QuotedStr(Session.Branch.SHSTK);

    TQuery& d = gData->vQuery2;
    d.Close();
    QString lines =
        QStringLiteral("SELECT T0.*, T1.Descriptions, T1.Food, T1.Category1, T1.Category2, T1.Category3, T1.Category4, "
                       "T1.KitFunction, T1.KitPrint, T1.QtyDecimal, T1.TileItem, T1.SugSell, T1.Binlocation, T1.SuppCode, "
                       "T2.Picker, T3.Description AS PickerName FROM DOCDetails T0 WITH (NOLOCK) LEFT JOIN STKMaster T1 WITH "
                       "(NOLOCK) ON T1.CO = T0.CO AND T1.Branch = ") +
        shstk +
        QStringLiteral(" AND T1.StockCode = T0.StockCode AND T1.LinkCode = T0.LinkCode LEFT JOIN STKBinLoc T2 WITH "
                       "(NOLOCK) ON T2.CO = T0.CO AND T2.Branch = ") +
        shstk +
        QStringLiteral(" AND T2.WH = T0.WH AND T2.BinLoc = T1.BinLocation LEFT JOIN SysCodeMaster T3 WITH (NOLOCK) ON "
                       "T3.CO = T0.CO AND T3.CodeType = 'BRCPIK' AND T3.Code = T2.Picker WHERE T0.CO = ") +
        co + QStringLiteral(" AND T0.Branch = ") + branch + QStringLiteral(" AND T0.TxTp = ") + txTp +
        QStringLiteral(" AND T0.DocNo = ") + docNo;
    if (!DocPrintState.DetailOrder.isEmpty())
        lines += QStringLiteral("ORDER BY ") + DocPrintState.DetailOrder;
    d.SQL = QStringList{lines};
    if (!d.Open()) {
        readError(QStringLiteral("999999"), QStringLiteral("SQL Error on Table: DOCDETAILS :-"), d, routine);
        return false;
    }

    TQuery& p = gData->vQuery3;
    p.Close();
    p.SQL = QStringList{QStringLiteral("SELECT * FROM DOCPayments WITH (NOLOCK) "), QStringLiteral(" WHERE [CO] = ") + co,
                        QStringLiteral(" AND [Branch] = ") + branch, QStringLiteral(" AND [TxTp] = ") + txTp,
                        QStringLiteral(" AND [DocNo] = ") + docNo};
    if (!p.Open()) {
        readError(QStringLiteral("999999"), QStringLiteral("SQL Error on Table: DOCPAYMENTS :-"), p, routine);
        return false;
    }
    return true;
}

bool sp_Read_OrderDocument()
{
    TDocPrintRequest& rq = DocPrintRequest;
    const QString co = QuotedStr(Session.Company.CO);
    const QString shdeb = QuotedStr(Session.Branch.SHDEB);
    const QString routine = QStringLiteral("sp_Read_OrderDocument");

    TQuery& h = gData->vQuery1;
    h.Close();
    h.SQL = QStringList{QStringLiteral("SELECT * FROM ORDHeader WITH (NOLOCK) "), QStringLiteral(" WHERE [CO] = ") + co,
                        QStringLiteral(" AND [Branch] = ") + shdeb, QStringLiteral(" AND [TxTp] = ") + QuotedStr(rq.sdpc_TxTp),
                        QStringLiteral(" AND [DocNo] = ") + QuotedStr(rq.sdpc_DocNo)};
    if (!h.Open()) {
        readError(QStringLiteral("999999"), QStringLiteral("SQL Error on Table: ORDHEADER :-"), h, routine);
        return false;
    }
    if (h.IsEmpty()) {
        sg_ShowErrorMessage(QStringLiteral("900002"),
                            QStringLiteral("Document NOT FOUND : [") + rq.sdpc_TxTp + QStringLiteral("] : ") +
                                PrintFormInfo.srFormDocNo,
                            kUnit, routine);
        return false;
    }
    rq.sdpc_Account = h.AsString(QStringLiteral("Account"));

    TQuery& d = gData->vQuery2;
    d.Close();
    d.SQL = QStringList{
        QStringLiteral("SELECT T0.*, T1.Descriptions, T1.Food, T1.Category1, T1.Category2, T1.Category3, T1.Category4, "
                       "T1.Binlocation, T1.SuppCode, T2.Picker, T3.Description AS PickerName, T1.TileItem, T1.SugSell FROM "
                       "OrdDetails T0 "
                       "WITH (NOLOCK) LEFT JOIN STKMaster T1 WITH (NOLOCK) ON T1.CO = T0.CO AND T1.Branch = ") +
        QuotedStr(Session.Branch.SHSTK) +
        QStringLiteral(" AND T1.StockCode = T0.StockCode AND T1.LinkCode = T0.LinkCode LEFT JOIN STKBinLoc T2 WITH "
                       "(NOLOCK) ON T2.CO = T0.CO AND T2.Branch = ") +
        QuotedStr(Session.Branch.SHSTK) +
        QStringLiteral(" AND T2.WH = T0.WH AND T2.BinLoc = T1.BinLocation LEFT JOIN SysCodeMaster T3 ON T3.CO = T0.CO "
                       "AND T3.CodeType = 'BRCPIK' AND T3.Code = T2.Picker WHERE T0.CO = ") +
        co + QStringLiteral(" AND T0.Branch = ") + shdeb + QStringLiteral(" AND T0.TxTp = ") + QuotedStr(rq.sdpc_TxTp) +
        QStringLiteral(" AND T0.DocNo = ") + QuotedStr(rq.sdpc_DocNo)};
    if (!d.Open()) {
        readError(QStringLiteral("999999"), QStringLiteral("SQL Error on Table: ORDDETAILS :-"), d, routine);
        return false;
    }
    return true;
}

bool sdpc_Read_Voucher()
{
    TQuery& q = gData->vQuery4;
    q.Close();
    q.SQL = QStringList{QStringLiteral("SELECT * FROM POSVouchers WITH (NOLOCK) "),
                        QStringLiteral(" WHERE [CO] = ") + QuotedStr(Session.Company.CO),
                        QStringLiteral(" AND [VoucherBranch] = ") + QuotedStr(PrintFormInfo.srFormBranch),
                        QStringLiteral(" AND [VoucherNo] = ") + QuotedStr(PrintFormInfo.srFormDocNo)};
    if (!q.Open()) {
        readError(QStringLiteral("999999"), QStringLiteral("SQL Error on Table: POSVouchers :-"), q,
                  QStringLiteral("sdpc_Read_Voucher"));
        q.Close();
        return false;
    }
    const bool found = !q.IsEmpty();
    if (found)
        DocPrintState.VoucherType = q.AsString(QStringLiteral("VoucherType"));
    q.Close();
    if (!found)
        sg_ShowErrorMessage(QStringLiteral("900002"),
                            QStringLiteral("Voucher NOT FOUND : ") + PrintFormInfo.srFormDocNo + QStringLiteral(" : Branch ") +
                                PrintFormInfo.srFormBranch,
                            kUnit, QStringLiteral("sdpc_Read_Voucher"));
    return found;
}

void sdpc_Print_OrderDocument()
{
    if (!sp_Read_OrderDocument() || !sdpc_Create_PrintTables() || !sdpc_Write_OrderPrintTables())
        return;
    const QString t = trimmedTxTp();
    setAudit(t == QLatin1String("DEBQOT")   ? kPrefix + QStringLiteral("Re-Print Quotation")
             : t == QLatin1String("DEBSOR") ? kPrefix + QStringLiteral("Re-Print Sales Order")
                                            : QString());
    writeAudit();
    sr_RunReport(QStringLiteral("TIL"), PrintFormInfo.srFormCode);
    sdpc_Drop_PrintTables();
}

void sdpc_Print_DebtorPayment()
{
    sr_ResetReportParams();
    if (!sdpc_Read_Document() || !sdpc_Create_PrintTables() || !sdpc_Write_DocPrintTables())
        return;
    const QString t = trimmedTxTp();
    setAudit(t == QLatin1String("DEBPMT")   ? kPrefix + QStringLiteral("Re-Print Debtor Payment")
             : t == QLatin1String("DEBPMR") ? kPrefix + QStringLiteral("Re-Print Debtor Payment Reversal")
                                            : QString());
    writeAudit();
    sr_RunReport(QStringLiteral("DEB"), PrintFormInfo.srFormCode);
    sdpc_Drop_PrintTables();
}

void sdpc_Print_DispatchNote()
{
    if (Session.PrtFormCode.startsWith(QLatin1String("SLIP"))) {
        ss_Disp1_HdrWhere = dispatchFilter(QString());
        ss_Disp1_DetWhere = dispatchFilter(QString());
        ss_Disp1_PrintDispatchNote();
    } else {
        ReportRequest.srWhere01 = dispatchFilter(QString());
        ReportRequest.srWhere02 = dispatchFilter(QStringLiteral("T0."));
        sr_RunReport(QStringLiteral("TIL"), Session.PrtFormCode);
    }
    setAudit(kPrefix + QStringLiteral("Re-Print Dispatch Note"));
    writeAudit();
}

void sdpc_Print_DeliveryOrder()
{
    ReportRequest.srWhere01 = dispatchFilter(QString());
    ReportRequest.srWhere02 = dispatchFilter(QString());
    sr_RunReport(QStringLiteral("TIL"), Session.PrtFormCode);
    setAudit(kPrefix + QStringLiteral("Re-Print Delivery Order"));
    writeAudit();
}

void sdpc_Print_Voucher()
{
    if (!sdpc_Read_Voucher())
        return;
    setAudit(kPrefix + QStringLiteral("Re-Print Voucher"));
    for (int copy = 1; copy <= PrintFormInfo.srPrtCopies; ++copy) {
        writeAudit();
        spv_PrintVoucher(DocPrintState.VoucherType, DocPrintRequest.sdpc_DocNo, QStringLiteral("N"), PrintFormInfo.srFormBranch);
    }
}

void sdpc_Print_DebtorRefund()
{
    ReportRequest.srWhere01 = QStringLiteral(" WHERE T0.CO = ") + QuotedStr(Session.Company.CO) +
                              QStringLiteral(" AND T0.Branch = ") + QuotedStr(Session.Branch.SHDEB) +
                              QStringLiteral(" AND T0.TxTp = ") + QuotedStr(DocPrintRequest.sdpc_TxTp) +
                              QStringLiteral(" AND T0.DocNo = ") + QuotedStr(DocPrintRequest.sdpc_DocNo);
    if (!Session.PrtFormCode.startsWith(QLatin1String("SLIP")) && hasReportForm()) {
        sr_RunReport(QStringLiteral("TIL"), Session.PrtFormCode);
    } else {
        sdrf_DocNo = DocPrintRequest.sdpc_DocNo;
        sdrf_TxTp = DocPrintRequest.sdpc_TxTp;
        sdrf_PrintRefund();
    }
    setAudit(kPrefix + QStringLiteral("Re-Print Debtors Refund"));
    writeAudit();
}

void sdpc_Print_TillPayout()
{
    ReportRequest.srWhere01 = QStringLiteral(" WHERE [CO] = ") + QuotedStr(Session.Company.CO) +
                              QStringLiteral(" AND [Branch] = ") + QuotedStr(Session.Branch.Branch) +
                              QStringLiteral(" AND [TxTp] = ") + QuotedStr(DocPrintRequest.sdpc_TxTp) +
                              QStringLiteral(" AND [DocNo] = ") + QuotedStr(DocPrintRequest.sdpc_DocNo);
    if (!Session.PrtFormCode.startsWith(QLatin1String("SLIP")) && hasReportForm())
        sr_RunReport(QStringLiteral("TIL"), Session.PrtFormCode);
    else
        sdbp_PrintDisbursement(DocPrintRequest.sdpc_DocNo, DocPrintRequest.sdpc_TxTp);
    setAudit(trimmedTxTp() == QLatin1String("POSDBP") ? kPrefix + QStringLiteral("Print Till Disbursement")
                                                      : kPrefix + QStringLiteral("Print Till Replenishment"));
    writeAudit();
}

void sdpc_Print_DocumentReport()
{
    if (!sdpc_Create_PrintTables() || !sdpc_Write_DocPrintTables())
        return;
    sr_RunReport(QStringLiteral("TIL"), Session.PrtFormCode);
    sdpc_Drop_PrintTables();
}
