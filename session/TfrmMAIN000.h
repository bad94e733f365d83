#pragma once
// The main window: an MDI frame whose first showing runs the whole start-up
// chain (settings file, Common database, title and version check, company
// database, customer sign-in) and whose closing shuts the program down.

#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>

class QAction;

class TfrmMAIN000 : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMAIN000(QWidget* parent = nullptr);

    QMdiArea* mdiArea;
    QLabel* lblAccount;
    QLabel* lblName;
    QLabel* imgCustomer;
    QLabel* imgLogo;
    QPushButton* btnMainExit;
    QList<QPushButton*> moduleButtons; // "Place Order" ... "My Details"
    QAction* acExit;

    // Service-row fields read by GetDatabaseSettings.
    QString sDBConnector, sDBHost, sDBName, sDBUser, sDBPswd, sDefCO, sDefBranch;

    // The start-up chain; true when it reached a signed-in customer.
    bool FormShow();
    bool startedUp() const { return startedUp_; }
    bool isClosed() const { return closed_; }

    // Opens the module's window, or brings it forward when it is open.
    void OpenModuleForm(const QString& moduleCode, const QString& title);

    void btnMainExitClick();
    void acExitExecute();

signals:
    // Emitted once the start-up chain has ended (signed in or stopped).
    void startupFinished(bool signedIn);

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool LoadIniSettings();
    bool GetDatabaseSettings();
    bool ShowLogin();
    void stop();
    void placeLogo();
    // The button that opens the window of this form name, or nullptr.
    QPushButton* moduleButton(const QString& formName) const;
    // With no module window active, the focus goes to the button of the
    // module last used (the first button before any).
    void focusModuleButton();

    bool shown_ = false;
    bool startedUp_ = false;
    bool closed_ = false;
    QPointer<QPushButton> lastModuleButton_;
};
