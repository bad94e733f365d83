#include "TfrmREP999.h"

#include "session/data/DataCMN.h"
#include "session/data/DataVTX.h"
#include "session/dialogs/SysFormKit.h"
#include "session/SysFuncGlobal.h"
#include "session/SysLoadCommon.h"
#include "session/SysSession.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kUnit = QStringLiteral("REP999");

// The text columns copied as they stand, in the order they are written.
const QStringList& copiedColumns()
{
    static const QStringList cols = [] {
        QStringList c{QStringLiteral("Suite"), QStringLiteral("ModCode"), QStringLiteral("RepName"), QStringLiteral("Template"),
                      QStringLiteral("Description")};
        for (const char* base : {"SQL", "GroupBy", "OrderBy", "DesignSQL", "DesignGroupBy", "DesignOrderBy"})
            for (int n = 1; n <= 5; ++n)
                c << QStringLiteral("%1%2").arg(QLatin1String(base)).arg(n, 2, 10, QChar('0'));
        return c;
    }();
    return cols;
}

const QStringList kTrailing{QStringLiteral("SysVersion"), QStringLiteral("DTODate"), QStringLiteral("DTOTime"),
                            QStringLiteral("DTOUser")};

} // namespace

TfrmREP999::TfrmREP999(QWidget* parent) : TModalForm(parent)
{
    setWindowTitle(QStringLiteral("Download Report Template from the Cloud"));
    lblTitle = new QLabel(QStringLiteral("Downloading Report Template from Veltrix Cloud"), this);
    QFont f = lblTitle->font();
    f.setBold(true);
    lblTitle->setFont(f);
    memMessage = new QPlainTextEdit(this);
    memMessage->setObjectName(QStringLiteral("memMessage"));
    memMessage->setReadOnly(true);
    memMessage->setPlainText(QStringLiteral("\n\nDownloading..."));
    StatusBar1 = sg_NewStatusBar(this, kUnit, QStringLiteral("Download Report Template from the Cloud"));
    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TfrmREP999::Timer1Timer);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(lblTitle);
    lay->addWidget(memMessage, 1);
    lay->addWidget(StatusBar1);
    resize(460, 220);
    xReturn = QStringLiteral("0");
}

QVariantMap TfrmREP999::fields() const
{
    return {{QStringLiteral("xRepName"), xRepName}, {QStringLiteral("xModCode"), xModCode}, {QStringLiteral("xReturn"), xReturn}};
}

void TfrmREP999::answer(const QString& reply)
{
    if (reply == QLatin1String("CANCEL"))
        return;
    // As shown: the settings and the connection, then the download.
    started_ = true;
    if (!slc_GetControlSettings(QStringLiteral("CLOUDSVR"))) {
        sg_ShowErrorMessage(QStringLiteral("999-01"), QStringLiteral("Cloud Server Settings NOT Defined"), kUnit, QStringLiteral("FormShow"));
        return;
    }
    FormShow();
    if (Timer1->isActive()) {
        Timer1->stop();
        Timer1Timer();
    }
}

void TfrmREP999::showEvent(QShowEvent* e)
{
    TModalForm::showEvent(e);
    if (!started_) {
        started_ = true;
        QTimer::singleShot(0, this, [this] {
            if (!slc_GetControlSettings(QStringLiteral("CLOUDSVR"))) {
                sg_ShowErrorMessage(QStringLiteral("999-01"), QStringLiteral("Cloud Server Settings NOT Defined"), kUnit,
                                    QStringLiteral("FormShow"));
                reject();
                return;
            }
            FormShow();
            if (!Timer1->isActive())
                reject();
        });
    }
}

// Runs after the "CLOUDSVR" settings were read into the scratch slots.
void TfrmREP999::FormShow()
{
    const TScratchVars& s = Session.Scratch;
    const QString host = s.S[1], connector = s.S[2], user = s.S[3], pswd = s.S[4];
    bool connected = false;
    try {
        connected = gData && gData->ConnectDB_Remote(connector, host, QStringLiteral("VeltrixControl"), user, pswd);
    } catch (const SettingsError&) {
        connected = false;
    }
    if (!connected) {
        sg_ShowErrorMessage(QStringLiteral("999-02"), QStringLiteral("Error Connecting to Cloud"), kUnit, QStringLiteral("FormShow"));
        return;
    }
    Timer1->start();
}

void TfrmREP999::Timer1Timer()
{
    Timer1->stop();
    memMessage->setPlainText(QStringLiteral("\r\rDownloading Report Template : ") + xRepName + QStringLiteral("\r\rPlease Wait....."));
    sg_ProcessMessages();
    xReturn = Download_Cloud_Report() ? QStringLiteral("1") : QStringLiteral("0");
    if (isVisible())
        accept();
}

bool TfrmREP999::Download_Cloud_Report()
{
    TQuery& q = gData->remQuery1;
    q.Close();
    q.SQL = {QStringLiteral("SELECT * FROM vcSysReports WITH (NOLOCK) "),
             QStringLiteral(" WHERE Suite = ") + QuotedStr(Session.Env.Suite) + QStringLiteral(" AND RepName = ") + QuotedStr(xRepName)};
    if (!q.Open()) {
        q.Close();
        sg_MessageBox(QStringLiteral("SQL Error on Target Table: vcSysReports "), true);
        return false;
    }
    if (q.IsEmpty()) {
        q.Close();
        sg_ShowErrorMessage(QStringLiteral("999-02"), QStringLiteral("Report Template: ") + xRepName + QStringLiteral(" NOT ON Cloud"), kUnit,
                            QStringLiteral("Download_Cloud_Report"));
        return false;
    }
    const QString suite = q.AsString(QStringLiteral("Suite"));
    const QString module = q.AsString(QStringLiteral("ModCode"));
    const QString name = q.AsString(QStringLiteral("RepName"));
    db::Blob blob;
    const db::Value& tpl = q.Field(QStringLiteral("ReportTemplate"));
    if (tpl.type() == db::ValueType::Blob)
        blob = tpl.blob();
    else {
        const std::string text = tpl.toString();
        blob.assign(text.begin(), text.end());
    }

    // The row and its template are written by one statement, so a failure
    // leaves neither half behind. Which statement follows the existence test
    // on suite and name; the update keys on suite, module and name, so a
    // definition kept under another module is left as it is.
    TQuery& c = cData->vcQuery1;
    c.Close();
    c.SQL = {QStringLiteral("SELECT RECID FROM vcSysReports"),
             QStringLiteral(" WHERE Suite = ") + QuotedStr(suite) + QStringLiteral(" AND RepName = ") + QuotedStr(name)};
    if (!c.Open()) {
        const QString error = c.ErrorText();
        c.Close();
        q.Close();
        sg_ShowErrorMessage(QStringLiteral("900002"), QStringLiteral("SQL Error on Command : \r") + error, kUnit,
                            QStringLiteral("Download_Cloud_Report"));
        return false;
    }
    const bool exists = !c.IsEmpty();
    c.Close();

    QString sql;
    if (exists) {
        QStringList sets;
        for (const QString& col : copiedColumns())
            sets << QLatin1Char('[') + col + QStringLiteral("] = ") + QuotedStr(q.AsString(col));
        sets << QStringLiteral("[ReportTemplate] = :imgBlob");
        for (const QString& col : kTrailing)
            sets << QLatin1Char('[') + col + QStringLiteral("] = ") + QuotedStr(q.AsString(col));
        sql = QStringLiteral("UPDATE vcSysReports SET ") + sets.join(QLatin1Char(',')) + QStringLiteral(" WHERE Suite = ") +
              QuotedStr(suite) + QStringLiteral(" AND ModCode = ") + QuotedStr(module) + QStringLiteral(" AND RepName = ") +
              QuotedStr(name);
    } else {
        QStringList cols, vals;
        for (const QString& col : copiedColumns()) {
            cols << QLatin1Char('[') + col + QLatin1Char(']');
            vals << QuotedStr(q.AsString(col));
        }
        cols << QStringLiteral("[ReportTemplate]");
        vals << QStringLiteral(":imgBlob");
        for (const QString& col : kTrailing) {
            cols << QLatin1Char('[') + col + QLatin1Char(']');
            vals << QuotedStr(q.AsString(col));
        }
        sql = QStringLiteral("INSERT INTO vcSysReports ( ") + cols.join(QStringLiteral(", ")) + QStringLiteral(" ) VALUES ( ") +
              vals.join(QLatin1Char(',')) + QStringLiteral(")");
    }
    q.Close();
    cData->vcImages.SQL = {sql};
    if (!cData->VeltrixCommon.execWithBlob(sql.toStdString(), "imgBlob", blob)) {
        const QString error = QString::fromStdString(cData->VeltrixCommon.lastError().message);
        sg_ShowErrorMessage(QStringLiteral("900002"), QStringLiteral("SQL Error on Command : \r") + error, kUnit,
                            QStringLiteral("Download_Cloud_Report"));
        return false;
    }
    return true;
}

void TfrmREP999::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        Timer1->stop();
        reject();
        return;
    }
    TModalForm::keyPressEvent(e);
}
