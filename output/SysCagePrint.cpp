#include "SysCagePrint.h"

#include "SysSlipCalls.h"

bool scage_PrintCageSlips()
{
    // Not built yet: the call is recorded, nothing is printed.
    sslip_RecordCall(QStringLiteral("scage_PrintCageSlips"));
    return true;
}
