#pragma once
// Look-ups in the Common database, and the helpers every look-up unit shares.
//
// A look-up reads one row and answers one value; further values of the same
// row go to Session.Scratch, which the caller reads at once (the next look-up
// may overwrite them). A failed read is reported on the spot and the routine
// answers its empty result.

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>

class TQuery;

// The display name of a program file from vcMainMenu; empty when none.
QString slc_GetEXETitle(const QString& exeName);

// The vcControl row of the suite with the given code. Clears scratch; on a
// row: S1 Details, S2 DBConnector, S3 DBUser, S4 DBPswd, answer true.
bool slc_GetControlSettings(const QString& xCode);

// --- shared by the look-up units --------------------------------------------

// The look-up text: the select line, then one filter line per column
// (" WHERE [col] = " first, " AND [col] = " after), each value quoted.
QStringList sl_LookupSQL(const QString& selectLine, std::initializer_list<std::pair<QString, QString>> filter);

// Closes the query, gives it the text and opens it. On a database error the
// failure is reported as errorNo with "SQL Error on Table: <table> :-", a
// carriage return and the database's text, the query is closed and the
// answer is false.
bool sl_OpenLookup(TQuery& q, const QStringList& sql, const QString& errorNo, const QString& table,
                   const QString& program, const QString& routine);
