#include "SysPrtSlip03.h"

#include "SysPrtSlip02.h"

void sps3_PrintSlip()
{
    slp_PrintEntry(QStringLiteral("sps3_PrintSlip"), [](auto& doc, auto& c, auto& look) { return sps2_Layout(doc, c, look, true); });
}
