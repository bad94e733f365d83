#pragma once
// Transaction messages: the rules configured in SysTxanSMS for a transaction
// type are filled with the values of one request and sent by SMS to the
// users listed for them or to the customer's contacts; and the birthday run
// of the sign-in, which sends each employee's birthday message once a day.

#include <QString>

// One request of the dispatcher; emptied by syssms_ClearGlobals.
struct TTxanSMSRequest {
    QString TxTp;     // transaction type of the rules
    QString Account;
    QString AccName;
    QString TranDate;
    QString UserCode; // the signed-in user after clearing
    QString DocNo;
    QString RefNo;
    QString Details;
    double Amount = 0.0;
    double Balance = 0.0;
    int OTP = 0;
    // The rule being sent.
    QString TxtHeader;
    QString TxtTrailer;
    QString Message;
};
extern TTxanSMSRequest TxanSMSRequest;

// Empties the request and sets UserCode to the signed-in user.
void syssms_ClearGlobals();

// Sends the messages of every rule of the request's transaction type (rules
// of type "O" are not read). The rules and recipients are read first; the
// messages then go out off the window's thread (it paints meanwhile, user
// input waits), all within the run's bound; each failure is logged with
// its reason. False when the type is blank, when it has no rule, or when a
// rule or recipient read failed (reported); a failed send does not change
// the answer.
bool syssms_SendSMS_By_TxTp();

// The template with the request's values filled in, each framed by one
// space; then "&" becomes "n" and a capital "H" a small "h".
QString syssms_ExpandTemplate(const QString& Template);

// The birthday run of the sign-in: each employee of the session's company and
// branch whose birthday is today gets the "POSEMP" messages once a day. The
// database is read here; the messages then go out on a thread of their own,
// so the sign-in goes on to the main window at once, all of them within
// one bound (30 s; SetSMSRunBound). When the run ends, each employee with at
// least one message taken by the gateway is recorded in EMPTxans (served for
// today); an employee none of whose messages went out is not, so a later
// sign-in that day tries again; every failure is logged with its reason.
// False when no employee has a birthday today, when the read fails, or when
// a run is still out; the sign-in goes on whatever it answers. Without an
// application (or off its thread) the run is done in place.
bool sli_Process_Birthday_SMSs();
// A birthday run is still out.
bool sli_BirthdaySMSsRunning();
// Ends a run still out (at program close or another sign-in): its waits are
// cancelled at once and what was sent is recorded.
void sli_EndBirthdaySMSs();

// The bound of all messages of one run (birthday run or transaction
// messages) in milliseconds, 30 s by default; values below 1 keep it.
void SetSMSRunBound(int ms);
