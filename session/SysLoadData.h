#pragma once
// Look-ups in the company database (and the suite's transaction types in the
// Common database), document numbers and accounting-period steps.
//
// "CO" is Session.Company.CO and "Branch" Session.Branch.Branch wherever a
// routine takes no such argument. Routines marked "clears scratch" empty every
// scratch slot first; the others leave the slots they do not write alone.

#include <QString>

// vcSysTxTp of the suite. Clears scratch; S1 DrCr, S2 ApplyTax,
// S3 AllowDiscount, S4 AllowGL, S5 TxTpType. Answers TxTpDesc.
QString sld_GetTxDesc(const QString& xTxTp);

// SYSBranch. Clears scratch; S1 branch + " - " + BRName, S2 branch + " - " +
// ShortName, S3 ShortName, S4 BranchCategory, S5 Online, S6..S9
// BRBusAddress1..4, S10 BRTel, S11 BRFax, S12 BREmail. Answers BRName.
QString sld_GetBranchName(const QString& xCO, const QString& xBranch);

// SYSSalesReps of CO: the rep's name, e-mail address or telephone number.
QString sld_GetSalesrep(const QString& xBranch, const QString& xRepCode);
QString sld_GetSalesrepEmail(const QString& xBranch, const QString& xRepCode);
QString sld_GetSalesrepTelephone(const QString& xBranch, const QString& xRepCode);

// The cashier of a till: from the till history of that cash-up date when the
// date is given and is not today's server date, else from the till master.
// Clears scratch; S1 Name, S2 AdminTill. Answers Name.
QString sld_GetCashierName(const QString& xBranch, const QString& xTillNo, const QString& xCashupDate);

// SYSWH; a blank company means CO, a blank branch the stock-sharing branch
// Session.Branch.SHSTK. Answers WHName.
QString sld_GetWHName(const QString& xWH, const QString& xBranch, const QString& xCO);

// SYSMessage of CO and Branch. Answers MsgText.
QString sld_PrintMessage(const QString& xModCode, const QString& xMsgCode);

// SysCurrencyMst. Clears scratch; S1 CCYCode + " - " + CCYName, S2 CCYSymbol,
// I1 CCYNumCode. Answers CCYName.
QString sld_GetCCYRate(const QString& xCCYCode);

// Pictures into Session.ImageStream: replaced on a successful read, left as
// it was otherwise. Answer true when a row was read.
bool sld_LoadSmallImage(const QString& xImageCode);
bool sld_Load_DOCSignatures(const QString& xCO, const QString& xBranch, const QString& xTxTp, const QString& xDocNo);

// The next document number of the series from VELTRIX_GENERATE_NUMBER; "0"
// when none could be had (Session.LastError.Message then names the series;
// a database error is reported as "100030"). Every call uses up a number.
void sg_GenerateDocNo(const QString& xCO, const QString& xBranch, const QString& xModule, const QString& xTxTp,
                      QString& xDocNo);
QString sg_GenerateDocNo(const QString& xCO, const QString& xBranch, const QString& xModule, const QString& xTxTp);

// The period xCount periods before xAP (0: xAP itself, or the latest period
// before it when xAP does not exist); 0 when there is none. On success
// I1 the period, S1 FromDate, S2 ToDate, S3 FromDate + " - " + ToDate;
// otherwise the slots are left alone.
int sld_GetPrevAP(int xAP, int xCount);
// The first period after xAP, 0 when there is none; slots as sld_GetPrevAP.
int sld_GetNextAP(int xAP);
