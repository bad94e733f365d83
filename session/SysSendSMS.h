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

// What the gateway answered to the last send (for diagnostics only).
struct TSMSReply {
    QString Status, Message, Details;
    QString Error; // transport failure text, empty when a reply arrived
};
extern TSMSReply LastSMSReply;

void ClearSMSGlobals();

// True when the whole text is ten digits grouped 3-3-4, the first group
// optionally in brackets, the groups optionally separated by "-", "." or
// U+25CF.
bool IsValidCellNumber(const QString& CellNo);

// Sends SMSText to SMSTo; True when the gateway answered with status "1".
// An invalid number sends nothing; a failed request, an HTTP error or a
// reply that is not JSON counts as a failed send. Shows nothing.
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
