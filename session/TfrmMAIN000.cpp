#include "session/TfrmMAIN000.h"

#include "platform/db/LayerSettings.h"
#include "session/data/DataCMN.h"
#include "session/data/DataTIL.h"
#include "session/data/DataVTX.h"
#include "session/data/IniFile.h"
#include "session/dialogs/SysFormKit.h"
#include "session/SysFuncGlobal.h"
#include "session/SysFuncVeltrix.h"
#include "session/SysHostInfo.h"
#include "session/SysLoadCommon.h"
#include "session/SysLoadData.h"
#include "session/dialogs/TfrmCMN010.h"
#include "session/dialogs/TfrmKWP999.h"
#include "session/SysKWPMDI.h"
#include "screens/ModuleForms.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLocale>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QScreen>
#include <QShortcutEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString kUnit = QStringLiteral("MAIN000");
}

TfrmMAIN000::TfrmMAIN000(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMAIN000"));
    setWindowTitle(QStringLiteral("Remote Trade Desk"));

    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* buttonPanel = new QFrame(central);
    buttonPanel->setObjectName(QStringLiteral("pnlButtons"));
    buttonPanel->setFrameShape(QFrame::StyledPanel);
    // The panel fits a 1024 pixel wide screen: the module buttons in one row
    // with the banner below them, the picture and "Close" at the right.
    auto* panel = new QHBoxLayout(buttonPanel);
    auto* left = new QVBoxLayout;
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    struct Module {
        const char* caption;
        const char* code;
        const char* title;
    };
    // Each button takes the focus and has its Alt key (the underlined letter).
    const Module modules[] = {{"&Place Order", "KWP100", "Place an Order"},   {"My &Invoices", "KWP200", "View My Documents"},
                              {"My &Statement", "KWP210", "View My Statement"}, {"My &Orders", "KWP220", "View My Orders"},
                              {"&View Items", "KWP300", "Browse Stock Item"}, {"My &Details", "KWP400", "View my Account"}};
    for (const Module& m : modules) {
        auto* b = new QPushButton(QString::fromLatin1(m.caption), buttonPanel);
        b->setObjectName(QStringLiteral("btn") + QString::fromLatin1(m.code));
        b->setMinimumSize(96, 36);
        // Enter presses the button that has the focus, as Space does.
        b->setAutoDefault(true);
        buttons->addWidget(b);
        moduleButtons << b;
        const QString code = QString::fromLatin1(m.code), title = QString::fromLatin1(m.title);
        connect(b, &QPushButton::clicked, this, [this, code, title] { OpenModuleForm(code, title); });
        b->installEventFilter(this);
    }
    buttons->addStretch(1);
    left->addLayout(buttons);
    auto* banner = new QHBoxLayout;
    lblAccount = new QLabel(QStringLiteral("Account : 999999"), buttonPanel);
    lblName = new QLabel(QStringLiteral("Customer Name"), buttonPanel);
    QFont bannerFont = lblAccount->font();
    bannerFont.setPointSize(bannerFont.pointSize() + 3);
    bannerFont.setBold(true);
    lblAccount->setFont(bannerFont);
    lblName->setFont(bannerFont);
    // A long customer name is cut rather than widening the window.
    lblName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    banner->addWidget(lblAccount);
    banner->addSpacing(24);
    banner->addWidget(lblName, 1);
    left->addLayout(banner);
    panel->addLayout(left, 1);
    imgCustomer = new QLabel(buttonPanel);
    imgCustomer->setObjectName(QStringLiteral("imgCustomer"));
    imgCustomer->setFixedSize(160, 60);
    imgCustomer->setScaledContents(true);
    panel->addWidget(imgCustomer);
    btnMainExit = new QPushButton(QStringLiteral("&Close"), buttonPanel);
    btnMainExit->setObjectName(QStringLiteral("btnMainExit"));
    btnMainExit->setMinimumSize(80, 36);
    btnMainExit->setAutoDefault(true);
    btnMainExit->installEventFilter(this);
    panel->addWidget(btnMainExit);
    outer->addWidget(buttonPanel);

    mdiArea = new QMdiArea(central);
    mdiArea->setObjectName(QStringLiteral("mdiArea"));
    smdi_SetMdiArea(mdiArea);
    outer->addWidget(mdiArea, 1);
    setCentralWidget(central);

    // The suite logo sits near the bottom right of the workspace.
    imgLogo = new QLabel(mdiArea->viewport());
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setText(QStringLiteral("VELTRIX"));
    QFont logoFont = imgLogo->font();
    logoFont.setPointSize(28);
    logoFont.setBold(true);
    imgLogo->setFont(logoFont);
    imgLogo->setStyleSheet(QStringLiteral("color: #9aa7b8;"));
    imgLogo->adjustSize();

    auto* sb = new QStatusBar(this);
    setStatusBar(sb);
    sg_SetupStatusPanels(sb, {QStringLiteral("KWP000"), QStringLiteral("VELTRIX Remote Trade Desk")}, {80, 0});

    acExit = new QAction(this);
    acExit->setShortcut(QKeySequence(Qt::Key_Escape));
    acExit->setShortcutContext(Qt::WindowShortcut);
    addAction(acExit);
    // Esc belongs to the active module window (its own exit); the frame's
    // question comes only when none is active.
    connect(mdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) {
        acExit->setEnabled(w == nullptr);
        if (w && w->widget())
            if (QPushButton* b = moduleButton(w->widget()->objectName()))
                lastModuleButton_ = b;
    });
    // A module window leaving the workspace may leave nothing with the focus.
    mdiArea->viewport()->installEventFilter(this);
    connect(acExit, &QAction::triggered, this, &TfrmMAIN000::acExitExecute);
    connect(btnMainExit, &QPushButton::clicked, this, &TfrmMAIN000::btnMainExitClick);
}

QPushButton* TfrmMAIN000::moduleButton(const QString& formName) const
{
    for (QPushButton* b : moduleButtons)
        if (QStringLiteral("frm") + b->objectName().mid(3) == formName)
            return b;
    return nullptr;
}

bool TfrmMAIN000::eventFilter(QObject* watched, QEvent* e)
{
    // A button's Alt key acts at once. Qt would show the button pressed and
    // click it some 100 ms later, and a key typed meanwhile (Esc) would reach
    // the window that was active before the new one exists.
    if (e->type() == QEvent::Shortcut && !static_cast<QShortcutEvent*>(e)->isAmbiguous())
        if (auto* b = qobject_cast<QPushButton*>(watched); b && (b == btnMainExit || moduleButtons.contains(b))) {
            if (b->isEnabled()) {
                b->setFocus(Qt::ShortcutFocusReason);
                b->click();
            }
            return true;
        }
    if (watched == mdiArea->viewport() && e->type() == QEvent::ChildRemoved)
        QTimer::singleShot(0, this, &TfrmMAIN000::focusModuleButton);
    return QMainWindow::eventFilter(watched, e);
}

void TfrmMAIN000::focusModuleButton()
{
    if (closed_ || !startedUp_)
        return;
    // Another module window open takes the focus itself.
    for (QMdiSubWindow* w : mdiArea->subWindowList())
        if (w->isVisible())
            return;
    // A focus on a control of the frame stays where it is. (The window need
    // not be active: it then gets this focus back when it is.)
    QWidget* focus = focusWidget();
    if (focus && focus != mdiArea && !mdiArea->isAncestorOf(focus))
        return;
    if (QPushButton* b = lastModuleButton_ ? lastModuleButton_.data() : moduleButtons.value(0))
        b->setFocus(Qt::OtherFocusReason);
}

void TfrmMAIN000::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (shown_)
        return;
    shown_ = true;
    placeLogo();
    // The chain runs once the frame is on the screen.
    QTimer::singleShot(0, this, [this] { FormShow(); });
}

void TfrmMAIN000::placeLogo()
{
    if (QScreen* screen = this->screen()) {
        QRect s = screen->geometry();
        imgLogo->move(mdiArea->viewport()->mapFrom(this, QPoint(s.width() - 330, s.height() - 250)));
    }
}

void TfrmMAIN000::stop()
{
    sg_SetCursor(QStringLiteral("RESET"));
    close();
}

bool TfrmMAIN000::FormShow()
{
    // 1. The program's own formats; the operating system's settings stay as they are.
    QLocale::setDefault(QLocale(QLocale::C));

    // 2.
    Session.Env.ModCode = QStringLiteral("KWP");
    Session.Env.Suite = QStringLiteral("VELTRIX");
    Session.User.UserCode = QStringLiteral("KWPUSER");

    // 3.
    sg_InitGlobals();
    sfvtx_CreateMemTables();

    // 4.
    if (!LoadIniSettings()) {
        sg_ShowErrorMessage(QStringLiteral("500001"), QStringLiteral("INI Settings NOT FOUND"), kUnit, QStringLiteral("FormShow"));
        stop();
        emit startupFinished(false);
        return false;
    }
    // The working folders belong where the settings are: a folder without
    // vtxKWP.ini gets none.
    sg_MakeWorkFolders();

    // 5. The connect routine reports its own failures.
    if (!cData->ConnectDB_Common()) {
        stop();
        emit startupFinished(false);
        return false;
    }

    // 6.
    Session.Env.ProgramTitle = slc_GetEXETitle(Session.Env.ExeName);
    if (!Session.Env.ProgramTitle.isEmpty())
        QApplication::setApplicationName(Session.Env.ProgramTitle); // see main()

    // 7.
    Session.Env.EXEVersion = GetEXEVersion();

    // 8, 9.
    if (!sg_CheckEXEVersion() || !GetDatabaseSettings()) {
        stop();
        emit startupFinished(false);
        return false;
    }

    // 10. A cancelled sign-in ends the program without a word.
    if (!ShowLogin()) {
        close();
        emit startupFinished(false);
        return false;
    }

    // 11.
    lblAccount->setText(QStringLiteral("Account No.   :   ") + Session.Customer.Account);
    lblName->setText(Session.Customer.Name);
    placeLogo();
    if (sld_LoadSmallImage(QStringLiteral("IMGMAIN"))) {
        QPixmap picture;
        if (picture.loadFromData(Session.ImageStream))
            imgCustomer->setPixmap(picture);
    }
    startedUp_ = true;
    // A keyboard user starts on the first module button.
    moduleButtons.value(0)->setFocus(Qt::OtherFocusReason);
    emit startupFinished(true);
    return true;
}

bool TfrmMAIN000::LoadIniSettings()
{
    // The settings file is looked for in the working folder, not the program's.
    TIniFile ini(QDir::current().filePath(QStringLiteral("vtxKWP.ini")));
    if (!ini.exists())
        return false;
    const QString common = QStringLiteral("COMMON"), local = QStringLiteral("Local");
    ini.ReadString(common, QStringLiteral("Connector")); // read, never used
    Session.CommonDB.Host = ini.ReadString(common, QStringLiteral("Host"));
    Session.CommonDB.User = ini.ReadString(common, QStringLiteral("User"));
    Session.CommonDB.Pswd = ini.ReadString(common, QStringLiteral("Pswd"));
    Session.CommonDB.DBName = ini.ReadString(common, QStringLiteral("DBName"));
    Session.LocalDB.Host = ini.ReadString(local, QStringLiteral("Host"));
    Session.LocalDB.User = ini.ReadString(local, QStringLiteral("User"));
    Session.LocalDB.Pswd = ini.ReadString(local, QStringLiteral("Pswd"));
    Session.LocalDB.DBName = ini.ReadString(local, QStringLiteral("DBName"));
    // The system profile's password: kept in the session only, never shown.
    Session.Env.SysUserPswd = ini.ReadString(QStringLiteral("KWP"), QStringLiteral("SysUserPswd"), QStringLiteral("PLAVIND"));
    // Seconds the connection checks (a connect's first statement, the
    // heartbeat) wait for a server over ODBC; 0 = no limit. Anything else
    // than a whole number keeps the default.
    bool isNumber = false;
    const int checkTimeout = ini.ReadString(QStringLiteral("KWP"), QStringLiteral("CheckTimeout")).trimmed().toInt(&isNumber);
    db::LayerSettings::instance().checkTimeoutSeconds = isNumber && checkTimeout >= 0 && checkTimeout <= 3600 ? checkTimeout : 15;
    return true;
}

bool TfrmMAIN000::GetDatabaseSettings()
{
    TQuery& q = cData->vcLoadQuery1;
    q.Close();
    q.SQL = {QStringLiteral("SELECT * FROM vcServices") + QStringLiteral(" WHERE Suite = ") + QuotedStr(Session.Env.Suite) +
             QStringLiteral(" AND SvrName = ") + QuotedStr(QStringLiteral("KWPSVR"))};
    const QString routine = QStringLiteral("GetDatabaseSettings");
    if (!q.Open()) {
        sg_ShowErrorMessage(QStringLiteral("999999"), QStringLiteral("SQL Error on Table: vcServices :-\r") + q.ErrorText(), kUnit, routine);
        q.Close();
        return false;
    }
    if (q.IsEmpty()) {
        q.Close();
        sg_ShowErrorMessage(QStringLiteral("999999"), QStringLiteral("System Error : Database Settings NOT FOUND"), kUnit, routine);
        return false;
    }
    sDBConnector = q.AsString(QStringLiteral("LocDBConnector"));
    sDBHost = q.AsString(QStringLiteral("LocDBHost"));
    sDBName = q.AsString(QStringLiteral("LocDBDBase"));
    sDBUser = q.AsString(QStringLiteral("LocDBUser"));
    sDBPswd = q.AsString(QStringLiteral("LocDBPswd"));
    sDefCO = q.AsString(QStringLiteral("DefCO"));
    sDefBranch = q.AsString(QStringLiteral("DefBranch"));
    q.Close();
    if (!gData->ConnectDB_VTX(sDBConnector, sDBHost, sDBName, sDBUser, sDBPswd)) {
        sg_ShowErrorMessage(QStringLiteral("999999"), QStringLiteral("System Error : Cannot Connecto to the Main Database"), kUnit, routine);
        return false;
    }
    return true;
}

bool TfrmMAIN000::ShowLogin()
{
    TfrmKWP999 dlg(this);
    dlg.move(sg_CentreLeft(&dlg, 0), sg_CentreTop(&dlg, 3));
    dlg.xDefCO = sDefCO;
    dlg.xDefBranch = sDefBranch;
    dlg.xDBHost = sDBHost;
    dlg.xDBname = sDBName;
    sg_ShowModal(dlg);
    return dlg.xReturn == QLatin1String("OK");
}

void TfrmMAIN000::OpenModuleForm(const QString& moduleCode, const QString& title)
{
    sg_ClearScratch(QString());
    if (!sg_CheckEXEVersion())
        return;
    const QString formName = smdi_ModuleFormName(moduleCode);
    if (formName.isEmpty())
        return;
    for (QMdiSubWindow* sub : mdiArea->subWindowList()) {
        auto* form = qobject_cast<TMdiChildForm*>(sub->widget());
        if (form && form->objectName() == formName) {
            smdi_PlaceAndShow(form, 10);
            // The keys go to the window brought forward, also when it was in
            // front already (its button took the focus for the Alt key).
            if (QWidget* f = form->focusWidget())
                f->setFocus(Qt::OtherFocusReason);
            else
                form->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    ++Session.WindowInstance;
    Session.PendingWindowTitle = title;
    TMdiChildForm* form = smdi_CreateModuleForm(moduleCode, title);
    lastModuleButton_ = moduleButton(formName);
    form->Hint = QString::number(Session.WindowInstance);
    smdi_PlaceAndShow(form, 10);
    smdi_AddWindowListRow(moduleCode);
}

void TfrmMAIN000::btnMainExitClick()
{
    close();
}

void TfrmMAIN000::acExitExecute()
{
    if (QMdiSubWindow* active = mdiArea->activeSubWindow()) {
        active->close();
        return;
    }
    if (sg_AskYesNo(QStringLiteral("Customer Orders"), QStringLiteral("Exit from the System?")))
        close();
}

void TfrmMAIN000::keyPressEvent(QKeyEvent* e)
{
    // An Esc that no widget of the active module window took (the focus on
    // its frame, say) still closes that window, never the program.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        acExitExecute();
        return;
    }
    QMainWindow::keyPressEvent(e);
}

void TfrmMAIN000::closeEvent(QCloseEvent* e)
{
    if (!closed_) {
        closed_ = true;
        gData->Close_Query_VTX();
        cData->CloseDB_Common();
        tData->Close_Query_TIL();
        for (QMdiSubWindow* w : mdiArea->subWindowList())
            w->close();
    }
    e->accept();
    QCoreApplication::quit();
}
