#pragma once
// Shared routines of the session: state defaults and scratch slots, the
// connection-string builder, the SQL batch buffer, the error reporter and
// message dialogs, status panels, form placing, and text and date helpers.

#include "session/SysSession.h"

#include <QString>

class QStatusBar;
class QWidget;

// --- session state -----------------------------------------------------------
void sg_InitGlobals();
// The working folders under AppDir (TEMP, SQL, LOGS, PDF, Upgrades,
// Session), made when missing; only once the settings file was found.
void sg_MakeWorkFolders();
void sg_ClearScratch(const QString& kind); // "S", "I", "D", "B" or "" for all
// Sets key in the session file's section of the module; a file that cannot
// be written is reported (and left as it was).
bool sg_WriteSessionValue(const QString& key, const QString& value);

// --- connections -------------------------------------------------------------
// Throws SettingsError with the builder's message on invalid settings.
struct SettingsError {
    QString message;
};
QString sg_BuildConnectionString(const QString& connector, const QString& host, const QString& database,
                                 const QString& user, const QString& password);

// --- SQL batch ---------------------------------------------------------------
bool sg_AddSQL(const QString& statement, const QString& mode);
void sg_ClearSQL();
// The SQL string literal of a value: enclosed in single quotes, quotes doubled.
QString QuotedStr(const QString& value);
// A number as SQL text: plain decimal, "." separator, up to 15 significant
// digits, quoted like every other value.
QString QuotedNum(double value);

// --- error reporter and dialogs ----------------------------------------------
void sg_ShowErrorMessage(const QString& errorNo, const QString& message, const QString& program, const QString& routine);
// How many error dialogs sg_ShowErrorMessage has shown in this process: a
// caller tells by it whether a failure below it was reported already.
int sg_ErrorReportCount();
void sg_ShowInfoMessage(const QString& message, int autoCloseMs);
void sg_ShowMessage(const QString& message, int autoCloseMs);
bool sg_AskYesNo(const QString& title, const QString& message);
void sg_ShowSecurityMessage(const QString& errorNo, const QString& program, const QString& routine, int offset);
// A plain message box with an OK button ("Error" or "Information" icon).
void sg_MessageBox(const QString& text, bool error = true);

void sg_SetCursor(const QString& kind);
void sg_SetStatusMessage(const QString& kind, const QString& text, QStatusBar* statusBar, int panelNo);
void sg_ResetStatusPanel(QStatusBar* statusBar, int panelNo);
int sg_CentreTop(QWidget* form, int offset);
int sg_CentreLeft(QWidget* form, int offset);
void sg_PositionForm(QWidget* form, int lineOffset, int colOffset, bool stretch);

// --- text, date and small helpers ---------------------------------------------
QString sfg_GetServerDate();
QString sg_GetServerDateStr(int days);
QString sg_GetTimeStr();
QString sg_DateToYMD(const QString& date);
QString sg_GetTimeStamp();
QString sg_DayName(int dayNo);
QString sg_PadRight(const QString& text, QChar padChar, int width);
QString sg_PadLeft(const QString& text, QChar padChar, int width);
QString sg_CentreText(const QString& text, int width);
double sg_RoundTo(int decimals, double value);
QString sg_TextToJSON(const QString& text, const QString& mode, const QString& separator, QChar keyChar);
QString sg_CopyUntil(const QString& text, const QString& stopChar, const QString& flag);
QString sg_FirstWord(const QString& text);
