#include "session/dialogs/TfrmCMN001.h"

#include "session/dialogs/SysFormKit.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {
constexpr int kWidth = 560;
constexpr int kHeight = 460;
constexpr int kHeightNoComment = 320;
} // namespace

TfrmCMN001::TfrmCMN001(QWidget* parent) : TModalForm(parent)
{
    setWindowTitle(QStringLiteral("System Error"));
    // No border icons: the dialog is left through "Close" (or Enter).
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto* grid = new QGridLayout;
    auto caption = [&](int row, const QString& text, QLabel*& value) {
        grid->addWidget(new QLabel(text), row, 0);
        value = new QLabel;
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(value, row, 1);
    };
    caption(0, QStringLiteral("Error Number"), lblErrorNo);
    caption(1, QStringLiteral("Program Name"), lblPrgName);
    caption(2, QStringLiteral("Routine"), lblRoutine);
    caption(3, QStringLiteral("Log Message"), lblLogMsg);
    grid->setColumnStretch(1, 1);

    // Read-only, yet reached by Tab, scrolled and copied by keys.
    const auto readable = [](QPlainTextEdit* e) {
        e->setReadOnly(true);
        e->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        e->setTabChangesFocus(true);
        e->setFocusPolicy(Qt::StrongFocus);
    };
    memMessage = new QPlainTextEdit;
    readable(memMessage);

    pnlSuggestions = new QGroupBox(QStringLiteral("Suggestions / Solutions"));
    memComment = new QPlainTextEdit;
    readable(memComment);
    auto* sugLayout = new QVBoxLayout(pnlSuggestions);
    sugLayout->setContentsMargins(4, 4, 4, 4);
    sugLayout->addWidget(memComment);

    QHBoxLayout* buttons = sg_CloseButtonRow(this, btnClose, false);

    StatusBar1 = new QStatusBar;
    StatusBar1->setSizeGripEnabled(false);
    sg_SetupStatusPanels(StatusBar1, {QStringLiteral("CMN001"), QStringLiteral("System Error"), QString()}, {70, 140, 0});

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(8, 8, 8, 0);
    main->addLayout(grid);
    main->addWidget(memMessage, 2);
    main->addWidget(pnlSuggestions, 1);
    main->addLayout(buttons);
    main->addWidget(StatusBar1);

    setFixedSize(kWidth, kHeight);
}

void TfrmCMN001::hideSuggestions()
{
    pnlSuggestions->hide();
    setFixedSize(kWidth, kHeightNoComment);
}

bool TfrmCMN001::suggestionsShown() const
{
    return !pnlSuggestions->isHidden();
}

void TfrmCMN001::showEvent(QShowEvent* e)
{
    lblErrorNo->setText(xErrorNo);
    lblPrgName->setText(xPrgName);
    lblRoutine->setText(xRoutine);
    lblLogMsg->setText(sg_DisplayText(xLogMsg));
    memMessage->setPlainText(sg_DisplayText(xMessage));
    memComment->setPlainText(sg_DisplayText(xComment));
    sg_SetStatusPanelText(StatusBar1, 2, QStringLiteral("Version : ") + xVersion);
    btnClose->setFocus();
    TModalForm::showEvent(e);
}

QVariantMap TfrmCMN001::fields() const
{
    return {{QStringLiteral("xErrorNo"), xErrorNo},
            {QStringLiteral("xMessage"), xMessage},
            {QStringLiteral("xComment"), xComment},
            {QStringLiteral("xPrgName"), xPrgName},
            {QStringLiteral("xRoutine"), xRoutine},
            {QStringLiteral("xLogMsg"), xLogMsg},
            {QStringLiteral("xVersion"), xVersion},
            {QStringLiteral("Title"), windowTitle()},
            {QStringLiteral("Suggestions"), suggestionsShown()},
            {QStringLiteral("Height"), height()}};
}

void TfrmCMN001::answer(const QString& reply)
{
    // Every way out of this dialog is its one button.
    Q_UNUSED(reply);
    btnClose->click();
}
