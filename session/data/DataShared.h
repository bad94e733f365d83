#pragma once
// The small helpers the data modules share: log lines, SQL dump files with
// passwords masked, the connect routine with its attempts, waits, logs and
// dialogs, trimming, and the wait between connect attempts.

#include "platform/db/Connection.h"

#include <QString>

#include <functional>

// Appends "yyyy-mm-dd hh:nn:ss | <unit>.<routine> | ErrorCode: <n> | <msg>" to
// Session.Env.LogsDir + fileName (UTF-8, folder created when missing).
// Never raises: false when the line could not be written, and then nothing
// of it is left in the file (no partial line).
bool dm_AppendErrorLog(const QString& fileName, const QString& unit, const QString& routine, int code,
                       const QString& message);

// The batch text as it may be kept on disk: the values given to password
// columns (any column whose name ends in Pswd, Password, Passwd or Pwd:
// DBPswd, LocDBPswd, UserPswd, ECommPswd, StokvelPswd, ...) are replaced by
// '***'.
QString dm_MaskPasswords(const QString& sql);

// Replaces Session.Env.AppDir + relativeName with the text (UTF-8, followed by
// CR LF, passwords masked). Never raises. When it cannot be written whole,
// no file is left there (not a partial one, nor an older batch's) and the
// answer says so, with the path and the reason; empty when written.
QString dm_WriteSQLDump(const QString& relativeName, const QString& sql);

// What one data module's connect routine says and how often it tries. In
// the texts %1 stands for the database name between double quotes, %2 for
// the error text and %3 for the attempt number. A text left empty is not
// written (no log line, no comment); an error number left empty shows no
// dialog. The dialogs carry Session.LastError.Message as their text and
// Comment as their suggestion.
struct TConnectRecipe {
    QString unit;     // the dialogs' program name and the log's unit
    QString routine;  // the dialogs' and the log's routine
    QString logFile;  // under Session.Env.LogsDir; empty: nothing is logged
    QString dbName;
    int attempts = 1;
    int waitMs = 0;         // between attempts: waitMs, or i * waitMs after attempt i when waitGrows
    bool waitGrows = false;

    // Checked first when emptyConnectorNo is set: the trimmed connector goes
    // to Session.CompanyDB.DBConnector and an empty one is refused.
    QString connector;
    QString emptyConnectorNo;
    int emptyConnectorLog = 0;
    QString emptyConnectorMessage = QStringLiteral("Database connector cannot be empty.");
    QString emptyConnectorComment = QStringLiteral("Please specify a valid provider (e.g., SQLOLEDB, SQLNCLI).");

    // The database refused an attempt. Reported after every attempt, or
    // only after the last one when reportEveryAttempt is false.
    QString refusedNo;
    QString refusedMessage = QStringLiteral("Failed to connect to database %1: %2");
    QString refusedComment = QStringLiteral(
        "Please check your network connection, SQL Server configuration, or contact your database administrator.");
    QString refusedDialog;  // the dialog's text when it is not the message
    bool reportEveryAttempt = true;
    QString attemptLog;     // logged for every refused attempt in place of the message

    // Any other error (the settings builder's refusal) ends the attempts.
    // Without an error number the string is built once before the attempts
    // and such errors reach the caller.
    QString unexpectedNo;
    QString unexpectedMessage = QStringLiteral("Unexpected error connecting to database %1: %2");
    QString unexpectedComment = QStringLiteral("Please contact your database administrator for assistance.");

    // Opened, yet the connection does not count itself connected.
    QString notConnectedNo;
    QString notConnectedMessage = QStringLiteral("Failed to connect to database %1.");
    QString notConnectedComment = QStringLiteral("Please verify the SQL Server driver, host address, or credentials.");
    int notConnectedLog = 1003;
    bool clearComment = true; // Session.LastError.Comment is emptied at the start too
};

// Connects `connection` with the string from `build` as the recipe says:
// the attempts, the waits between them, the log lines and the dialogs.
// `prepare` runs before every attempt, after the connection is closed.
// Answers whether the connection is open.
bool dm_Connect(const TConnectRecipe& recipe, db::Connection& connection, const std::function<QString()>& build,
                const std::function<void()>& prepare = {});

// The text with leading and trailing blanks and control characters removed.
QString dm_Trim(const QString& text);
QString dm_TrimRight(const QString& text);

// Waits between connect attempts while the window keeps painting (user input
// is held back so nothing starts another database call meanwhile).
void dm_WaitBetweenAttempts(int ms);
// Test hook: replaces the wait (called with its length in ms); an empty hook
// restores the real wait.
void dm_SetAttemptWaitHook(std::function<void(int)> hook);
