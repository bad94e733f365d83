#pragma once
// The small helpers the data modules share: log lines, SQL dump files with
// passwords masked, the reasons of a failed connect, trimming, and the wait
// between connect attempts.

#include <QString>

#include <functional>

// Appends "yyyy-mm-dd hh:nn:ss | <unit>.<routine> | ErrorCode: <n> | <msg>" to
// Session.Env.LogsDir + fileName (UTF-8, folder created when missing).
// A failure to write is swallowed.
void dm_AppendErrorLog(const QString& fileName, const QString& unit, const QString& routine, int code,
                       const QString& message);

// The batch text as it may be kept on disk: the values given to password
// columns (any column whose name ends in Pswd, Password, Passwd or Pwd:
// DBPswd, LocDBPswd, UserPswd, ECommPswd, StokvelPswd, ...) are replaced by
// '***'.
QString dm_MaskPasswords(const QString& sql);

// Replaces Session.Env.AppDir + relativeName with the text (UTF-8, followed by
// CR LF, passwords masked). Never raises.
void dm_WriteSQLDump(const QString& relativeName, const QString& sql);

// Why a connect failed, put into Session.LastError as its message and comment:
// an error other than the database's (the settings builder's refusal), the
// database's refusal (detail: its text), or no connection after opening.
enum class TConnectFailure { Unexpected, Refused, NotConnected };
void dm_SetConnectFailure(TConnectFailure kind, const QString& dbName, const QString& detail = QString());

// The text with leading and trailing blanks and control characters removed.
QString dm_Trim(const QString& text);
QString dm_TrimRight(const QString& text);

// Waits between connect attempts while the window keeps painting (user input
// is held back so nothing starts another database call meanwhile).
void dm_WaitBetweenAttempts(int ms);
// Test hook: replaces the wait (called with its length in ms); an empty hook
// restores the real wait.
void dm_SetAttemptWaitHook(std::function<void(int)> hook);
