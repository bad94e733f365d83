#include "session/SysFuncGlobal.h"

#include "platform/db/ConnectionString.h"

#include "session/data/IniFile.h"

#include "session/data/DataCMN.h"
#include "session/dialogs/SysFormKit.h"
#include "session/SysHostInfo.h"
#include "session/SysModal.h"
#include "session/dialogs/TfrmCMN001.h"
#include "session/dialogs/TfrmCMN002.h"
#include "session/dialogs/TfrmCMN003.h"
#include "session/dialogs/TfrmCMN004.h"
#include "session/dialogs/TfrmCMN008.h"
#include "platform/db/Value.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTime>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const QString kDateFormat = QStringLiteral("yyyy/MM/dd");

bool isBlankOrControl(QChar c)
{
    return c.unicode() <= 0x20;
}

bool isBlank(const QString& s)
{
    return dm_Trim(s).isEmpty();
}

// Nothing the user sees may carry a password: the values of "Password=",
// "Pwd=", "Pswd=" items (connection strings a driver echoes back), of the
// password columns in SQL text, and the connection passwords of the session
// where they stand as a word of their own (from four characters on). Other
// text is left as it is, even where it happens to equal a customer's
// password ("Password INVALID", a document number).
QString hidePasswords(QString text)
{
    static const QRegularExpression item(QStringLiteral("\\b(Password|Pwd|Pswd)(\\s*=\\s*)[^;\\r\\n]*"),
                                         QRegularExpression::CaseInsensitiveOption);
    text = dm_MaskPasswords(text);
    text.replace(item, QStringLiteral("\\1\\2****"));
    for (const QString& p : {Session.CommonDB.Pswd, Session.LocalDB.Pswd, Session.CompanyDB.DBPswd}) {
        const QString t = dm_Trim(p);
        if (t.size() < 4)
            continue;
        const QRegularExpression word(QStringLiteral("(?<![\\w])") + QRegularExpression::escape(t) + QStringLiteral("(?![\\w])"));
        text.replace(word, QStringLiteral("****"));
    }
    return text;
}

// A plain message box: icon, text, OK.
class TfrmMessageBox : public TModalForm {
public:
    TfrmMessageBox(const QString& text, bool error) : text_(text), error_(error)
    {
        setWindowTitle(error ? QStringLiteral("Error") : QStringLiteral("Information"));
        auto* icon = new QLabel;
        icon->setPixmap(style()
                            ->standardIcon(error ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxInformation)
                            .pixmap(32, 32));
        auto* label = new QLabel(sg_DisplayText(text));
        label->setWordWrap(true);
        auto* row = new QHBoxLayout;
        row->addWidget(icon, 0, Qt::AlignTop);
        row->addWidget(label, 1);
        btnOK = new QPushButton(QStringLiteral("OK"));
        btnOK->setDefault(true);
        connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        buttons->addWidget(btnOK);
        auto* main = new QVBoxLayout(this);
        main->addLayout(row, 1);
        main->addLayout(buttons);
    }

    QString formCode() const override { return QStringLiteral("MSGBOX"); }
    QVariantMap fields() const override
    {
        return {{QStringLiteral("Text"), text_},
                {QStringLiteral("Kind"), error_ ? QStringLiteral("Error") : QStringLiteral("Information")},
                {QStringLiteral("Title"), windowTitle()}};
    }
    void answer(const QString& reply) override
    {
        Q_UNUSED(reply);
        btnOK->click();
    }

private:
    QString text_;
    bool error_;
    QPushButton* btnOK;
};

QSize screenSize()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().size() : QSize();
}

// Round half to even on the exact decimal value of the stored double.
double roundHalfEven(double value, int decimals)
{
    if (!std::isfinite(value))
        return value;
    // Every double's exact expansion fits in 1100 fraction digits.
    std::vector<char> buf(1500);
    const bool negative = std::signbit(value);
    std::snprintf(buf.data(), buf.size(), "%.1100f", std::fabs(value));
    std::string s(buf.data());
    const std::size_t dot = s.find('.');
    std::string intPart = s.substr(0, dot);
    std::string frac = s.substr(dot + 1);
    std::string kept = frac.substr(0, static_cast<std::size_t>(decimals));
    const std::string rest = frac.substr(static_cast<std::size_t>(decimals));

    bool up = false;
    if (!rest.empty()) {
        if (rest[0] > '5')
            up = true;
        else if (rest[0] == '5') {
            const bool moreThanHalf = rest.find_first_not_of('0', 1) != std::string::npos;
            if (moreThanHalf)
                up = true;
            else {
                const char last = kept.empty() ? intPart.back() : kept.back();
                up = (last - '0') % 2 == 1;
            }
        }
    }
    std::string digits = intPart + kept;
    if (up) {
        int i = static_cast<int>(digits.size()) - 1;
        while (i >= 0 && digits[i] == '9')
            digits[i--] = '0';
        if (i < 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[i];
    }
    const std::size_t intLen = digits.size() - kept.size();
    std::string text = digits.substr(0, intLen);
    if (!kept.empty())
        text += '.' + digits.substr(intLen);
    const double r = std::strtod(text.c_str(), nullptr);
    return negative ? -r : r;
}

} // namespace

// --- session state -----------------------------------------------------------

void sg_InitGlobals()
{
    TSessionEnv& env = Session.Env;
    // The program's folder is the one it is started in, where it reads
    // vtxKWP.ini too: an installed program's own folder is not writable.
    env.AppDir = QDir::currentPath() + QLatin1Char('/');
    env.ExeName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();

    env.PCName = GetPCName();
    env.EXEVersion = GetEXEVersion();

    Session.CommonDB.Connector = QStringLiteral("SQLOLEDB.1");
    Session.LocalDB.Connector = QStringLiteral("SQLOLEDB.1");
    Session.CompanyDB.DBConnector = QStringLiteral("SQLOLEDB.1");

    env.SessionID = QStringLiteral("Default");
    Session.LastError.LogMessage.clear();
    env.LogsDir = env.AppDir + QStringLiteral("LOGS/");
    env.PDFDir = env.AppDir + QStringLiteral("PDF/");

    Session.EscBoldReverseOn = QByteArray("\x1D\x42\x01\x1B\x45\x01", 6);
    Session.EscBoldOn = QByteArray("\x1B\x45\x01", 3);
    Session.EscBoldReverseOff = QByteArray("\x1D\x42\x00\x1B\x45\x00", 6);

    Session.SQLBatch1.clear();
    Session.SQLBatch2.clear();
    Session.GridLayout.clear();
    Session.WindowList = {TWindowListRow{}};
    Session.SelectionCriteria = {qMakePair(QString(), QString())};
}

void sg_MakeWorkFolders()
{
    // A folder that cannot be created is not reported: its users fail later
    // on their own terms.
    for (const char* name : {"TEMP", "SQL", "LOGS", "PDF", "Upgrades", "Session"}) {
        const QString path = dm_Trim(Session.Env.AppDir + QLatin1String(name));
        if (!QFileInfo::exists(path))
            QDir().mkpath(path);
    }
}

void sg_ClearScratch(const QString& kind)
{
    TScratchVars& s = Session.Scratch;
    const bool all = kind.isEmpty();
    if (all || kind == QLatin1String("S"))
        for (QString& v : s.S)
            v.clear();
    if (all || kind == QLatin1String("I"))
        for (int& v : s.I)
            v = 0;
    if (all || kind == QLatin1String("D"))
        for (double& v : s.D)
            v = 0.0;
    if (all || kind == QLatin1String("B"))
        for (bool& v : s.B)
            v = false;
}

bool sg_WriteSessionValue(const QString& key, const QString& value)
{
    // The session's name is made of database values (company, branch, user
    // code): none of its characters may lead out of the Session folder.
    QString id = dm_Trim(Session.Env.SessionID);
    for (QChar& c : id)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            c = QLatin1Char('_');
    const QString file = Session.Env.AppDir + QStringLiteral("Session/vtxSSN-") + id + QStringLiteral(".ini");
    QDir().mkpath(QFileInfo(file).absolutePath());
    // Written whole or not at all: the file as it was stays.
    if (TIniFile(file).WriteString(QStringLiteral("vtx") + dm_Trim(Session.Env.ModCode), key, value))
        return true;
    sg_MessageBox(QStringLiteral("The session file could not be written: ") + QDir::toNativeSeparators(file));
    return false;
}

// --- connections -------------------------------------------------------------

QString sg_BuildConnectionString(const QString& connector, const QString& host, const QString& database,
                                 const QString& user, const QString& password)
{
    const QString conn = dm_Trim(connector), srv = dm_Trim(host), db = dm_Trim(database);
    const QString uid = dm_Trim(user), pwd = dm_Trim(password);

    const QString exe = dm_Trim(Session.Env.ExeName);
    const QString appName = exe.isEmpty() ? QStringLiteral("Veltrix") : exe.left(exe.indexOf(QLatin1Char('.')));

    if (conn.isEmpty())
        throw SettingsError{QStringLiteral("Database connector cannot be empty.")};
    if (srv.isEmpty())
        throw SettingsError{QStringLiteral("Database host cannot be empty.")};
    if (db.isEmpty())
        throw SettingsError{QStringLiteral("Database name cannot be empty.")};
    if (uid.isEmpty() != pwd.isEmpty())
        throw SettingsError{
            QStringLiteral("Both username and password must be provided or both empty for trusted connection.")};

    // Every value goes in quoted as ADO quotes it when it holds ";" or
    // quotes: a password can never add or replace an item.
    auto v = [](const QString& value) {
        return QString::fromStdString(db::ConnectionString::quote(value.toStdString()));
    };
    QStringList items;
    auto credentials = [&] {
        if (!uid.isEmpty() || !pwd.isEmpty())
            items << QStringLiteral("User ID=") + v(uid) << QStringLiteral("Password=") + v(pwd);
        else
            items << QStringLiteral("Integrated Security=SSPI");
    };
    const QString upper = conn.toUpper();
    if (upper == QLatin1String("MSOLEDBSQL")) {
        items << QStringLiteral("Provider=MSOLEDBSQL");
        credentials();
        items << QStringLiteral("Initial Catalog=") + v(db) << QStringLiteral("Server=") + v(srv)
              << QStringLiteral("Connect Timeout=15") << QStringLiteral("Encrypt=Optional")
              << QStringLiteral("MARS Connection=True") << QStringLiteral("OLE DB Services=-1");
    } else if (upper == QLatin1String("SQLODBC")) {
        items << QStringLiteral("Driver={ODBC Driver 18 for SQL Server}");
        if (!uid.isEmpty())
            items << QStringLiteral("Uid=") + v(uid) << QStringLiteral("Pwd=") + v(pwd) << QStringLiteral("Trusted_Connection=No");
        else
            items << QStringLiteral("Trusted_Connection=Yes");
        items << QStringLiteral("Initial Catalog=") + v(db) << QStringLiteral("Server=") + v(srv)
              << QStringLiteral("Connection Timeout=15") << QStringLiteral("Encrypt=Optional");
    } else if (upper == QLatin1String("SQLOLEDB") || upper == QLatin1String("OLEDB")) {
        items << QStringLiteral("Provider=SQLOLEDB");
        credentials();
        items << QStringLiteral("Initial Catalog=") + v(db) << QStringLiteral("Data Source=") + v(srv)
              << QStringLiteral("Connect Timeout=15") << QStringLiteral("Use Encryption for Data=False")
              << QStringLiteral("OLE DB Services=-1");
    } else {
        // "SQLNCLI" names its provider's version; any other connector is the
        // provider itself, as given.
        items << QStringLiteral("Provider=") + (upper == QLatin1String("SQLNCLI") ? QStringLiteral("SQLNCLI11") : v(conn));
        credentials();
        items << QStringLiteral("Initial Catalog=") + v(db) << QStringLiteral("Data Source=") + v(srv)
              << QStringLiteral("Connect Timeout=15") << QStringLiteral("Encrypt=Optional")
              << QStringLiteral("MARS Connection=True") << QStringLiteral("OLE DB Services=-1");
    }
    items << QStringLiteral("Application Name=") + v(appName);
    return items.join(QLatin1Char(';')) + QLatin1Char(';');
}

// --- SQL batch ---------------------------------------------------------------

bool sg_AddSQL(const QString& statement, const QString& mode)
{
    if (mode.toUpper() == QLatin1String("NEW"))
        Session.SQLBatch1.clear();
    Session.SQLBatch1 << statement + QStringLiteral(" ;");
    return true;
}

void sg_ClearSQL()
{
    Session.SQLBatch1.clear();
}

QString QuotedStr(const QString& value)
{
    // Built in one piece: statements are made of many of these.
    QString out;
    out.reserve(value.size() + 2);
    out += QLatin1Char('\'');
    if (value.contains(QLatin1Char('\''))) {
        QString s = value;
        out += s.replace(QLatin1Char('\''), QLatin1String("''"));
    } else {
        out += value;
    }
    out += QLatin1Char('\'');
    return out;
}

QString QuotedNum(double value)
{
    // A number's text is plain ASCII without quotes: nothing to double.
    const std::string n = db::formatNumber(value);
    QString out;
    out.reserve(static_cast<qsizetype>(n.size()) + 2);
    out += QLatin1Char('\'');
    out += QLatin1String(n.data(), static_cast<qsizetype>(n.size()));
    out += QLatin1Char('\'');
    return out;
}

// --- error reporter and dialogs ----------------------------------------------

namespace {
int g_errorReports = 0;
} // namespace

int sg_ErrorReportCount()
{
    return g_errorReports;
}

void sg_ShowErrorMessage(const QString& errorNo, const QString& message, const QString& program, const QString& routine)
{
    ++g_errorReports;
    sg_ClearScratch(QString());

    TfrmCMN001 form;
    form.xErrorNo = errorNo;
    form.xMessage = QLatin1Char('\r') + hidePasswords(message);
    form.xComment = QLatin1Char('\r') + hidePasswords(Session.LastError.Comment);
    form.xRoutine = routine;
    form.xPrgName = program;
    form.xVersion = Session.Env.EXEVersion;
    if (!isBlank(Session.LastError.LogMessage)) {
        form.xLogMsg = hidePasswords(Session.LastError.LogMessage);
        Session.LastError.LogMessage.clear();
    }
    if (isBlank(Session.LastError.Comment))
        form.hideSuggestions();

    sg_ShowModal(form);

    Session.LastError.Message.clear();
    Session.LastError.Comment.clear();
    sg_ProcessMessages();
}

void sg_ShowInfoMessage(const QString& message, int autoCloseMs)
{
    {
        TfrmCMN002 form;
        form.xMessage = hidePasswords(message);
        form.xTimer = autoCloseMs;
        sg_ShowModal(form);
    }
    sg_ProcessMessages();
}

void sg_ShowMessage(const QString& message, int autoCloseMs)
{
    {
        TfrmCMN003 form;
        form.xMessage = hidePasswords(message);
        form.xTimer = autoCloseMs;
        sg_ShowModal(form);
    }
    sg_ProcessMessages();
}

bool sg_AskYesNo(const QString& title, const QString& message)
{
    TfrmCMN004 form;
    form.xTitle = title;
    form.xMessage = QLatin1Char('\r') + message;
    sg_ShowModal(form);
    return form.xResult;
}

void sg_ShowSecurityMessage(const QString& errorNo, const QString& program, const QString& routine, int offset)
{
    TfrmCMN008 form;
    form.xErrorNo = errorNo;
    form.xPrgName = program;
    form.xRoutine = routine;
    const int top = sg_CentreTop(&form, 0);
    const int left = sg_CentreLeft(&form, offset);
    form.move(left, top);
    sg_ShowModal(form);
}

void sg_MessageBox(const QString& text, bool error)
{
    TfrmMessageBox box(hidePasswords(text), error);
    sg_ShowModal(box);
}

void sg_SetCursor(const QString& kind)
{
    const QString k = kind.toUpper();
    Qt::CursorShape shape;
    if (k == QLatin1String("RESET")) {
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        sg_ProcessMessages();
        return;
    }
    if (k == QLatin1String("BUSY"))
        shape = Qt::WaitCursor;
    else if (k == QLatin1String("HAND"))
        shape = Qt::PointingHandCursor;
    else if (k == QLatin1String("SQL"))
        shape = Qt::BusyCursor; // the arrow with an hourglass of a database wait
    else {
        sg_ProcessMessages();
        return;
    }
    // One screen cursor, as on the original platform: replace, never stack.
    if (QGuiApplication::overrideCursor())
        QGuiApplication::changeOverrideCursor(QCursor(shape));
    else
        QGuiApplication::setOverrideCursor(QCursor(shape));
    sg_ProcessMessages();
}

void sg_SetStatusMessage(const QString& kind, const QString& text, QStatusBar* statusBar, int panelNo)
{
    // Six message panels at most; any other number has nowhere to go. The
    // message is kept by the panel of this window's own status bar.
    TStatusPanel* panel = sg_StatusMessagePanel(statusBar, panelNo);
    if (panel) {
        panel->setOwnerDrawn(false);
        panel->setMessage(kind, text);
        panel->setOwnerDrawn(true);
        panel->repaint();
    }
    sg_ProcessMessages();
}

void sg_ResetStatusPanel(QStatusBar* statusBar, int panelNo)
{
    const int index = panelNo + (sg_StatusPanel1IsButton(statusBar) ? 1 : 0);
    if (TStatusPanel* panel = sg_StatusTextPanel(statusBar, index))
        panel->setOwnerDrawn(false);
}

int sg_CentreTop(QWidget* form, int offset)
{
    if (!form)
        return 0;
    return (screenSize().height() - form->height()) / 2 + (offset > 0 ? offset * 10 : 0);
}

int sg_CentreLeft(QWidget* form, int offset)
{
    if (!form)
        return 0;
    return (screenSize().width() - form->width()) / 2 + (offset > 0 ? offset * 10 : 0);
}

void sg_PositionForm(QWidget* form, int lineOffset, int colOffset, bool stretch)
{
    if (!form)
        return;
    const QSize screen = screenSize();
    int lines = lineOffset;
    if (lineOffset > 0) {
        const QString cat = Session.Branch.BranchCategory;
        if (cat == QLatin1String("H") || cat == QLatin1String("R"))
            ++lines;
        lines *= 10;
    }
    const int top = (screen.height() - form->height()) / 2 + lines + 30;
    const int left = (screen.width() - form->width()) / 2 + (colOffset > 0 ? colOffset * 10 : colOffset);
    const int height = stretch ? screen.height() - top - 30 : form->height();
    form->move(left, top);
    form->resize(form->width(), height);
}

// --- text, date and small helpers ---------------------------------------------

QString sfg_GetServerDate()
{
    if (!cData) {
        sg_ShowErrorMessage(QStringLiteral("SFG-007"),
                            QStringLiteral("Error reading GetServerDate\r\rThe Common data module is not created."),
                            QStringLiteral("SysFuncGlobal"), QStringLiteral("sfg_GetServerDate"));
        return QStringLiteral("Not Found");
    }
    TQuery& q = cData->vcLoadQuery1;
    q.Close();
    q.SQL = {QStringLiteral("SELECT current_timestamp as SDate")};
    QString result = QStringLiteral("Not Found");
    if (!q.Open()) {
        const QString error = q.ErrorText();
        q.Close();
        sg_ShowErrorMessage(QStringLiteral("SFG-007"), QStringLiteral("Error reading GetServerDate\r\r") + error,
                            QStringLiteral("SysFuncGlobal"), QStringLiteral("sfg_GetServerDate"));
        return result;
    }
    if (!q.IsEmpty()) {
        // The server hands a date and time ("yyyy-mm-dd hh:mm:ss.zzz"); the
        // program's date is its date part as "yyyy/mm/dd".
        const QString text = dm_Trim(q.AsString(QStringLiteral("SDate")));
        QString datePart = text.left(10);
        datePart.replace(QLatin1Char('-'), QLatin1Char('/'));
        const QDate d = QDate::fromString(datePart, kDateFormat);
        if (d.isValid())
            result = d.toString(kDateFormat);
    }
    q.Close();
    return result;
}

QString sg_GetServerDateStr(int days)
{
    QDate d = QDate::fromString(sfg_GetServerDate(), kDateFormat);
    // "Not Found" (already reported by the SFG-007 dialog): the workstation's date stands in.
    if (!d.isValid())
        d = QDate::currentDate();
    return d.addDays(days).toString(kDateFormat);
}

QString sg_GetTimeStr()
{
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
}

QString sg_DateToYMD(const QString& date)
{
    return date.mid(0, 4) + date.mid(5, 2) + date.right(2);
}

QString sg_GetTimeStamp()
{
    return sg_DateToYMD(sg_GetServerDateStr(0)) + QLatin1Char('-') + sg_GetTimeStr().remove(QLatin1Char(':'));
}

QString sg_DayName(int dayNo)
{
    static const char* const names[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    if (dayNo < 1 || dayNo > 7)
        return {};
    return QString::fromLatin1(names[dayNo - 1]);
}

QString sg_PadRight(const QString& text, QChar padChar, int width)
{
    const qsizetype n = width - text.size();
    return n > 0 ? text + QString(n, padChar) : text;
}

QString sg_PadLeft(const QString& text, QChar padChar, int width)
{
    const qsizetype n = width - text.size();
    return n > 0 ? QString(n, padChar) + text : text;
}

QString sg_CentreText(const QString& text, int width)
{
    const qsizetype spare = width - text.size();
    if (spare <= 0)
        return text;
    const QString pad(spare / 2, QLatin1Char(' '));
    return pad + dm_Trim(text) + pad;
}

double sg_RoundTo(int decimals, double value)
{
    // Beyond 400 places nothing changes but the cost.
    const int d = std::min(std::abs(decimals), 400);
    return roundHalfEven(value, d);
}

namespace {
// A quote or backslash in a text would end or break its JSON string.
QString jsonEscape(QString s)
{
    s.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    s.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return s;
}
} // namespace

QString sg_TextToJSON(const QString& text, const QString& mode, const QString& separator, QChar keyChar)
{
    // Every caller asks for the one mode "Y"; the conversion does not vary.
    Q_UNUSED(mode);
    const QStringList pieces =
        separator.isEmpty() ? QStringList{text} : text.split(separator, Qt::SkipEmptyParts);
    QString out = QStringLiteral("{");
    int messageNo = 0;
    for (const QString& piece : pieces) {
        if (piece.isEmpty())
            continue;
        const qsizetype pos = piece.indexOf(keyChar);
        if (pos > 0) {
            out += QLatin1Char('"') + jsonEscape(dm_Trim(piece.left(pos))) + QStringLiteral("\": \"") +
                   jsonEscape(dm_Trim(piece.mid(pos + 1))) + QStringLiteral("\",");
        } else if (!isBlank(piece)) {
            ++messageNo;
            out += QStringLiteral("\"Message") + QString::number(messageNo) + QStringLiteral("\": \"") + jsonEscape(piece) +
                   QStringLiteral("\",");
        }
    }
    if (out.endsWith(QLatin1Char(',')))
        out.chop(1);
    return out + QLatin1Char('}');
}

QString sg_CopyUntil(const QString& text, const QString& stopChar, const QString& flag)
{
    const qsizetype stop = stopChar.isEmpty() ? -1 : text.indexOf(stopChar);
    QString part = stop < 0 ? text : text.left(stop);
    if (flag == QLatin1String("N")) {
        QString kept;
        for (QChar c : part)
            if (!isBlankOrControl(c))
                kept += c;
        part = kept;
    }
    return dm_Trim(part);
}

QString sg_FirstWord(const QString& text)
{
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    return blank < 0 ? text : text.left(blank);
}
