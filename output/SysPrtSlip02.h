#pragma once
// Till slip of print form "SLIP2": one call per copy, with the document
// read by the print dispatcher (header, lines and payments in gData's
// vQuery1..vQuery3) and the current print form set in the session.

void sps2_PrintSlip();
