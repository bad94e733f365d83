#pragma once
// Every modal form of the program is shown through sg_ShowModal, the one
// seam that tests replace to record what would be shown and to answer it.

#include <QDialog>
#include <QString>
#include <QVariantMap>

#include <functional>

class TModalForm : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;

    // The form code ("CMN001", "KWP999" ...).
    virtual QString formCode() const = 0;
    // The form's public x-fields and shown texts, for recording.
    virtual QVariantMap fields() const = 0;
    // Answers the form as its user would ("OK", "CANCEL", "YES", "NO",
    // "CLOSE"); used by recorded runs instead of exec().
    virtual void answer(const QString& reply) { Q_UNUSED(reply); }

    QString xReturn;
};

// Runs one modal form and answers what exec() would answer.
using ModalRunner = std::function<int(TModalForm&)>;

// Replaces how modal forms are shown; an empty runner restores exec().
void sg_SetModalRunner(ModalRunner runner);
int sg_ShowModal(TModalForm& form);
// Keys typed ahead go to the window that takes keys when they are handled:
// a modal form opened meanwhile, never a window it blocks or one that has
// gone. Called once at start (the program and the tests' main).
void sg_RouteTypedKeysToTheWindowThatTakesThem();
// Lets pending paints, timers and posted events run; never user input.
void sg_ProcessMessages();
