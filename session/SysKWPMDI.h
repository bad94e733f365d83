#pragma once
// Module windows inside the main window's MDI area, and the hidden window
// list of the open ones (title, form name, instance number).

#include <QKeyEvent>
#include <QKeySequence>
#include <QStatusBar>
#include <QString>
#include <QWidget>

#include <functional>

class QAction;
class QGroupBox;
class QMdiArea;
class QMdiSubWindow;
class QToolButton;

// A child window of the main window: title, a status bar with its form code
// and title, Esc to close, and on closing it leaves the window list and frees
// itself. Screens derive from it.
class TMdiChildForm : public QWidget {
    Q_OBJECT
public:
    TMdiChildForm(const QString& formCode, const QString& title, QWidget* parent = nullptr);

    QString formCode() const { return formCode_; }
    // The instance number as text; the window list knows the window by it.
    QString Hint;
    QStatusBar* statusBar() const { return statusBar_; }
    // The sub-window that holds this form in the MDI area, once shown there.
    QMdiSubWindow* subWindow() const;

    // Puts the form's own content above its status bar.
    void setContent(QWidget* content);
    // Closes the sub-window that holds the form, or the form itself outside an MDI area.
    void closeScreen();

protected:
    // The screens' navigation panel: actions with their short-cuts (on the
    // window and its children; an action with a key is the form's own),
    // flat buttons in group boxes, the groups in a panel 150 wide.
    QAction* newAction(const QString& text, const QString& name, const QKeySequence& key = {}, const QString& tip = {});
    QToolButton* newNavButton(QAction* action, const QString& name = {});
    QGroupBox* newNavGroup(const QString& title, const QList<QToolButton*>& buttons);
    QWidget* newNavPanel(const QList<QGroupBox*>& groups);

    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    // The screen's own clean-up (queries, temp tables) before it goes.
    virtual void FormClose() {}

private:
    QString formCode_;
    QStatusBar* statusBar_;
    bool closed_ = false;
};

using ChildFormFactory = std::function<TMdiChildForm*()>;

// The MDI area that child windows open in (the main window's).
void smdi_SetMdiArea(QMdiArea* area);
QMdiArea* smdi_MdiArea();

// Creates and shows a new child window; always answers false.
bool smdi_ShowChildForm(const ChildFormFactory& create, bool newInstance, const QString& positionCode);
void smdi_AddWindowListRow(const QString& formName);
void smdi_RemoveWindowListRow(const QString& instanceNo);

// Places a child window in the MDI area at `top`, centred, and shows it.
void smdi_PlaceAndShow(TMdiChildForm* form, int top);
