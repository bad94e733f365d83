/*
 * Shows a fixed-size notice with three values and a close button. The values travel from the
 * public strings to the labels when the window is shown, so the opener sets them before that.
 * fields() reports the strings themselves, and answer() ends the dialog through the same button a
 * user would press.
 */
#include "session/dialogs/TfrmCMN008.h"

#include "session/dialogs/SysFormKit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmCMN008::TfrmCMN008(QWidget* parent) : TModalForm(parent)
{
    setWindowTitle(QStringLiteral("Security Access"));

    auto* grid = new QGridLayout;
    // The label pointer is taken by reference so that the new label lands in the member itself.
    // The labels get their parent later, when the grid joins the dialog's main layout.
    auto caption = [&](int row, const QString& text, QLabel*& value) {
        grid->addWidget(new QLabel(text), row, 0);
        value = new QLabel;
        grid->addWidget(value, row, 1);
    };
    caption(0, QStringLiteral("Error Number"), lblErrorNo);
    caption(1, QStringLiteral("Program"), lblPrgName);
    caption(2, QStringLiteral("Routine"), lblRoutine);
    grid->setColumnStretch(1, 1);

    lblContact = new QLabel(QStringLiteral("Contact the System Administrator for Access Rights"));
    lblContact->setAlignment(Qt::AlignCenter);
    QFont f = lblContact->font();
    f.setBold(true);
    lblContact->setFont(f);

    QHBoxLayout* buttons = sg_CloseButtonRow(this, btnClose);

    auto* main = new QVBoxLayout(this);
    main->addLayout(grid);
    main->addWidget(lblContact, 1);
    main->addLayout(buttons);

    // A fixed size, so that the caller can centre the dialog before it shows.
    setFixedSize(440, 200);
}

// The strings are copied here and not in the constructor, because the opener fills them in after
// construction.
void TfrmCMN008::showEvent(QShowEvent* e)
{
    lblErrorNo->setText(xErrorNo);
    lblPrgName->setText(xPrgName);
    lblRoutine->setText(xRoutine);
    btnClose->setFocus();
    TModalForm::showEvent(e);
}

QVariantMap TfrmCMN008::fields() const
{
    return {{QStringLiteral("xErrorNo"), xErrorNo},
            {QStringLiteral("xPrgName"), xPrgName},
            {QStringLiteral("xRoutine"), xRoutine},
            {QStringLiteral("Title"), windowTitle()}};
}

// The reply text makes no difference: there is one way out of this dialog.
void TfrmCMN008::answer(const QString& reply)
{
    Q_UNUSED(reply);
    btnClose->click();
}
