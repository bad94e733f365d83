#pragma once
// The system sign-in: signs in to the suite as a user profile, opens the
// company and local databases of a vcSettings row, brings the local schema up
// to date and fills the session with the user, company, branch, period,
// parameters and access rights. Every step that answers false leaves its
// reason in Session.LastError.Message (empty when a dialog has reported it).

#include <QString>

// The whole sign-in. The queries it uses are closed on every path.
bool sli_LogIn(const QString& UserCode, const QString& Password, int SettingsRecID);

// --- steps of sli_LogIn ----------------------------------------------------------
// The vcSettings row into Session.CompanyDB, then the company and local
// connections and a check that the company connection answers.
bool sli_GetCompanySettings();
// The user, the user's group, password and status, and the cash-office till.
bool sli_VerifyUser();
// The user's right to the sign-in company and branch.
bool sli_VerifyUserCompany();

// --- company context ---------------------------------------------------------------
// Company, branch, today's period and shared branches (stopping at the first
// that fails), then the settings, whose results are not looked at.
bool sli_LoadCompanyData();
bool sli_LoadCompany();
bool sli_LoadBranch();
// Today's accounting period; a closed one is opened when an earlier period exists.
bool sli_GetPeriod();
// Opens and activates the period of the current row of gData->vQuery4.
bool sli_ActivatePeriods();
bool sli_SharedBranches();
// Parameters, access rights, currency, default bank and the branch's details
// in place of the company's where the branch asks for it.
void sli_LoadSettings();
void sli_LoadDefaultBank();
bool sli_LoadCCYDetails();
