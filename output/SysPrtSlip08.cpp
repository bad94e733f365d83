/*
 * Runs the sps7 layout with its account branches switched on.
 */
#include "SysPrtSlip08.h"

#include "SysPrtSlip07.h"

void sps8_PrintSlip()
{
    slp_PrintEntry(QStringLiteral("sps8_PrintSlip"), [](auto& doc, auto& c, auto& look) { return sps7_Layout(doc, c, look, true); });
}
