/*
 * Runs the sps4 layout with its slip12 flag set.
 */
#include "SysPrtSlip12.h"

#include "SysPrtSlip04.h"

void sps12_PrintSlip()
{
    slp_PrintEntry(QStringLiteral("sps12_PrintSlip"), [](auto& doc, auto& c, auto& look) { return sps4_Layout(doc, c, look, true); });
}
