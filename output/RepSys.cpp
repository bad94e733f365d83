#include "RepSys.h"

#include "SysNumToWords.h"
#include "SysReport.h"

#include "platform/report/ReportEngine.h"
#include "session/data/DataVTX.h"
#include "session/SysFuncGlobal.h"
#include "session/SysSession.h"

#include <cmath>
#include <functional>

namespace {

using Fn = std::function<QVariant(const QVariantList&)>;

QString arg(const QVariantList& a, int i)
{
    return i < a.size() ? a[i].toString() : QString();
}

bool warehouseTitles()
{
    return Session.SlipTitles.TitleKind == QLatin1String("W");
}

QString crlfJoin(std::initializer_list<QString> parts)
{
    QStringList l(parts);
    return l.join(QStringLiteral("\r\n"));
}

// One look-up row of the company database; an empty text when there is
// none, "ERROR : " and the database's text when errorText is set and the
// read fails, else empty.
QString lookup(TQuery& q, const QStringList& sql, const QString& column, bool errorText)
{
    q.Close();
    q.SQL = sql;
    if (!q.Open()) {
        const QString error = q.ErrorText();
        q.Close();
        return errorText ? QStringLiteral("ERROR : ") + error : QString();
    }
    QString out;
    if (!q.IsEmpty()) {
        q.First();
        out = q.AsString(column);
    }
    q.Close();
    return out;
}

QString tenderType(int param)
{
    if (!gData)
        return {};
    const QString type = Session.Params.BRANCH[param];
    return lookup(gData->vLoadQuery1,
                  {QStringLiteral("SELECT * FROM SYSTender WITH (NOLOCK)"), QStringLiteral(" WHERE [CO] = ") + QuotedStr(Session.Company.CO),
                   QStringLiteral(" AND [TenderType] = ") + QuotedStr(type)},
                  QStringLiteral("TenderDesc"), true);
}

QString whName(const QVariantList& a)
{
    QString co = arg(a, 0).trimmed().isEmpty() ? Session.Company.CO : arg(a, 0);
    QString br = arg(a, 1).trimmed().isEmpty() ? Session.Branch.Branch : arg(a, 1);
    QString wh = arg(a, 2).trimmed().isEmpty() ? Session.Params.BRANCH[2] : arg(a, 2);
    if (co.isEmpty() || br.isEmpty() || wh.isEmpty() || !gData)
        return {};
    return lookup(gData->vQuery1,
                  {QStringLiteral("SELECT WHNAME FROM SYSWH"), QStringLiteral(" WHERE CO = ") + QuotedStr(co),
                   QStringLiteral(" AND BRANCH = ") + QuotedStr(br), QStringLiteral(" AND WH = ") + QuotedStr(wh)},
                  QStringLiteral("WHNAME"), false);
}

double debtorBalance(const QVariantList& a)
{
    if (!gData)
        return 0;
    TQuery& q = gData->vQuery2;
    q.Close();
    q.SQL = {QStringLiteral(" SELECT * FROM DEBBALANCE WITH (NOLOCK)"), QStringLiteral(" WHERE [CO]    = ") + QuotedStr(Session.Company.CO),
             QStringLiteral(" AND [BRANCH]  = ") + QuotedStr(Session.Branch.SHDEB),
             QStringLiteral(" AND [ACCOUNT] = ") + QuotedStr(arg(a, 0)),
             QStringLiteral(" AND [AP]      = ") + QuotedStr(QString::number(a.size() > 1 ? a[1].toInt() : 0))};
    double total = 0;
    if (q.Open() && !q.IsEmpty()) {
        q.First();
        for (const char* col : {"DCURR", "D030", "D060", "D090", "D120", "D150", "D180", "DOver"})
            total += q.AsFloat(QLatin1String(col));
    }
    q.Close();
    return total;
}

QString selectionCriteria()
{
    int width = 0;
    for (const auto& row : Session.SelectionCriteria)
        width = std::max(width, static_cast<int>(row.first.trimmed().size()));
    width += 1;
    QString out;
    for (const auto& row : Session.SelectionCriteria) {
        const QString name = row.first.trimmed();
        out += name + QString(width - name.size() + 2, QLatin1Char('.')) + QStringLiteral(": ") + row.second + QLatin1Char('\r');
    }
    return out;
}

QString message(const QVariantList& a)
{
    const QString mod = arg(a, 0), code = arg(a, 1);
    if (mod.isEmpty() || code.isEmpty() || !gData)
        return {};
    return lookup(gData->vQuery1,
                  {QStringLiteral("SELECT MSGTEXT FROM SYSMESSAGE"), QStringLiteral(" WHERE CO = ") + QuotedStr(Session.Company.CO),
                   QStringLiteral(" AND BRANCH = ") + QuotedStr(Session.Branch.Branch), QStringLiteral(" AND MODCODE = ") + QuotedStr(mod),
                   QStringLiteral(" AND MSGCODE = ") + QuotedStr(code)},
                  QStringLiteral("MSGTEXT"), true);
}

QString dbBranchName(const QVariantList& a)
{
    const QString co = arg(a, 0).isEmpty() ? Session.Company.CO : arg(a, 0);
    const QString br = arg(a, 1).isEmpty() ? Session.Branch.Branch : arg(a, 1);
    if (!gData)
        return {};
    return lookup(gData->vQuery1,
                  {QStringLiteral("SELECT BRName FROM SYSBranch"), QStringLiteral(" WHERE CO = ") + QuotedStr(co),
                   QStringLiteral(" AND Branch = ") + QuotedStr(br)},
                  QStringLiteral("BRName"), true);
}

QString amtInWords(const QVariantList& a)
{
    bool ok = false;
    const QString text = arg(a, 0).trimmed();
    double v = text.toDouble(&ok);
    // NaN and the infinities (as numbers, or their texts) are no amounts:
    // their words are refused as a failed expression's are.
    QString word = text.toLower();
    if (word.startsWith(QLatin1Char('-')) || word.startsWith(QLatin1Char('+')))
        word.remove(0, 1);
    if ((ok && !std::isfinite(v)) || word == QLatin1String("nan") || word == QLatin1String("inf") || word == QLatin1String("infinity"))
        return report::Engine::errorMarker();
    if (!ok)
        v = 0;
    return AmountToWords(v).toUpper();
}

struct Def {
    const char* name;
    const char* cls;
    const char* signature;
    bool hasParams;
    Fn fn;
};

std::vector<Def> definitions()
{
    // Values are read when the function runs, never at registration.
    auto co = [](QString TSessionCompany::*m) { return Fn([m](const QVariantList&) { return QVariant(Session.Company.*m); }); };
    auto br = [](QString TSessionBranch::*m) { return Fn([m](const QVariantList&) { return QVariant(Session.Branch.*m); }); };
    auto coW = [](QString TSessionCompany::*m, QString TSlipTitles::*w) {
        return Fn([m, w](const QVariantList&) { return QVariant(warehouseTitles() ? Session.SlipTitles.*w : Session.Company.*m); });
    };
    std::vector<Def> d = {
        {"CompanyName", "rep_GetCompanyName", "function CompanyName :String;", true,
         [](const QVariantList&) {
             return QVariant(Session.Company.CO + QStringLiteral(" - ") +
                             (warehouseTitles() ? Session.SlipTitles.TitleName : Session.Company.COName));
         }},
        {"CompanyNameOnly", "rep_GetCompanyNameOnly", "function CompanyNameOnly :String;", true,
         coW(&TSessionCompany::COName, &TSlipTitles::TitleName)},
        {"CompanyAddress", "rep_GetCompanyAddress", "function CompanyAddress :String;", true,
         [](const QVariantList&) {
             const auto& c = Session.Company;
             const auto& t = Session.SlipTitles;
             return QVariant(warehouseTitles() ? crlfJoin({t.TitleAddress1, t.TitleAddress2, t.TitleAddress3, t.TitleAddress4})
                                               : crlfJoin({c.COBusAddress1, c.COBusAddress2, c.COBusAddress3, c.COBusAddress4}));
         }},
        {"CompanyAddress01", "rep_GetCompanyAddress01", "function CompanyAddress01 :String;", true,
         coW(&TSessionCompany::COBusAddress1, &TSlipTitles::TitleAddress1)},
        {"CompanyAddress02", "rep_GetCompanyAddress02", "function CompanyAddress02 :String;", true,
         coW(&TSessionCompany::COBusAddress2, &TSlipTitles::TitleAddress2)},
        {"CompanyAddress03", "rep_GetCompanyAddress03", "function CompanyAddress03 :String;", true,
         coW(&TSessionCompany::COBusAddress3, &TSlipTitles::TitleAddress3)},
        {"CompanyAddress04", "rep_GetCompanyAddress04", "function CompanyAddress04 :String;", true,
         coW(&TSessionCompany::COBusAddress4, &TSlipTitles::TitleAddress4)},
        {"CompanyPhone", "rep_GetCompanyPhone", "function CompanyPhone :String;", true, coW(&TSessionCompany::COPhone, &TSlipTitles::TitleTel)},
        {"CompanyFax", "rep_GetCompanyFax", "function CompanyFax :String;", true, coW(&TSessionCompany::COFax, &TSlipTitles::TitleFax)},
        {"CompanyEMail", "rep_GetCompanyEMail", "function CompanyEMail :String;", true,
         coW(&TSessionCompany::COEMail, &TSlipTitles::TitleEMail)},
        {"CompanyVATNo", "rep_GetCompanyVATNo", "function CompanyVATNo :String;", true, co(&TSessionCompany::COVatNo)},
        {"CompanyRegNo", "rep_GetCompanyRegNo", "function CompanyRegNo :String;", true, co(&TSessionCompany::CORegNo)},
        {"CompanyWebSite", "rep_GetCompanyWebSite", "function CompanyWebSite :String;", true, co(&TSessionCompany::COWebSite)},
        {"CompanyBankDetails", "rep_GetCompanyBankDetails", "function CompanyBankDetails:String;", true,
         [](const QVariantList&) {
             const auto& c = Session.Company;
             return QVariant(QStringLiteral("Bank Name   : ") + c.COBankName + QStringLiteral("\r\nBranch Code : ") + c.COBranchCode +
                             QStringLiteral("\r\nAccount No. : ") + c.COAccNo);
         }},
        {"CompanyBankName", "rep_GetCompanyBankName", "function CompanyBankName:String;", true, co(&TSessionCompany::COBankName)},
        {"CompanyBankBranchName", "rep_GetCompanyBankBranchName", "function CompanyBankBranchName:String;", true,
         co(&TSessionCompany::COBranchName)},
        {"CompanyBankBranchCode", "rep_GetCompanyBankBranchCode", "function CompanyBankBranchCode:String;", true,
         co(&TSessionCompany::COBranchCode)},
        {"CompanyBankAccNo", "rep_GetCompanyBankAccNo", "function CompanyBankAccNo:String;", true, co(&TSessionCompany::COAccNo)},
        {"CompanyBankAccName", "rep_GetCompanyBankAccName", "function CompanyBankAccName:String;", true, co(&TSessionCompany::COAccName)},
        {"BranchName", "rep_GetBranchName", "function BranchName :String;", true,
         [](const QVariantList&) { return QVariant(Session.Branch.Branch + QStringLiteral("-") + Session.Branch.BRName); }},
        {"BranchNameOnly", "rep_GetBranchNameOnly", "function BranchNameOnly :String;", true, br(&TSessionBranch::BRName)},
        {"BranchShortName", "rep_GetBranchShortName", "function BranchShortName :String;", true, br(&TSessionBranch::ShortName)},
        {"BranchSpecificAddress", "rep_GetBranchSpecificAddress", "function BranchSpecificAddress :String;", true,
         [](const QVariantList&) {
             const auto& b = Session.Branch;
             return QVariant(crlfJoin({b.BRBusAddress1, b.BRBusAddress2, b.BRBusAddress3, b.BRBusAddress4}));
         }},
        {"BranchAddress01", "rep_GetBranchAddress01", "function BranchAddress01 :String;", true, br(&TSessionBranch::BRBusAddress1)},
        {"BranchAddress02", "rep_GetBranchAddress02", "function BranchAddress02 :String;", true, br(&TSessionBranch::BRBusAddress2)},
        {"BranchAddress03", "rep_GetBranchAddress03", "function BranchAddress03 :String;", true, br(&TSessionBranch::BRBusAddress3)},
        {"BranchAddress04", "rep_GetBranchAddress04", "function BranchAddress04 :String;", true, br(&TSessionBranch::BRBusAddress4)},
        {"BranchTelephone", "rep_GetBranchTelephone", "function BranchTelephone :String;", true, br(&TSessionBranch::BRTel)},
        {"BranchFax", "rep_GetBranchFax", "function BranchFax:String;", true, br(&TSessionBranch::BRFax)},
        {"BranchEMail", "rep_GetBranchEMail", "function BranchEMail :String;", true, br(&TSessionBranch::BREmail)},
        {"BranchWebSite", "rep_GetBranchWebSite", "function BranchWebSite :String;", true, br(&TSessionBranch::BRWebSite)},
        {"BranchBankName", "rep_GetBranchBankName", "function BranchBankName:String;", true, br(&TSessionBranch::BRBankName)},
        {"BranchBankBranchName", "rep_GetBranchBankBranchName", "function BranchBankBranchName:String;", true,
         br(&TSessionBranch::BRBranchName)},
        {"BranchBankBranchCode", "rep_GetBranchBankBranchCode", "function BranchBankBranchCode:String;", true,
         br(&TSessionBranch::BRBranchCode)},
        {"BranchBankAccNo", "rep_GetBranchBankAccNo", "function BranchBankAccNo:String;", true, br(&TSessionBranch::BRAccNo)},
        {"BranchBankAccName", "rep_GetBranchBankAccName", "function BranchBankAccName:String;", true, br(&TSessionBranch::BRAccName)},
        {"BranchVATNo", "rep_GetBranchVATNo", "function BranchVATNo :String;", true, br(&TSessionBranch::BRVATNo)},
        {"BranchRegNo", "rep_GetBranchRegNo", "function BranchRegNo :String;", true, br(&TSessionBranch::BRRegNo)},
        {"WHName", "rep_GetWHName", "function WHName(aCompany: String; aBranch: String; aWH: String): string;", true,
         [](const QVariantList& a) { return QVariant(whName(a)); }},
        {"UserName", "rep_GetUserName", "function UserName :String;", false,
         [](const QVariantList&) {
             return QVariant(QStringLiteral("[") + Session.User.UserCode + QStringLiteral("] - ") + Session.User.UserName);
         }},
        {"Version", "rep_GetVersion", "function Version :String;", false,
         [](const QVariantList&) { return QVariant(Session.Env.EXEVersion); }},
        {"ReportName", "rep_GetReportName", "function ReportName : String;", false,
         [](const QVariantList&) { return QVariant(QStringLiteral("(") + CurRepName + QStringLiteral(") - ") + CurRepDescription); }},
        {"GetSmallImage", "rep_GetSmallImage", "function GetSmallImage : String;", false,
         [](const QVariantList&) {
             return QVariant(Session.Company.CO + Session.Branch.Branch + QStringLiteral("-LOGO-SMALL-1.jpg"));
         }},
        {"GetLargeImage", "rep_GetLargeImage", "function GetLargeImage : String;", false,
         [](const QVariantList&) { return QVariant(QStringLiteral("LOGO-FULL-") + Session.Company.CO + QStringLiteral(".jpg")); }},
        {"AmtInWords", "rep_GetAmtWords", "function AmtInWords(aAmount :String) :String;", true,
         [](const QVariantList& a) { return QVariant(amtInWords(a)); }},
        {"GetLblType", "rep_GetLblType", "function GetLblType :String;", true,
         [](const QVariantList&) { return QVariant(QStringLiteral("NORMAL")); }},
        {"GetDebtorBalance", "rep_GetDebtorBalance", "function GetDebtorBalance(aDebAcc: String; aAP: Integer): Double;", true,
         [](const QVariantList& a) { return QVariant(debtorBalance(a)); }},
        {"RePrint", "rep_RePrint", "function RePrint : Boolean;", true, [](const QVariantList&) { return QVariant(false); }},
        {"SelectionCriteria", "rep_SelectionCriteria", "function SelectionCriteria : String;", true,
         [](const QVariantList&) { return QVariant(selectionCriteria()); }},
        {"SelectionCriteriaLines", "rep_SelectionCriteriaLines", "function SelectionCriteriaLines : Integer;", true,
         [](const QVariantList&) { return QVariant(static_cast<int>(Session.SelectionCriteria.size())); }},
        {"GetMessage", "rep_GetMessage", "function GetMessage(aModCode: String; aMsgCode: String): String;", true,
         [](const QVariantList& a) { return QVariant(message(a)); }},
        {"GetDBBranchName", "rep_GetDBBranchName", "function GetDBBranchName(aModCode: String; aMsgCode: String): String;", true,
         [](const QVariantList& a) { return QVariant(dbBranchName(a)); }},
    };
    for (int n = 1; n <= 4; ++n) {
        static QByteArray names[5], classes[5], sigs[5];
        names[n] = QByteArray("GetTenderType") + QByteArray::number(n);
        classes[n] = QByteArray("rep_GetTenderType") + QByteArray::number(n);
        sigs[n] = "function " + names[n] + " :String;";
        d.push_back({names[n].constData(), classes[n].constData(), sigs[n].constData(), false,
                     [n](const QVariantList&) { return QVariant(tenderType(9 + n)); }});
    }
    d.push_back({"DefaultCashAccount", "rep_GetDefaultCashAccount", "function DefaultCashAccount :String;", true,
                 [](const QVariantList&) { return QVariant(Session.User.DefAccount); }});
    return d;
}

QList<TRepFunctionInfo>& infos()
{
    static QList<TRepFunctionInfo> l;
    return l;
}

} // namespace

void rep_RegisterFunctions()
{
    if (!infos().isEmpty())
        return;
    for (auto& def : definitions()) {
        infos().append({QLatin1String(def.name), QLatin1String(def.cls), QLatin1String(def.signature), def.hasParams});
        report::FunctionRegistry::instance().add({QLatin1String(def.name), QLatin1String(def.signature), kRepCategory, def.fn});
    }
}

const QList<TRepFunctionInfo>& rep_Functions()
{
    rep_RegisterFunctions();
    return infos();
}

QVariant rep_Call(const QString& name, const QVariantList& args)
{
    rep_RegisterFunctions();
    const report::ReportFunction* f = report::FunctionRegistry::instance().find(name);
    return f && f->call ? f->call(args) : QVariant();
}
