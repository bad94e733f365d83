/*
 * Checks the running program against its row in vcVersions and handles a difference between the
 * two. sg_CheckEXEVersion reads the row, adds one if there is none, and opens the dialog when the
 * version texts differ. Closing the dialog compares the versions as numbers and updates the row if
 * this program is the newer one. The outcome travels in xReturn, "OK" or "START", because the
 * dialog is accepted in both cases. The versions and the row's key come from Session.Env, which
 * has to be filled first.
 */
#include "session/dialogs/TfrmCMN010.h"

#include "session/data/DataCMN.h"
#include "session/dialogs/SysFormKit.h"
#include "session/SysFuncGlobal.h"

#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

// Cuts the executable name at its first dot, so "ABC.exe" gives "ABC" and "AB.C.exe" gives "AB"; a
// name without a dot is used whole. Reading, inserting and updating the version row all use this
// name as the key, so they must keep sharing this function.
QString programName()
{
    const QString& exe = Session.Env.ExeName;
    int dot = exe.indexOf(QLatin1Char('.'));
    return dot < 0 ? exe : exe.left(dot);
}

// Digits of a version text as one number; -1 when it holds anything else, so
// that an unreadable version never counts as newer.
long long versionNumber(QString v)
{
    // Dropping the dots turns "2.1.5" into 215. A letter anywhere, or an empty text, makes the
    // conversion fail and gives -1.
    v.remove(QLatin1Char('.'));
    bool ok = false;
    long long n = v.toLongLong(&ok);
    return ok && !v.isEmpty() ? n : -1;
}

} // namespace

TfrmCMN010::TfrmCMN010(QWidget* parent) : TModalForm(parent)
{
    setWindowTitle(QStringLiteral("VELTRIX : Program Version Mismatch"));
    auto* lay = new QVBoxLayout(this);
    auto* head = new QLabel(QStringLiteral("Program Upgrade Required"), this);
    QFont f = head->font();
    f.setPointSize(f.pointSize() + 4);
    f.setBold(true);
    head->setFont(f);
    lay->addWidget(head);
    lay->addWidget(new QLabel(QStringLiteral("A New Version is Available"), this));
    auto* box = new QLabel(QStringLiteral("The Application will TERMINATE and \nattempt to SYNC Automatically.\n\n"
                                          "Should the Automatic SYNC cannot execute, \nPlease run your SYNC manually."),
                           this);
    box->setFrameShape(QFrame::Box);
    lay->addWidget(box);
    // Adds one caption and value line. The value label is handed back through the reference, so
    // that showEvent can fill it later.
    auto row = [&](const QString& caption, QLabel*& value) {
        auto* h = new QHBoxLayout;
        auto* c = new QLabel(caption, this);
        c->setMinimumWidth(150);
        h->addWidget(c);
        value = new QLabel(this);
        h->addWidget(value, 1);
        lay->addLayout(h);
    };
    row(QStringLiteral("Program Name"), lblPgmName);
    row(QStringLiteral("This Program Version"), lblEXEVersion);
    row(QStringLiteral("System Version"), lblSystemVersion);
    btnClose = new QPushButton(QStringLiteral("Press [ENTER] to Close"), this);
    btnClose->setDefault(true);
    lay->addWidget(btnClose);
    auto* sb = sg_NewStatusBar(this, QStringLiteral("CMN010"), QStringLiteral("Program Version Mismatch "));
    sb->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    lay->addWidget(sb);
    connect(btnClose, &QPushButton::clicked, this, &TfrmCMN010::closeClicked);
}

QVariantMap TfrmCMN010::fields() const
{
    return {{QStringLiteral("xEXEVersion"), xEXEVersion},
            {QStringLiteral("xSystemVersion"), xSystemVersion},
            {QStringLiteral("xReturn"), xReturn}};
}

// The version strings are set after construction, so the labels are filled here. xReturn starts at
// "START", which callers read as not registered.
void TfrmCMN010::showEvent(QShowEvent* e)
{
    TModalForm::showEvent(e);
    xReturn = QStringLiteral("START");
    // The name the version row is kept under, the one the update writes.
    lblPgmName->setText(programName());
    lblEXEVersion->setText(xEXEVersion);
    lblSystemVersion->setText(xSystemVersion);
    btnClose->setFocus();
}

// The dialog is accepted whether or not the row was updated, so a caller has to look at xReturn
// and not at the dialog's result code. "OK" needs both a newer program and a successful update.
void TfrmCMN010::closeClicked()
{
    xReturn = QStringLiteral("START");
    if (CompareVersions())
        xReturn = QStringLiteral("OK");
    accept();
}

void TfrmCMN010::keyPressEvent(QKeyEvent* e)
{
    // Ctrl+F12 ends the dialog with "OK" without comparing versions or writing the row.
    if (e->key() == Qt::Key_F12 && (e->modifiers() & Qt::ControlModifier)) {
        xReturn = QStringLiteral("OK");
        accept();
        return;
    }
    // Escape is caught before the base class sees it, because QDialog would reject the dialog and
    // skip the comparison. Here it does the same as Enter and the button.
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        closeClicked();
        return;
    }
    TModalForm::keyPressEvent(e);
}

void TfrmCMN010::answer(const QString& reply)
{
    xReturn = QStringLiteral("START");
    // The scripted counterpart of Ctrl+F12. setResult records the code without hiding the window,
    // unlike accept().
    if (reply == QLatin1String("OVERRIDE")) {
        xReturn = QStringLiteral("OK");
        setResult(QDialog::Accepted);
        return;
    }
    closeClicked();
}

// With program "2.1.5" and system "2.1.4" the numbers are 215 and 214, so the row is updated.
// Equal numbers, an older program or an unreadable version on either side return false and leave
// the row alone. Texts can differ and still be equal here: "2.10" and "21.0" both give 210.
bool TfrmCMN010::CompareVersions()
{
    long long program = versionNumber(xEXEVersion);
    long long system = versionNumber(xSystemVersion);
    if (program < 0 || system < 0 || system >= program)
        return false;
    return UpdateVersion(programName(), xEXEVersion);
}

// Stamps the row of this suite and program with the new version, the PC name and the server's
// date. The result of running the statement is what finally decides between "OK" and "START".
bool TfrmCMN010::UpdateVersion(const QString& pgmName, const QString& version)
{
    sg_AddSQL(QStringLiteral("UPDATE vcVersions SET ") + QStringLiteral("[Version] = ") + QuotedStr(version) + QStringLiteral(",") +
                  QStringLiteral("[LastPCName] = ") + QuotedStr(Session.Env.PCName) + QStringLiteral(",") +
                  QStringLiteral("[Lastupd] = ") + QuotedStr(sg_GetServerDateStr(0)) + QStringLiteral(" WHERE [Suite] = ") +
                  QuotedStr(Session.Env.Suite) + QStringLiteral(" AND [PgmName] = ") + QuotedStr(pgmName),
              QStringLiteral("NEW"));
    return cData->cmn_ExecSQL();
}

bool sg_ShowVersionMismatch()
{
    TfrmCMN010 dlg;
    dlg.xEXEVersion = Session.Env.EXEVersion;
    dlg.xSystemVersion = Session.Env.SystemVersion;
    // The size has to be settled before the move, because the centring functions are given the
    // dialog to work out its position.
    dlg.adjustSize();
    dlg.move(sg_CentreLeft(&dlg, 0), sg_CentreTop(&dlg, 0));
    sg_ShowModal(dlg);
    return dlg.xReturn == QLatin1String("OK");
}

// Call this once Session.Env holds the suite, the executable name and the program's version. It
// also fills SystemVersion, and the program title if that is blank, from the row.
bool sg_CheckEXEVersion()
{
    const QString pgm = programName();
    // This query object belongs to cData and is shared, so each path below closes it before
    // leaving.
    TQuery& q = cData->vcLoadQuery1;
    q.Close();
    q.SQL = {QStringLiteral("SELECT [Version], [Description] ") + QStringLiteral(" FROM vcVersions WITH (NOLOCK)") +
             QStringLiteral(" WHERE [Suite] = ") + QuotedStr(Session.Env.Suite) + QStringLiteral(" AND [PgmName] = ") + QuotedStr(pgm)};
    // The error text is read before Close, while the query still holds the failure.
    if (!q.Open()) {
        sg_ShowErrorMessage(QStringLiteral("900004"), QStringLiteral("SQL Error on Table: vcVersions :-\r") + q.ErrorText(),
                            QStringLiteral("SysFuncGlobal"), QStringLiteral("sg_CheckEXEVersion"));
        q.Close();
        return false;
    }
    if (!q.IsEmpty()) {
        // A title that is already set wins over the row's description; one of blanks counts as not
        // set.
        if (Session.Env.ProgramTitle.trimmed().isEmpty())
            Session.Env.ProgramTitle = q.AsString(QStringLiteral("Description"));
        Session.Env.SystemVersion = q.AsString(QStringLiteral("Version"));
        q.Close();
        // The query is closed before the dialog opens, since the dialog runs its own statement.
        // The test compares text without regard to case: "2.1a" equals "2.1A", while "2.1" and
        // "2.1.0" differ and open the dialog.
        if (Session.Env.SystemVersion.toUpper() != Session.Env.EXEVersion.toUpper())
            sg_ShowVersionMismatch();
        return true;
    }
    q.Close();
    // No row yet: this program registers itself with its own version and title, so there is
    // nothing to differ from and no dialog is shown.
    sg_AddSQL(QStringLiteral("INSERT INTO vcVersions ( ") +
                  QStringLiteral("[Suite], [PgmName], [Description], [Version], [LastUpd], [LastPCName]   ") + QStringLiteral(" ) VALUES ( ") +
                  QuotedStr(Session.Env.Suite) + QStringLiteral(",") + QuotedStr(pgm) + QStringLiteral(",") +
                  QuotedStr(Session.Env.ProgramTitle) + QStringLiteral(",") + QuotedStr(Session.Env.EXEVersion) + QStringLiteral(",") +
                  QuotedStr(sg_GetServerDateStr(0)) + QStringLiteral(",") + QuotedStr(Session.Env.PCName) + QStringLiteral(")"),
              QStringLiteral("NEW"));
    cData->cmn_ExecSQL();
    return true;
}
