#pragma once
// Cage dispatching slips of a printed sale: for every cage of the branch
// holding items of the document named by the print-form request
// (srFormBranch, srFormTxTp, srDocNo), the cage report on the cage's printer.

bool scage_PrintCageSlips();
