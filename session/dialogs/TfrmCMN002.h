#pragma once
// "System  Information Message": an information message, closed by the
// user or, when xTimer is above 0, by itself after xTimer milliseconds.

#include "session/dialogs/TimedMessageForm.h"

class TfrmCMN002 : public TTimedMessageForm {
    Q_OBJECT
public:
    explicit TfrmCMN002(QWidget* parent = nullptr)
        : TTimedMessageForm(QStringLiteral("CMN002"), QStringLiteral("System  Information Message"), 2, parent)
    {
    }
};
