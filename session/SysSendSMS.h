#pragma once
// The SMS gateway client: one text message to one cell number through the
// HTTP gateway whose address, user, password and sender id are SYS
// parameters 104, 105, 106 and 99. The password travels only in the request
// itself; nothing here logs or shows it.

#include <QString>

// The message being sent; emptied by ClearSMSGlobals before each message.
extern QString SMSTo;   // recipient cell number
extern QString SMSText; // message text
extern QString SMSFrom; // sender id; blank takes SYS parameter 99

#include <atomic>
#include <string>

// What the gateway answered to the last send (for diagnostics only).
struct TSMSReply {
    QString Status, Message, Details;
    QString Error; // why it was not sent: transport failure, HTTP status, refusal
    bool Sent = false; // the gateway answered with status "1"
};
extern TSMSReply LastSMSReply;

// One message made ready for the gateway on the window's thread (the
// session's parameters are read there); sending it touches no session
// state, database or widget, so it may run on any thread.
struct TSMSOutgoing {
    QString To;
    std::string Url; // carries the gateway password: never logged or shown
    long ConnectMs = 0;
    long TotalMs = 0;
};

// The request for SMSTo, SMSText and SMSFrom (blank SMSFrom takes SYS
// parameter 99); false, with nothing made, when the number is not valid.
bool PrepareSMSMessage(TSMSOutgoing& out);

// Sends a prepared message within its limits, or within leftMs when that is
// sooner (0: no such bound); cancel ends it at once. Safe off the window's
// thread.
TSMSReply TransmitSMSMessage(const TSMSOutgoing& m, long leftMs = 0, const std::atomic<bool>* cancel = nullptr);

// Appends a failed message to SendSMS_Error.log with its reason (never the
// password).
void LogSMSFailure(const QString& routine, const QString& to, const TSMSReply& reply);

void ClearSMSGlobals();

// True when the whole text is ten digits grouped 3-3-4, the first group
// optionally in brackets, the groups optionally separated by "-", "." or
// U+25CF.
bool IsValidCellNumber(const QString& CellNo);

// Sends SMSText to SMSTo; True when the gateway answered with status "1".
// An invalid number sends nothing; a failed request, an HTTP error or a
// reply that is not JSON counts as a failed send, logged with its reason.
// The request runs off the window's thread: the window paints meanwhile
// (user input waits). Shows nothing.
bool SendSMSMessage();

// The value of the first member called Name (exact case) of the JSON object
// in JSONText: strings their text, numbers their text as written, true and
// false as "True" and "False", null empty, objects and arrays their JSON text.
// Characters outside ASCII become "?" before parsing. Answers false, with an
// empty Value, when the text is not a JSON object; true otherwise (Value
// empty when there is no such member).
bool GetJSONValue(const QString& JSONText, const QString& Name, QString& Value);

// Time limits of a gateway request in milliseconds (defaults 10 s to
// connect, 30 s in all); values below 1 keep the current limit.
void SetSMSGatewayTimeouts(int connectMs, int totalMs);
