#pragma once
// "System Message": a message, closed by the user or, when xTimer is above
// 0, by itself after xTimer milliseconds.

#include "session/dialogs/TimedMessageForm.h"

class TfrmCMN003 : public TTimedMessageForm {
    Q_OBJECT
public:
    explicit TfrmCMN003(QWidget* parent = nullptr)
        : TTimedMessageForm(QStringLiteral("CMN003"), QStringLiteral("System Message"), 1, parent)
    {
    }
};
