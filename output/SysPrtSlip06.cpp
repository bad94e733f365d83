/*
 * Runs the sps5 layout with its bulk branches switched on.
 */
#include "SysPrtSlip06.h"

#include "SysPrtSlip05.h"

void sps6_PrintSlip()
{
    slp_PrintEntry(QStringLiteral("sps6_PrintSlip"), [](auto& doc, auto& c, auto& look) { return sps5_Layout(doc, c, look, true); });
}
