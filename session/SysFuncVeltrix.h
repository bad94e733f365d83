#pragma once
// Suite-wide helpers: in-memory tables, parameters, VAT rates, access rights
// and supervisor overrides, slip titles and loyalty points.

#include <QString>

// Creates the in-memory tables of the session, empty: ParamTable, VATTable,
// AccessTable and RepAccessTable.
void sfvtx_CreateMemTables();

// --- parameters and VAT --------------------------------------------------------
// The value of a parameter from ParamTable (the level is upper-cased, the last
// matching row wins); empty when no row holds it.
QString sfvtx_GetParamValue(const QString& level, int paramNo);
void sfvtx_GetParamValue(const QString& level, int paramNo, QString& value);
// The rate of a VAT code on a date ("yyyy/mm/dd"; blank: today's server
// date); the last row that covers the date wins, 0 when none does.
double sfvtx_GetVATRate(const QString& taxCode, const QString& date);

// --- access rights -------------------------------------------------------------
// The user's option from AccessTable (the last matching row wins); empty
// when there is no such row.
QString sfvtx_GetAccessValue(const QString& modCode, int accessNo);
void sfvtx_GetAccessValue(const QString& modCode, int accessNo, QString& value);
// True when the user may go on, after one or two supervisors authorise it
// where the option asks for that. showDenial "Y" shows the security dialog
// when the answer is no.
bool sfvtx_CheckUserAccess(const QString& modCode, int accessNo, const QString& showDenial);
// Asks one supervisor (TfrmCMN900) or two (TfrmCMN901) to authorise.
bool sfvtx_SupervisorOverride(const QString& modCode, int accessNo);
bool sfvtx_DoubleSupervisorOverride(const QString& modCode, int accessNo);

// --- slips and loyalty -----------------------------------------------------------
// Fills Session.SlipTitles: the company and branch heading, or the heading
// of the user's warehouse where the branch asks for it.
void su_Get_Slip_Titles();
// A member's points balance: debits less everything else; 0 on failure.
int su_SumMemberPoints(int vipNo);
// The description of the level whose range holds the member's points, with
// I1 its sequence number, I2 and I3 its bounds and I4 the points.
QString sfvtx_Get_VIPMember_Level(int vipNo);

// --- grid preferences ------------------------------------------------------------
// Layouts of QTableView grids are stored per company, user and screen in
// SysSaveGrids as the text of StoreGridToText (cxTextStorage.h).
class QIODevice;
class QTableView;

// Inserts or replaces the user's saved layout for the screen with the
// stream's text; false (reported) when the database refuses it.
bool sfvtx_SaveGridLayout(const QString& screenID, QIODevice& stream);
// Applies the user's saved layout for the screen, when there is one; any
// failure leaves the view as it is, silently.
void sfvtx_LoadGridLayout(QTableView* view, const QString& screenID);
// Deletes the user's saved layout for the screen (failures reported).
bool sfvtx_DeleteGridLayout(const QString& screenID);
// The column chooser TfrmCMN005 for the view, and its answer carried out.
void sfvtx_CustomiseGrid(QTableView* view, const QString& screenID);
// Writes the grid to AppDir + "TEMP/" + name + "-" + time stamp + ".xlsx"
// and opens it; the file's path, empty when it could not be written.
QString sfvtx_ExportGridToExcel(QTableView* grid, const QString& name);
// The saved-filter dialog TfrmVTX150 for the view; true when the user
// applied a filter (the view then carries it, see GridFilter.h).
bool sfvtx_ShowGridFilters(const QString& formCode, const QString& formName, const QString& subKey, QTableView* view);
