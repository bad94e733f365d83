#pragma once
// The report-language functions of the program ("Veltrix Functions"): the
// session's company, branch, user and report particulars, warehouse and
// branch names, footer messages, tender names, a debtor's aged balance, the
// selection criteria and amounts in words, registered with the report
// engine under the names templates call.

#include <QString>
#include <QVariant>

struct TRepFunctionInfo {
    QString Name;      // as templates call it ("CompanyName")
    QString ClassName; // the function's class ("rep_GetCompanyName")
    QString Signature; // "function CompanyName :String;"
    bool HasParams = true;
};

// Registers the 57 functions once (later calls do nothing).
void rep_RegisterFunctions();
// The functions in registration order.
const QList<TRepFunctionInfo>& rep_Functions();
// Runs a registered function by name (what a template's call does).
QVariant rep_Call(const QString& name, const QVariantList& args = {});

// The category the functions are listed under.
inline const QString kRepCategory = QStringLiteral("Veltrix Functions");
