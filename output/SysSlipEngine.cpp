#include "SysSlipEngine.h"

#include "SysRawPrint.h"
#include "SysSlipCalls.h"
#include "session/data/DataShared.h"
#include "session/data/DataVTX.h"
#include "session/SysDeb.h"
#include "session/SysFuncGlobal.h"
#include "session/SysFuncVeltrix.h"
#include "session/SysLoadData.h"

#include <QDate>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

#include <charconv>
#include <cmath>

const QString kSlipEq(39, QLatin1Char('='));
const QString kSlipDash(39, QLatin1Char('-'));
const QString kSlipDot(39, QLatin1Char('.'));

// --- document ------------------------------------------------------------------------

TSlipRecord::TSlipRecord(const TQuery& query, int row)
{
    const db::Result& r = query.Result();
    for (std::size_t c = 0; c < r.columns.size(); ++c)
        Set(QString::fromStdString(r.columns[c]), r.value(static_cast<std::size_t>(row), c));
}

QString TSlipRecord::S(const QString& column) const
{
    const auto it = values_.constFind(column.toLower());
    return it == values_.constEnd() ? QString() : QString::fromStdString(it->toString());
}

double TSlipRecord::F(const QString& column) const
{
    const auto it = values_.constFind(column.toLower());
    return it == values_.constEnd() ? 0.0 : it->toDouble();
}

int TSlipRecord::I(const QString& column) const
{
    const auto it = values_.constFind(column.toLower());
    return it == values_.constEnd() ? 0 : static_cast<int>(it->toInt());
}

TSlipDocument slp_ReadDocument()
{
    TSlipDocument doc;
    TQuery& h = gData->vQuery1;
    if (h.Active() && !h.Eof())
        doc.Header = TSlipRecord(h, h.RecNo() - 1);
    for (TQuery* q : {&gData->vQuery2, &gData->vQuery3}) {
        if (!q->Active())
            continue;
        QList<TSlipRecord>& rows = q == &gData->vQuery2 ? doc.Lines : doc.Payments;
        for (int i = 0; i < q->RecordCount(); ++i)
            rows.append(TSlipRecord(*q, i));
    }
    return doc;
}

// --- context -------------------------------------------------------------------------

namespace {
TSlipClock& slipClock()
{
    static TSlipClock c;
    return c;
}
} // namespace

void slp_SetClock(TSlipClock c)
{
    slipClock() = std::move(c);
}

TSlipContext slp_SessionContext()
{
    su_Get_Slip_Titles();
    TSlipContext c;
    c.CO = Session.Company.CO;
    c.Branch = Session.Branch.Branch;
    c.SHSTK = Session.Branch.SHSTK;
    c.SHDEB = Session.Branch.SHDEB;
    c.CORegNo = Session.Company.CORegNo;
    c.COVatNo = Session.Company.COVatNo;
    c.CCYSymbol = Session.Company.CCYSymbol;
    c.CurrencyCode = Session.Company.CurrencyCode;
    c.DefAccount = Session.User.DefAccount;
    c.BRName = Session.Branch.BRName;
    c.ShortName = Session.Branch.ShortName;
    c.COName = Session.Company.COName;
    c.CCYName = Session.Company.CCYName;
    c.DefTillNo = Session.User.DefTillNo;
    c.COParam30 = Session.Company.COParam30;
    c.BRAddress[0] = Session.Branch.BRBusAddress1;
    c.BRAddress[1] = Session.Branch.BRBusAddress2;
    c.BRAddress[2] = Session.Branch.BRBusAddress3;
    c.BRAddress[3] = Session.Branch.BRBusAddress4;
    c.BRTel = Session.Branch.BRTel;
    c.BRFax = Session.Branch.BRFax;
    c.BREmail = Session.Branch.BREmail;
    c.ExtraCurrencies = {Session.Company.COParam80, Session.Company.COParam81, Session.Company.COParam82,
                         Session.Company.COParam83, Session.Company.COParam84};
    c.Titles = Session.SlipTitles;
    c.BoldReverseOn = Session.EscBoldReverseOn;
    c.BoldOn = Session.EscBoldOn;
    c.BoldReverseOff = Session.EscBoldReverseOff;
    c.RePrint = Session.PrtRePrint;
    c.MsgText = Session.PrtMsgText;
    c.PrintedDate = slipClock().Date ? slipClock().Date() : sg_GetServerDateStr(0);
    c.PrintedTime = slipClock().Time ? slipClock().Time() : sg_GetTimeStr();
    c.Param = [](const QString& level, int no) { return sfvtx_GetParamValue(level, no); };
    return c;
}

// --- look-ups ------------------------------------------------------------------------

namespace {

void reportRead(TQuery& q, const QString& errorNo, const QString& text, const TSlipSite& site)
{
    const QString error = q.ErrorText();
    q.Close();
    sg_ShowErrorMessage(errorNo, text + QStringLiteral("\r") + error, site.Unit, site.Routine);
}

QString where(const QStringList& pairs)
{
    // "Column", value, "Column", value ... joined as " WHERE a = 'x' AND b = 'y'".
    QString out;
    for (int i = 0; i + 1 < pairs.size(); i += 2)
        out += (i == 0 ? QStringLiteral(" WHERE ") : QStringLiteral(" AND ")) + pairs[i] + QStringLiteral(" = ") +
               QuotedStr(pairs[i + 1]);
    return out;
}

} // namespace

QString TSlipLookups::TxDesc(const QString& txTp)
{
    return sld_GetTxDesc(txTp);
}

QString TSlipLookups::CashierName(const QString& branch, const QString& tillNo, const QString& cashupDate)
{
    return sld_GetCashierName(branch, tillNo, cashupDate);
}

QString TSlipLookups::SalesrepName(const QString& branch, const QString& repCode)
{
    return sld_GetSalesrep(branch, repCode);
}

int TSlipLookups::MemberPoints(int memberNo)
{
    return su_SumMemberPoints(memberNo);
}

QString TSlipLookups::MemberLevel(int memberNo)
{
    return sfvtx_Get_VIPMember_Level(memberNo);
}

QString TSlipLookups::WHName(const QString& wh)
{
    return sld_GetWHName(wh, QString(), QString());
}

QString TSlipLookups::DebtorName(const QString& account)
{
    return deb_GetDebtorName(account);
}

std::optional<QString> TSlipLookups::ItemKitPrint(const QString& stockCode, const QString& linkCode, const TSlipSite& site)
{
    TQuery& q = gData->vQuery12;
    q.Close();
    q.SQL = {QStringLiteral("SELECT StockCode, LinkCode, KitFunction, KitPrint FROM STKMaster WITH (NOLOCK)") +
             where({"CO", Session.Company.CO, "Branch", Session.Branch.SHSTK, "StockCode", stockCode, "LinkCode", linkCode})};
    if (!q.Open()) {
        reportRead(q, QStringLiteral("999999"), QStringLiteral("SQL Error on Table: STKMaster :-"), site);
        return std::nullopt;
    }
    std::optional<QString> kitPrint;
    if (!q.IsEmpty())
        kitPrint = q.AsString(QStringLiteral("KitPrint"));
    q.Close();
    return kitPrint;
}

QString TSlipLookups::SerialTrack(const QString& stockCode, const QString& linkCode, const TSlipSite& site)
{
    TQuery& q = gData->vQuery12;
    q.Close();
    q.SQL = {QStringLiteral("SELECT SerialTrack FROM STKMaster WITH (NOLOCK)") +
             where({"CO", Session.Company.CO, "Branch", Session.Branch.SHSTK, "StockCode", stockCode, "LinkCode", linkCode})};
    if (!q.Open()) {
        reportRead(q, QStringLiteral("SVR-34"), QStringLiteral("SQL Error on Table: STKMaster"), site);
        return {};
    }
    const QString track = q.IsEmpty() ? QString() : q.AsString(QStringLiteral("SerialTrack"));
    q.Close();
    return track;
}

QStringList TSlipLookups::Serials(const QString& stockCode, const QString& linkCode, const QString& account,
                                  const QString& docNo, const QString& txTp, const TSlipSite& site)
{
    TQuery& q = gData->vQuery11;
    q.Close();
    q.SQL = {QStringLiteral("SELECT SerialNo FROM STKSerialMst WITH (NOLOCK)") +
             where({"CO", Session.Company.CO, "Branch", Session.Branch.Branch, "StockCode", stockCode, "LinkCode", linkCode,
                    "DebAccount", account, "DebDocNo", docNo, "DocTxTp", txTp})};
    if (!q.Open()) {
        reportRead(q, QStringLiteral("SVR-34"), QStringLiteral("SQL Error on Table: STKSerialMst"), site);
        return {};
    }
    QStringList serials;
    for (q.First(); !q.Eof(); q.Next())
        serials << q.AsString(QStringLiteral("SerialNo"));
    q.Close();
    return serials;
}

QList<TSlipKitRow> TSlipLookups::Kits(const QString& stockCode, bool upperNames, const TSlipSite& site)
{
    TQuery& q = gData->vQuery12;
    q.Close();
    q.SQL = {QStringLiteral(" SELECT T0.*, T1.DESCRIPTION1 ") +
             (upperNames ? QStringLiteral(" FROM STKKITMASTER T0 ") + QStringLiteral(" INNER JOIN STKMASTER T1 ")
                         : QStringLiteral(" FROM STKKitMaster T0 ") + QStringLiteral(" INNER JOIN STKMaster T1 ")) +
             QStringLiteral(" ON T0.CO = T1.CO ") + QStringLiteral(" AND T0.BRANCH = T1.BRANCH ") +
             QStringLiteral(" AND T0.KITSTOCKCODE = T1.STOCKCODE ") + QStringLiteral(" AND T0.KITLINKCODE = T1.LINKCODE ") +
             QStringLiteral(" WHERE T0.CO = ") + QuotedStr(Session.Company.CO) + QStringLiteral(" AND T0.BRANCH = ") +
             QuotedStr(Session.Branch.SHSTK) + QStringLiteral(" AND T0.STOCKCODE = ") + QuotedStr(stockCode) +
             QStringLiteral(" ORDER BY T1.DESCRIPTION1 ")};
    if (!q.Open()) {
        reportRead(q, QStringLiteral("999999"), QStringLiteral("SQL Error on Table: STKKITMASTER :-"), site);
        return {};
    }
    QList<TSlipKitRow> rows;
    for (q.First(); !q.Eof(); q.Next())
        rows.append({q.AsString(QStringLiteral("Description1")), q.AsFloat(QStringLiteral("KitQty")),
                     q.AsFloat(QStringLiteral("KitPriceIncl")), q.AsString(QStringLiteral("KitPrintPrice"))});
    q.Close();
    return rows;
}

QImage TSlipLookups::Logo()
{
    if (!sld_LoadSmallImage(QStringLiteral("RAWIMAGE")))
        return {};
    QImage picture = QImage::fromData(Session.ImageStream);
    if (picture.isNull())
        return {};
    // Drawn at its own size on a plain bitmap before any scaling.
    QImage bitmap(picture.size(), QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    {
        QPainter p(&bitmap);
        p.drawImage(0, 0, picture);
    }
    return bitmap;
}

QString TSlipLookups::NextDocNo(const QString& co, const QString& branch, const QString& module, const QString& txTp)
{
    return sg_GenerateDocNo(co, branch, module, txTp);
}

TSlipLookups& slp_Lookups()
{
    static TSlipLookups lookups;
    return lookups;
}

// --- writer --------------------------------------------------------------------------

QByteArray T(const QString& text)
{
    // Text never carries printer commands: a value from the database holding
    // ESC p (drawer) or GS V (cut) prints blanks; only the layout's own
    // command bytes, sent as bytes, reach the printer as commands.
    QString plain = text;
    for (QChar& ch : plain)
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7F)
            ch = QLatin1Char(' ');
    return srp_ToCodePage(plain);
}

void TSlipWriter::Line(const QByteArray& bytes)
{
    writes_.append(bytes + QByteArrayLiteral("\r\n"));
}

void TSlipWriter::Send(const QByteArray& bytes)
{
    writes_.append(bytes);
}

void TSlipWriter::Picture(const QImage& image, int width, int height)
{
    writes_.append(srp_RasterImage(image, width, height));
}

QByteArray TSlipWriter::Bytes() const
{
    QByteArray all;
    for (const QByteArray& b : writes_)
        all += b;
    return all;
}

void slp_Print(const TSlipWriter& w)
{
    TRawPrint printer;
    printer.DeviceName = Session.User.DefaultPrinter;
    printer.DeviceSource = Session.User.DefaultPrinterFrom;
    printer.OpenDevice();
    for (const QByteArray& b : w.Writes())
        printer.WriteString(b, true);
    printer.CloseDevice();
}

void slp_PrintEntry(const QString& entry, const TSlipLayout& layout)
{
    sslip_RecordCall(entry);
    const TSlipContext c = slp_SessionContext();
    slp_Print(layout(slp_ReadDocument(), c, slp_Lookups()));
}

// --- text helpers --------------------------------------------------------------------

namespace {

// A non-negative number as decimal digits and the count of integer digits.
struct Decimal {
    std::string digits; // at least one integer digit
    int point = 1;
};

Decimal toDecimal(double v)
{
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::fixed);
    std::string s(buf, r.ptr);
    Decimal d;
    const auto dot = s.find('.');
    if (dot == std::string::npos) {
        d.digits = s;
        d.point = static_cast<int>(s.size());
    } else {
        d.digits = s.substr(0, dot) + s.substr(dot + 1);
        d.point = static_cast<int>(dot);
    }
    return d;
}

// Keeps digits [0, keep) with the half rounded away from zero.
void roundAt(Decimal& d, int keep)
{
    if (keep >= static_cast<int>(d.digits.size()))
        return;
    const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
    d.digits.resize(static_cast<std::size_t>(keep));
    if (!up)
        return;
    int i = keep - 1;
    for (; i >= 0; --i) {
        if (d.digits[static_cast<std::size_t>(i)] == '9') {
            d.digits[static_cast<std::size_t>(i)] = '0';
        } else {
            ++d.digits[static_cast<std::size_t>(i)];
            break;
        }
    }
    if (i < 0) {
        d.digits.insert(d.digits.begin(), '1');
        ++d.point;
    }
}

QString render(const Decimal& d, int decimals, bool negative)
{
    std::string intPart = d.digits.substr(0, static_cast<std::size_t>(std::min<int>(d.point, static_cast<int>(d.digits.size()))));
    while (static_cast<int>(intPart.size()) < d.point)
        intPart += '0';
    const auto nz = intPart.find_first_not_of('0');
    intPart = nz == std::string::npos ? "0" : intPart.substr(nz);
    std::string frac = static_cast<int>(d.digits.size()) > d.point ? d.digits.substr(static_cast<std::size_t>(d.point)) : "";
    if (decimals >= 0) {
        frac.resize(static_cast<std::size_t>(decimals), '0');
    } else {
        while (!frac.empty() && frac.back() == '0')
            frac.pop_back();
    }
    const bool zero = intPart == "0" && frac.find_first_not_of('0') == std::string::npos;
    std::string out = (negative && !zero ? "-" : "") + intPart + (frac.empty() ? "" : "." + frac);
    return QString::fromStdString(out);
}

} // namespace

QString slp_Fmt(double value, int width, int decimals, bool leftAlign)
{
    if (!std::isfinite(value))
        value = 0.0;
    Decimal d = toDecimal(value);
    roundAt(d, d.point + decimals);
    const QString text = render(d, decimals, value < 0);
    return leftAlign ? text.leftJustified(width) : text.rightJustified(width);
}

QString slp_Num(double value, int digits)
{
    if (!std::isfinite(value))
        value = 0.0;
    Decimal d = toDecimal(value);
    const auto first = d.digits.find_first_not_of('0');
    if (first == std::string::npos)
        return QStringLiteral("0");
    roundAt(d, static_cast<int>(first) + digits);
    return render(d, -1, value < 0);
}

QString slp_Trim(const QString& text)
{
    return dm_Trim(text);
}

QString slp_TrimRight(const QString& text)
{
    return dm_TrimRight(text);
}

QString slp_Left(const QString& text, int n)
{
    return text.left(std::max(n, 0));
}

// --- shared blocks -------------------------------------------------------------------

void slp_ParseMember(const QString& text, QString& flag, QString& memberNo)
{
    sg_ClearScratch(QString());
    flag.clear();
    memberNo.clear();
    if (!text.contains(QLatin1String("-MemberNo-")))
        return;
    Session.Scratch.S[1] = QStringLiteral("Y");
    const qsizetype card = text.indexOf(QLatin1String("-CardNo-"));
    Session.Scratch.S[2] = card > 13 ? text.mid(13, card - 13) : QString();
    flag = Session.Scratch.S[1];
    memberNo = Session.Scratch.S[2];
}

std::optional<int> slp_MemberInt(const QString& memberNo)
{
    bool ok = false;
    const int n = slp_Trim(memberNo).toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

QString slp_ApplyTemplate(const QString& message, const QString& templ, int points)
{
    if (slp_Trim(templ).isEmpty())
        return message;
    const qsizetype p = templ.indexOf(QLatin1String("&&"));
    if (p < 0)
        return message;
    return templ.left(p) + QString::number(points) + templ.mid(p + 2, 50);
}

void slp_BuildLoyaltyMessage(TSlipHeader& h, const TSlipContext& c, TSlipLookups& look, const QString& memberMessage,
                             bool lookUpBalance)
{
    if (c.P("CO", 73) != QLatin1String("Y"))
        return;
    if (h.MemberFlag == QLatin1String("Y")) {
        // A member number that is no whole number has no points.
        if (lookUpBalance)
            if (const auto no = slp_MemberInt(h.MemberNo))
                h.PointsBalance = look.MemberPoints(*no);
        h.LoyaltyMessage = slp_ApplyTemplate(memberMessage, c.P("VIP", 5), h.LoyaltyPnts);
    } else {
        h.LoyaltyMessage = slp_ApplyTemplate(
            QStringLiteral("You have LOST: ") + QString::number(h.LoyaltyPnts) + QStringLiteral(" points on this Sale."),
            c.P("VIP", 6), h.LoyaltyPnts);
    }
}

TSlipHeader slp_ReadHeader(const TSlipDocument& doc, const TSlipContext& c, TSlipLookups& look)
{
    const TSlipRecord& r = doc.Header;
    TSlipHeader h;
    h.CO = r.S("CO");
    h.Branch = r.S("Branch");
    h.Account = r.S("Account");
    h.Name = r.S("Name");
    h.DocNo = r.S("DocNo");
    h.TranDate = r.S("TranDate");
    h.TranTime = r.S("TranTime");
    h.TxTp = r.S("TxTp");
    h.VATIndicator = r.S("VATIndicator");
    h.TillNo = r.S("TillNo");
    h.VATNumber = r.S("VATNumber");
    h.Reference = r.S("Reference");
    h.BaseType = r.S("BaseType");
    h.BaseRef = r.S("BaseRef");
    h.LicenseNo = r.S("LicenseNo");
    h.LicenseExpDate = r.S("LicenseExpDate");
    h.LoyaltyPnts = r.I("LoyaltyPnts");
    h.Salesrep = r.S("Salesrep");
    h.Notes = r.S("Notes");
    for (int i = 0; i < 4; ++i)
        h.DeliveryAddress[i] = r.S(QStringLiteral("DeliveryAddress%1").arg(i + 1));
    const QString uField4 = r.S("UField4");
    if (uField4.left(3) == QLatin1String("VIP"))
        slp_ParseMember(uField4, h.MemberFlag, h.MemberNo);
    h.CashierName = look.CashierName(c.Branch, h.TillNo, QString());
    const QDate date = QDate::fromString(h.TranDate, QStringLiteral("yyyy/MM/dd"));
    h.DayName = date.isValid() ? sg_DayName(date.dayOfWeek() % 7 + 1) : QString();
    h.TxTpDesc = look.TxDesc(h.TxTp);
    h.SalesrepName = look.SalesrepName(h.Branch, h.Salesrep);
    return h;
}

bool slp_IsCashType(const QString& txTp)
{
    return txTp == QLatin1String("POSCSH") || txTp == QLatin1String("POSCSR");
}

bool slp_IsAccountType(const QString& txTp)
{
    return txTp == QLatin1String("POSASL") || txTp == QLatin1String("POSART");
}

bool slp_ShowsCustomer(const TSlipHeader& h, const TSlipContext& c)
{
    if (slp_IsCashType(h.TxTp))
        return slp_Trim(h.Account) != slp_Trim(c.DefAccount);
    return slp_IsAccountType(h.TxTp);
}

void slp_Logo(TSlipWriter& w, const TSlipContext& c, TSlipLookups& look)
{
    if (c.P("USER", 123) != QLatin1String("Y"))
        return;
    const QImage logo = look.Logo();
    if (!logo.isNull()) {
        w.Picture(logo, 440, 220);
        w.Blank();
    }
    w.Blank();
}

QString slp_TitleText(const QString& txTp, int rePrint)
{
    const QString suffix = rePrint == 1 ? QStringLiteral("- Reprint") : QString();
    if (txTp == QLatin1String("POSCSH") || txTp == QLatin1String("POSASL"))
        return sg_CentreText(QStringLiteral("TAX INVOICE ") + suffix, 28);
    if (txTp == QLatin1String("POSCSR") || txTp == QLatin1String("POSART"))
        return sg_CentreText(slp_Trim(QStringLiteral("*TAX CREDIT-NOTE* ") + suffix), 28);
    return {};
}

QString slp_LicenseText(const TSlipHeader& h)
{
    if (slp_Trim(h.LicenseNo).isEmpty())
        return {};
    return QStringLiteral("License No.   : ") + slp_Trim(h.LicenseNo) + QStringLiteral("  [") + h.LicenseExpDate + QStringLiteral("]");
}

void slp_CustomerBlock(TSlipWriter& w, const TSlipHeader& h, const QStringList& addressLines, bool withLicense,
                       const QString& extraLine)
{
    w.Line(slp_Left(slp_Trim(h.Account) + QStringLiteral("/") + slp_Trim(h.Name), 39));
    if (!slp_Trim(extraLine).isEmpty())
        w.Line(slp_Left(slp_Trim(extraLine), 39));
    for (const QString& a : addressLines)
        if (!slp_Trim(a).isEmpty())
            w.Line(slp_Left(slp_Trim(a), 39));
    if (!slp_Trim(h.VATNumber).isEmpty())
        w.Line(QStringLiteral("Customer VAT No.: ") + h.VATNumber);
    if (withLicense && !slp_LicenseText(h).isEmpty())
        w.Line(slp_LicenseText(h));
    w.Line(kSlipEq);
}

void slp_CardStub(TSlipWriter& w, const TSlipHeader& h, const QString& amount)
{
    w.Blank();
    w.Send("1b40");
    w.Send("1b2131");
    w.Send("1d4201");
    w.Line(sg_CentreText(QStringLiteral("CREDIT CARD CONFIRMATION"), 27));
    w.Send("1d4200");
    w.Send("1b40");
    w.Line(QStringLiteral("Date : ") + h.TranDate + QStringLiteral("  ") + h.TranTime);
    w.Line(QStringLiteral("Till : ") + h.TillNo + QStringLiteral("/") + slp_TrimRight(h.CashierName));
    w.Line(slp_TrimRight(h.TxTpDesc) + QStringLiteral(" No. :  ") + h.DocNo);
    w.Line(slp_Left(slp_Trim(h.Account) + QStringLiteral("/") + slp_Trim(h.Name), 39));
    w.Line(kSlipDash);
    w.Blank();
    w.Send("1b2131");
    w.Line(QStringLiteral("Card Value : ") + amount);
    w.Send("1b40");
    w.Blank();
    w.Blank();
    w.Line("PLEASE ATTACH WITH SIGNED CREDIT CARD STUB");
    for (int i = 0; i < 7; ++i)
        w.Blank();
    slp_Cut(w);
    w.Blank();
}

void slp_BranchBlock(TSlipWriter& w, const TSlipContext& c)
{
    w.Send("1b40");
    w.Send("1b4501");
    w.Line(slp_Left(c.BRName, 50));
    w.Send("1b40");
    for (const QString& a : c.BRAddress)
        if (!slp_Trim(a).isEmpty())
            w.Line(slp_Left(a, 39));
    if (!c.BRTel.isEmpty())
        w.Line(QStringLiteral("Tel : ") + c.BRTel);
    if (!c.BRFax.isEmpty())
        w.Line(QStringLiteral("Fax : ") + c.BRFax);
    if (!c.BREmail.isEmpty())
        w.Line(QStringLiteral("E-mail: ") + c.BREmail);
    w.Line(QStringLiteral("Reg No.: ") + c.CORegNo);
    w.Line(QStringLiteral("VAT No.: ") + c.COVatNo);
    w.Line(kSlipEq);
}

int slp_DaysBetween(const QString& from, const QString& to)
{
    const QDate a = QDate::fromString(slp_Trim(from), QStringLiteral("yyyy/MM/dd"));
    const QDate b = QDate::fromString(slp_Trim(to), QStringLiteral("yyyy/MM/dd"));
    return a.isValid() && b.isValid() ? static_cast<int>(a.daysTo(b)) : 0;
}

QString slp_G(double value)
{
    return slp_Num(value, 15);
}

void slp_TillTitle(TSlipWriter& w, const TSlipHeader& h, const TSlipContext& c, bool escZero)
{
    w.Send("1b40");
    w.Send("1b2131");
    w.Send("1d4201");
    const QString title = slp_TitleText(h.TxTp, c.RePrint);
    if (!title.isEmpty())
        w.Line(title);
    w.Send("1b40");
    if (escZero)
        w.Send("1b30");
}

void slp_CompanyBlock(TSlipWriter& w, const TSlipContext& c, const TCompanyBlockOpts& o)
{
    const TSlipTitles& t = c.Titles;
    w.Line(c.BoldOn + T(slp_Left(t.TitleName, o.NameWidth)) + c.BoldReverseOff);
    if (t.TitleKind == QLatin1String("W") && !slp_Trim(t.TitleCOName).isEmpty())
        w.Line(QStringLiteral("t/a ") + slp_Left(t.TitleCOName, 39));
    if (!o.AfterTa.isEmpty())
        w.Send(o.AfterTa);
    if (o.Contacts) {
        for (const QString& a : {t.TitleAddress1, t.TitleAddress2, t.TitleAddress3, t.TitleAddress4})
            if (!slp_Trim(a).isEmpty())
                w.Line(slp_Left(a, 39));
        if (!t.TitleTel.isEmpty())
            w.Line(QStringLiteral("Tel  : ") + t.TitleTel);
        if (!t.TitleFax.isEmpty())
            w.Line(QStringLiteral("Fax  : ") + t.TitleFax);
        if (!t.TitleEMail.isEmpty())
            w.Line(QStringLiteral("EMail: ") + t.TitleEMail);
    }
    w.Line(QStringLiteral("Reg No.: ") + c.CORegNo);
    w.Line(QStringLiteral("VAT No.: ") + c.COVatNo);
    if (!o.LicenseLine.isEmpty())
        w.Line(o.LicenseLine);
    w.Line(kSlipEq);
}

void slp_Address(TSlipWriter& w, const TSlipHeader& h, bool withNotes)
{
    bool any = false;
    if (withNotes && !h.Notes.isEmpty()) {
        w.Line(QStringLiteral("Notes : ") + slp_Left(slp_Trim(h.Notes), 39));
        any = true;
    }
    for (const QString& a : h.DeliveryAddress)
        if (!slp_Trim(a).isEmpty()) {
            w.Line(slp_Left(slp_Trim(a), 39));
            any = true;
        }
    if (any)
        w.Line(kSlipEq);
}

TSlipCombos slp_ReadCombos(const QList<TSlipRecord>& lines)
{
    TSlipCombos c;
    for (const TSlipRecord& l : lines) {
        if (l.S("PromotionType") != QLatin1String("G"))
            continue;
        const QString no = l.S("Text1");
        auto it = std::find_if(c.Combos.begin(), c.Combos.end(), [&](const TSlipCombo& x) { return x.ComboNo == no; });
        if (it == c.Combos.end()) {
            c.Combos.append({no, l.S("Text2"), l.F("SplitPriceExcl"), l.F("SplitPriceIncl"), 0, 0, 0});
            it = c.Combos.end() - 1;
        }
        // The combo count is the largest split-unit count of its lines.
        if (it->Quantity < l.F("SplitUnits"))
            it->Quantity = l.F("SplitUnits");
        c.Found = true;
    }
    if (!c.Found)
        return c;
    for (TSlipCombo& x : c.Combos) {
        x.TotalExcl = x.Quantity * x.SellExcl;
        x.TotalIncl = x.Quantity * x.SellIncl;
    }
    c.Count = static_cast<int>(c.Combos.size());
    for (const TSlipRecord& l : lines) {
        if (l.S("PromotionType") != QLatin1String("G"))
            continue;
        const QString no = l.S("Text1");
        const QString code = slp_Trim(l.S("LinkCode")).isEmpty() ? l.S("StockCode") : l.S("LinkCode");
        auto it = std::find_if(c.Items.begin(), c.Items.end(),
                               [&](const TSlipComboItem& x) { return x.ComboNo == no && x.StockCode == code; });
        if (it == c.Items.end()) {
            c.Items.append({no, code, l.S("Description1"), 0});
            it = c.Items.end() - 1;
        }
        it->Quantity += l.F("Quantity");
    }
    return c;
}

void slp_PrintCombos(TSlipWriter& w, const TSlipCombos& combos)
{
    for (const TSlipCombo& x : combos.Combos) {
        w.Line(x.Description);
        w.Line(QStringLiteral("Combo: ") + slp_Trim(x.ComboNo) + QStringLiteral(" ") + slp_Fmt(x.Quantity, 3, 0) +
               QStringLiteral(" x ") + slp_Fmt(x.SellIncl, 6, 2) + QStringLiteral("  ") + slp_Fmt(x.TotalIncl, 8, 2));
        w.Line(kSlipDot);
        for (const TSlipComboItem& i : combos.Items) {
            if (i.ComboNo != x.ComboNo)
                continue;
            w.Line(i.Description);
            w.Line(QStringLiteral("Code: ") + slp_Trim(i.StockCode) + QStringLiteral("         x   ") + slp_Fmt(i.Quantity, 5, 0));
        }
        w.Line(kSlipDash);
    }
}

void slp_KitBreakdown(TSlipWriter& w, const QList<TSlipKitRow>& kits, double lineQuantity)
{
    if (kits.isEmpty())
        return;
    const bool prices = std::any_of(kits.begin(), kits.end(), [](const TSlipKitRow& k) { return k.KitPrintPrice == QLatin1String("Y"); });
    w.Line(sg_CentreText(QStringLiteral("------------------------"), 39));
    w.Line(sg_CentreText(QStringLiteral("*> KIT ITEM BREAKDOWN <*"), 39));
    w.Line(sg_CentreText(QStringLiteral("------------------------"), 39));
    for (const TSlipKitRow& k : kits) {
        const double qty = k.KitQty * lineQuantity;
        if (prices) {
            w.Line(slp_Left(k.Description1, 39));
            w.Line(QStringLiteral("         ") + slp_Trim(slp_Fmt(qty, 6, 2)) + QStringLiteral(" @ ") +
                   sg_PadRight(slp_Trim(slp_Fmt(k.KitPriceIncl, 10, 2)), QLatin1Char(' '), 9));
        } else {
            w.Line(slp_Trim(slp_Fmt(qty, 6, 2)) + QStringLiteral(" x ") + slp_Left(k.Description1, 28));
        }
    }
}

TSlipTotals slp_Totals(const TSlipRecord& r, bool withStatusW)
{
    TSlipTotals t;
    if (withStatusW && r.S("Status") == QLatin1String("W")) {
        t.TotalExcl = r.F("MANTotal") - r.F("MANVAT");
        t.VAT = r.F("MANVAT");
        t.TotalIncl = r.F("MANTotal");
        t.LineDiscount = r.F("MANDiscount");
        t.Cash = t.Tendered = r.F("FinalTotal");
    } else {
        t.TotalExcl = r.F("TotalExcl");
        t.VAT = r.F("TotalVAT");
        t.TotalIncl = r.F("TotalIncl");
        t.LineDiscount = r.F("TotalLineDisc");
        t.Cash = r.F("Cash") + r.F("TenderChange");
        t.Tendered = r.F("Tendered");
        t.RoundingUp = r.F("RoundingUp");
        t.RoundingDown = r.F("RoundingDown");
        t.Change = r.F("TenderChange");
        t.Cheques = r.F("Cheques");
        t.CreditCards = r.F("CreditCards");
        t.Vouchers = r.F("Vouchers");
        t.Transfers = r.F("Transfers");
        t.Wallets = r.F("Wallets");
        for (int i = 0; i < 4; ++i)
            t.Tender[i] = r.F(QStringLiteral("TenderAmount%1").arg(i + 1));
    }
    t.Rounded = t.RoundingUp > 0 ? t.TotalIncl + t.RoundingUp : t.TotalIncl - t.RoundingDown;
    return t;
}

void slp_RoundingLines(TSlipWriter& w, const TSlipTotals& t, const TSlipContext& c, bool capitalLabels)
{
    const QString contribution = capitalLabels ? QStringLiteral("Contribution") : QStringLiteral("contribution");
    const QString cents = QStringLiteral("   Cents Rounded Down.....: ") + slp_Fmt(t.RoundingDown, 10, 2);
    if (c.P("CO", 2) == QLatin1String("Y")) {
        if (t.RoundingUp > 0) {
            w.Blank();
            w.Line(QStringLiteral("Customer ") + contribution + QStringLiteral(" to Charity.: ") + slp_Fmt(t.RoundingUp, 2, 2));
            w.Line(QStringLiteral("Company  ") + contribution + QStringLiteral(" to Charity.: ") + slp_Fmt(t.RoundingDown, 2, 2));
        }
        if (t.RoundingDown > 0 && t.RoundingUp == 0) {
            w.Blank();
            w.Line(cents);
        }
    } else if (t.RoundingDown > 0) {
        w.Blank();
        w.Line(cents);
    }
}

void slp_TenderLines(TSlipWriter& w, const TSlipTotals& t, bool withWallets)
{
    const std::pair<const char*, double> tenders[] = {
        {"Cash...............: ", t.Cash},         {"Cheques............: ", t.Cheques},
        {"Credit Cards.......: ", t.CreditCards},  {"Vouchers...........: ", t.Vouchers},
        {"Transfers..........: ", t.Transfers},    {"Wallets............: ", withWallets ? t.Wallets : 0.0},
        {"Tender1............: ", t.Tender[0]},    {"Tender2............: ", t.Tender[1]},
        {"Tender3............: ", t.Tender[2]},    {"Tender4............: ", t.Tender[3]},
    };
    for (const auto& [label, amount] : tenders)
        if (amount > 0)
            w.Line(QString::fromLatin1(label) + slp_Fmt(amount, 12, 2));
}

void slp_SavingsBlock(TSlipWriter& w, const TSlipContext& c, double savings)
{
    w.Line(kSlipDash);
    w.Line(QStringLiteral("***  Today you have SAVED ") + c.CCYSymbol + QStringLiteral(" ") + slp_Num(savings, 8) +
           QStringLiteral("  ***"));
    w.Line(sg_CentreText(QStringLiteral("on our GREAT In-Store DEALS"), 39));
    w.Blank();
    w.Line(kSlipDash);
}

void slp_LoyaltyBlock(TSlipWriter& w, const TSlipHeader& h, const TSlipContext& c, TSlipLookups& look,
                      const QString& programWord)
{
    if (c.P("CO", 73) != QLatin1String("Y")) {
        w.Blank();
        return;
    }
    w.Line(kSlipDash);
    const QString N = slp_Trim(c.P("VIP", 1));
    if (h.MemberFlag != QLatin1String("Y") && h.LoyaltyPnts != 0) {
        w.Line(sg_CentreText(QStringLiteral("By not being a ") + N + QStringLiteral(" Member"), 39));
        w.Blank();
        w.Line(h.LoyaltyMessage);
        w.Blank();
        w.Line(QStringLiteral("JOIN THE ") + N + QStringLiteral(" ") + programWord + QStringLiteral(" Now!"));
        w.Line(kSlipDash);
    } else if (h.MemberFlag == QLatin1String("Y") && h.PointsBalance != 0) {
        w.Line(sg_CentreText(QStringLiteral("* ") + N + QStringLiteral(" Member *"), 39));
        w.Line(h.LoyaltyMessage);
        w.Line(QStringLiteral("You NOW HAVE: ") + QString::number(h.PointsBalance) + QStringLiteral(" Points."));
        const auto no = slp_MemberInt(h.MemberNo);
        w.Line(QStringLiteral("Your LEVEL IS: ") + (no ? look.MemberLevel(*no) : QString()));
        w.Line(kSlipDash);
    }
}

void slp_RewardsBlock(TSlipWriter& w, const TSlipRecord& header, const TSlipContext& c)
{
    if (slp_Trim(c.P("CO", 93)) != QLatin1String("Y") ||
        !header.S("UField4").contains(QLatin1String("Orvane"), Qt::CaseInsensitive))
        return;
    const QJsonObject o =
        QJsonDocument::fromJson(sg_TextToJSON(header.S("UField3"), QStringLiteral("Y"), QStringLiteral("#br"), QLatin1Char(':'))
                                    .toUtf8())
            .object();
    auto member = [&](const char* key) { return o.value(QLatin1String(key)).isString() ? o.value(QLatin1String(key)).toString() : QString(); };
    w.Line("Orvane Rewards");
    w.Blank();
    w.Line(QStringLiteral("Balance: ") + member("Balance"));
    w.Blank();
    w.Line(member("Message1"));
    w.Line(member("Message2"));
    w.Line(kSlipDash);
}

QString slp_BarcodeDigits(const QString& prefix, const QString& docNo)
{
    return prefix + sg_PadLeft(slp_Left(slp_Trim(docNo), 10), QLatin1Char('0'), 10);
}

void slp_DateLine(TSlipWriter& w, const TSlipHeader& h, const TSlipContext& c)
{
    w.Line(T(QStringLiteral("Date : ")) + c.BoldReverseOn + T(h.TranDate + QStringLiteral(" ") + h.TranTime) + c.BoldReverseOff +
           T(QStringLiteral(" [") + slp_Trim(h.DayName) + QStringLiteral("]")));
}

void slp_RepLine(TSlipWriter& w, const QString& rep, const QString& repName)
{
    w.Line(QStringLiteral("Rep  : ") + rep + QStringLiteral("/") + slp_Trim(repName));
}

void slp_DocumentLines(TSlipWriter& w, const TSlipHeader& h, const QString& noLabel, bool withVatNo)
{
    w.Line(slp_TrimRight(h.TxTpDesc) + noLabel + h.DocNo);
    if (!slp_Trim(h.Reference).isEmpty())
        w.Line(QStringLiteral("Our Reference : ") + slp_Trim(h.Reference));
    if (withVatNo && !slp_Trim(h.VATNumber).isEmpty())
        w.Line(QStringLiteral("Cust.VAT.No.  : ") + slp_Trim(h.VATNumber));
    if (h.BaseType == QLatin1String("DEBQOT"))
        w.Line(QStringLiteral("Ref.Quote     : ") + slp_Trim(h.BaseRef));
    else if (h.BaseType == QLatin1String("DEBSOR"))
        w.Line(QStringLiteral("Ref.Order     : ") + slp_Trim(h.BaseRef));
}

void slp_LicenseLine(TSlipWriter& w, const TSlipHeader& h)
{
    if (const QString text = slp_LicenseText(h); !text.isEmpty())
        w.Line(text);
}

void slp_TillDocumentBlock(TSlipWriter& w, const TSlipHeader& h, const TSlipContext& c, const QString& noLabel, bool withNotes)
{
    if (c.P("TIL", 15) != QLatin1String("Y") && !slp_Trim(h.Salesrep).isEmpty())
        slp_RepLine(w, h.Salesrep, h.SalesrepName);
    slp_DocumentLines(w, h, noLabel, true);
    slp_LicenseLine(w, h);
    w.Line(kSlipEq);
    if (slp_ShowsCustomer(h, c))
        slp_Address(w, h, withNotes);
}

void slp_SerialLines(TSlipWriter& w, TSlipLookups& look, const TSlipHeader& h, const QString& stockCode,
                     const QString& linkCode, const TSlipSite& site)
{
    const QStringList serials = look.Serials(stockCode, linkCode, h.Account, h.DocNo, h.TxTp, site);
    if (serials.isEmpty())
        return;
    w.Line("Serial Number:");
    for (const QString& s : serials)
        w.Line(s);
}

void slp_BoxQtyLine(TSlipWriter& w, const TSlipContext& c, int boxes)
{
    if (boxes > 0)
        w.Line(T(QStringLiteral("Box Qty : ")) + c.BoldOn + c.BoldReverseOn +
               T(QStringLiteral("*") + QString::number(boxes) + QStringLiteral("*")) + c.BoldReverseOff);
}

void slp_DiscountLines(TSlipWriter& w, const QString& type, double value, double amount, double quantity)
{
    if (amount <= 0)
        return;
    if (type == QLatin1String("P"))
        w.Line(QStringLiteral("Discount Perc    ") + slp_Trim(slp_Fmt(value, 6, 2)) + QStringLiteral("%  ") +
               slp_Trim(slp_Fmt(amount, 6, 2)));
    else if (type == QLatin1String("V"))
        w.Line(QStringLiteral("Discount Value    ") + slp_Trim(slp_Fmt(quantity, 6, 2)) + QStringLiteral(" x ") +
               slp_Trim(slp_Fmt(value, 6, 2)) + QStringLiteral("  ") + slp_Trim(slp_Fmt(amount, 6, 2)));
}

void slp_KitPromotionItems(TSlipWriter& w, const QList<TSlipKitRow>& kits, double lineQuantity)
{
    if (kits.isEmpty())
        return;
    w.Blank();
    w.Line(sg_CentreText(QStringLiteral("**>> KIT PROMOTION ITEMS <<**"), 39));
    for (const TSlipKitRow& k : kits)
        w.Line(slp_Trim(slp_Fmt(k.KitQty * lineQuantity, 6, 2)) + QStringLiteral(" x ") + slp_Left(k.Description1, 30));
}

void slp_SubTotalLines(TSlipWriter& w, const TSlipTotals& t, TSlipDiscountRow discount)
{
    w.Line(QStringLiteral("        SubTotal..........: ") + slp_Fmt(t.TotalExcl, 10, 2));
    if (discount == TSlipDiscountRow::Always || (discount == TSlipDiscountRow::WhenAny && t.LineDiscount > 0))
        w.Line(QStringLiteral("        Total Discount....: ") + slp_Fmt(t.LineDiscount, 10, 2));
    w.Line(QStringLiteral("        V.A.T.............: ") + slp_Fmt(t.VAT, 10, 2));
}

void slp_TotalItemsLine(TSlipWriter& w, const TSlipContext& c, double sumQty)
{
    w.Line(T(QStringLiteral("Total Items  : ")) + c.BoldOn + c.BoldReverseOn +
           T(QStringLiteral(" ") + sg_CentreText(QStringLiteral("*") + slp_Num(sumQty, 8) + QStringLiteral("*"), 8) +
             QStringLiteral(" ")) +
           c.BoldReverseOff);
}

void slp_PrintedLines(TSlipWriter& w, const TSlipContext& c)
{
    w.Line(QStringLiteral("Printed : ") + slp_Trim(c.PrintedDate) + QStringLiteral(" : ") + slp_Trim(c.PrintedTime));
    w.Line(kSlipDash);
}

void slp_MessageLines(TSlipWriter& w, const TSlipContext& c)
{
    if (slp_Trim(c.MsgText).isEmpty())
        return;
    w.Line(c.MsgText);
    w.Blank();
}

void slp_BarcodeBlock(TSlipWriter& w, const QString& digits, const TSlipContext& c, bool withDigits)
{
    w.Send("1b40");
    w.Send("1d6850");
    w.Send("1d7703");
    w.Send("1b6101");
    if (c.RePrint == 0)
        w.Send(QByteArray::fromHex("1d6b02") + T(digits) + QByteArray(1, '\0'));
    if (withDigits)
        w.Line(digits);
    w.Send("1b6100");
}

void slp_Cut(TSlipWriter& w)
{
    w.Send("1b5001");
    w.Send("1b6d");
}

void slp_OptionalBarcode(TSlipWriter& w, const QString& digits, const TSlipContext& c)
{
    if (c.P("TIL", 68) == QLatin1String("Y"))
        slp_BarcodeBlock(w, digits, c, false);
    else
        w.Send("1b40");
}

void slp_FeedAndCut(TSlipWriter& w, int blankLines)
{
    for (int i = 0; i < blankLines; ++i)
        w.Blank();
    slp_Cut(w);
    w.Blank();
}

void slp_Drawer(TSlipWriter& w)
{
    w.Send("1b70311b70311b70301b70301b701b32fa0f");
    w.Send("1b7031");
}
