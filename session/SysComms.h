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
// of type "O" are not read). False when the type is blank, when it has no
// rule, or when a rule or recipient read failed (reported); the result of
// each single send is not examined.
bool syssms_SendSMS_By_TxTp();

// The template with the request's values filled in, each framed by one
// space; then "&" becomes "n" and a capital "H" a small "h".
QString syssms_ExpandTemplate(const QString& Template);

// The birthday run of the sign-in: each employee of the session's company and
// branch whose birthday is today gets the "POSEMP" messages once a day,
// recorded in EMPTxans. False when no employee has a birthday today, when
// the read fails, or when the record cannot be written; the sign-in goes on
// whatever it answers.
bool sli_Process_Birthday_SMSs();
