#pragma once
// Pieces every form of the program uses: a status bar made of numbered
// panels (panel 0 first) that can show coloured messages, and the
// conversion of message texts for labels.
//
// A form gives its QStatusBar panels with sg_SetupStatusPanels (or adds its
// own widget, a button for instance, with sg_AddStatusPanel); the routines
// sg_SetStatusMessage and sg_ResetStatusPanel then address the panels by
// number.

#include <QColor>
#include <QKeySequence>
#include <QLabel>
#include <QPointer>
#include <QStatusBar>
#include <QString>
#include <QStringList>

class QAction;
class QDialog;
class QHBoxLayout;
class QFrame;
class QLineEdit;
class QPainter;
class QPushButton;
class QTabWidget;
class QToolButton;

// One text panel of a status bar. In text style it shows its own text like
// any label; when owner-drawn it paints its last message through
// sg_DrawStatusPanel. The message belongs to the panel: a message shown in
// one window never reaches another window's status bar.
class TStatusPanel : public QLabel {
    Q_OBJECT
public:
    explicit TStatusPanel(const QString& text = {}, QWidget* parent = nullptr);

    bool ownerDrawn() const { return ownerDrawn_; }
    void setOwnerDrawn(bool on);

    QString messageKind() const { return messageKind_; }
    QString messageText() const { return messageText_; }
    void setMessage(const QString& kind, const QString& text);

    QStatusBar* statusBar() const { return bar_; }
    void setStatusBar(QStatusBar* bar) { bar_ = bar; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void announce();

    bool ownerDrawn_ = false;
    QString messageKind_, messageText_;
    QPointer<QStatusBar> bar_;
};

// How a panel in a message kind is drawn.
struct TStatusKindStyle {
    QColor background; // invalid: the panel keeps its own background
    QColor text;
    int icon = 49; // index in the main image list
};
TStatusKindStyle sg_StatusKindStyle(const QString& kind);

// Gives a status bar one text panel per text, after any panels it has.
// A width of 0 (or a missing width) lets the panel stretch.
void sg_SetupStatusPanels(QStatusBar* bar, const QStringList& texts, const QList<int>& widths = {});
// A dialog's own status bar, without a size grip: its program code in a
// panel of codeWidth and its title in the rest.
QStatusBar* sg_NewStatusBar(QWidget* form, const QString& code, const QString& title, int codeWidth = 70);
// Adds a widget of the caller's (a button, for instance) as the next panel.
void sg_AddStatusPanel(QStatusBar* bar, QWidget* panel, int width = 0);
int sg_StatusPanelCount(QStatusBar* bar);
// Panel `index` (0 first), or nullptr.
QWidget* sg_StatusPanel(QStatusBar* bar, int index);
// The text panel `index`, or nullptr when there is none or it is a button.
TStatusPanel* sg_StatusTextPanel(QStatusBar* bar, int index);
// Sets the panel's own text (the text shown in text style).
void sg_SetStatusPanelText(QStatusBar* bar, int index, const QString& text);
// True when panel 1 of the bar is a button: the message panels then start
// one further on.
bool sg_StatusPanel1IsButton(QStatusBar* bar);
// The message panel panelNo (1 to 6, counted as sg_SetStatusMessage counts
// them), or nullptr.
TStatusPanel* sg_StatusMessagePanel(QStatusBar* bar, int panelNo);

// The owner-draw routine of every status bar: fills the panel in the colour
// of its message's kind and writes the message's text.
void sg_DrawStatusPanel(QStatusBar* bar, TStatusPanel* panel, QPainter& painter, const QRect& rect);

// Message texts carry carriage returns as line breaks; labels want "\n".
QString sg_DisplayText(const QString& text);

// The navigation bars of the dialogs: an action of the form (its short-cut,
// when it has one, named in the tool tip), a bold group heading and a flat
// button for an action.
QAction* sg_FormAction(QWidget* owner, const char* name, const QString& caption, const QKeySequence& key = {});
QLabel* sg_NavGroupLabel(const QString& text, QWidget* parent);
QToolButton* sg_NavItem(QAction* action, QWidget* parent);
// A side button's text: the action's caption with its key, "Save Order [F10]".
QString sg_NavButtonText(const QAction* action);
// A side bar of buttons keeps its width: a button whose text and key do not
// fit on one line shows its key on a line of its own.
void sg_FitNavButtons(QWidget* nav, int width);
// Enter (or the keypad's) presses the tool button that has the focus, as
// Space does, in every window. Called once at start.
void sg_EnterPressesToolButtons();
// A framed navigation bar of fixed width: each group's heading and buttons,
// the groups 8 pixels apart.
struct TNavGroup {
    QString Caption;
    QList<QAction*> Actions;
};
QFrame* sg_NavBar(QWidget* parent, const QList<TNavGroup>& groups, int width);

// Keyboard reach. Ctrl+PgDn and Ctrl+PgUp turn a page control to its next
// and previous shown page (wrapping), from anywhere on it, and put the focus
// on the new page's first control.
void sg_PageKeys(QTabWidget* pages);
// The first control inside `area` that Tab would reach, or nullptr.
QWidget* sg_FirstFocusable(QWidget* area);

// A code or password box of the sign-in and override dialogs: letters
// become capitals as they are typed; a password shows '#' for each
// character. maxLength 0 leaves the box's own limit.
QLineEdit* sg_UpperCaseEdit(QWidget* parent, const QString& name, bool password, int maxLength = 0);

// The "Close" button of the message dialogs: the default button, it accepts
// the dialog; in a row of its own, centred or at the right.
QHBoxLayout* sg_CloseButtonRow(QDialog* dialog, QPushButton*& button, bool centred = true);
