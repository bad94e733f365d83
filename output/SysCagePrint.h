#pragma once
// Cage dispatching slips of a printed sale: for every cage of the branch
// holding items of the document named by the print-form request
// (srFormBranch, srFormTxTp, srDocNo), its lines go to #PRTCAGELINES, and
// the cage this till serves (till parameter 93) gets the cage report
// "U_SLIP_CAGE01" on its network printer, with a print-audit row.

#include <QString>

// The cage being printed.
extern QString scage_CageCode;
extern QString scage_CageName;
extern QString scage_NetPrinter;

bool scage_PrintCageSlips();
