#pragma once
// The WhatsApp gateway client ("vtxChat"): the gateway settings and the two
// HTTPS requests, a message with an optional PDF and the prepaid balance.
//
// Settings are SYS parameters: 186 the gateway's base address (up to and
// including its last "/", https only), 187 the company code, 188 the user,
// 189 the bearer token, 190 the API version, and 191 the installation's
// gateway account code (sent as "account"). The token travels only in the
// Authorization header: it never appears in an address, a log, a message
// or an error text.

#include "output/SysReportPDF.h"

#include <QString>

class QWidget;
class TBusyWait;

extern QString swamURL, swamCO, swamUser, swamToken, swamVersion, swamAccount;
extern QString swamAction;                                // "SEND_PREPAID_PDF"
extern QString swamPhone, swamMessage, swamAttachment;   // set before each send
extern QString swamResponse;                              // the last reply text, or the failure
extern QString swamCheckMessage;                          // why the settings were refused

// Reads the settings into the request state; false with swamCheckMessage set
// when the address, token, user, version or company code is blank.
bool swam_LoadSettings();
// Both requests run through `wait` when one is given: off the user-interface
// thread behind the form's busy bar, which can cancel them.
//
// Sends swamMessage (with the PDF swamAttachment when given) to swamPhone;
// true when the gateway answered CODE "0". A failure leaves its reason in
// Session.LastError.Message.
bool swam_SendMessage(TBusyWait* wait = nullptr);
// Asks for the account's prepaid balance: on success Session.Scratch S1 =
// CO, S2 = ACCOUNT, S3 = STATUS and D1 = BALANCE (2 decimals).
bool swam_GetPrepaidBalance(TBusyWait* wait = nullptr);

// Time limits of a gateway request in milliseconds (defaults 10 s to
// connect, 30 s in all); values below 1 keep the current limit.
void swam_SetTimeouts(int connectMs, int totalMs);

// The report viewer's WhatsApp button: without a gateway address shows the
// "WhatsApp Messaging" notice (when no token is set either); otherwise
// prints the report to pdfPath and shows "WhatsApp Message" with it.
void Send_WhatsApp_Report(QWidget* owner, const QString& xAccount, const QString& xShortTitle, const QString& pdfPath,
                          const TPrintReportToPDF& printToPDF);
