#pragma once
// The slip engine: every receipt slip is a function from a document to the
// bytes of one raw print job, composed of the shared blocks below.
//   - TSlipDocument: the document read once into plain records (header,
//     lines, payments), columns found without regard to case;
//   - TSlipContext: the session values a slip prints (titles, company,
//     escape strings, parameters, re-print flag, footer message, clock);
//   - TSlipLookups: the look-ups a slip makes mid-print, reporting their
//     failures under the calling unit's own names;
//   - TSlipWriter: the job as the raw printer's writes, replayed by slp_Print.

#include "platform/db/Value.h"
#include "session/SysSession.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TQuery;

// --- document ------------------------------------------------------------------------

class TSlipRecord {
public:
    TSlipRecord() = default;
    // One row of a query result.
    TSlipRecord(const TQuery& query, int row);

    void Set(const QString& column, const db::Value& value) { values_.insert(column.toLower(), value); }
    bool Has(const QString& column) const { return values_.contains(column.toLower()); }
    QString S(const QString& column) const;
    double F(const QString& column) const;
    int I(const QString& column) const;

private:
    QHash<QString, db::Value> values_;
};

struct TSlipDocument {
    TSlipRecord Header;
    QList<TSlipRecord> Lines;
    QList<TSlipRecord> Payments;
};

// The document the print dispatcher read: gData's vQuery1 at its current
// row, every row of vQuery2 and vQuery3 (closed queries give none).
TSlipDocument slp_ReadDocument();

// --- context -------------------------------------------------------------------------

struct TSlipContext {
    QString CO, Branch, SHSTK, SHDEB, CORegNo, COVatNo, CCYSymbol, CurrencyCode, DefAccount;
    QString BRName, ShortName, COName, CCYName, DefTillNo;
    QStringList ExtraCurrencies; // company parameters 80 to 84
    QString COParam30;           // "Y": payouts carry a currency split
    QString BRAddress[4], BRTel, BRFax, BREmail;
    TSlipTitles Titles;
    QByteArray BoldReverseOn, BoldOn, BoldReverseOff;
    int RePrint = 0;    // 1: this copy is a re-print
    QString MsgText;    // footer message of the print form
    QString PrintedDate; // server date "yyyy/mm/dd"
    QString PrintedTime; // workstation time "hh:nn:ss"
    std::function<QString(const QString& level, int no)> Param;

    QString P(const QString& level, int no) const { return Param ? Param(level, no) : QString(); }
};

// The clock of the "Printed" lines; tests pin it.
struct TSlipClock {
    std::function<QString()> Date; // default sg_GetServerDateStr(0)
    std::function<QString()> Time; // default sg_GetTimeStr()
};
void slp_SetClock(TSlipClock clock);

// The session's values, with the slip titles refreshed (su_Get_Slip_Titles).
TSlipContext slp_SessionContext();

// --- look-ups ------------------------------------------------------------------------

// Unit and routine named by a failed look-up's error report.
struct TSlipSite {
    QString Unit;
    QString Routine;
};

struct TSlipKitRow {
    QString Description1;
    double KitQty = 0.0;
    double KitPriceIncl = 0.0;
    QString KitPrintPrice;
};

class TSlipLookups {
public:
    virtual ~TSlipLookups() = default;
    virtual QString TxDesc(const QString& txTp);
    virtual QString CashierName(const QString& branch, const QString& tillNo, const QString& cashupDate);
    virtual QString SalesrepName(const QString& branch, const QString& repCode);
    virtual int MemberPoints(int memberNo);
    virtual QString MemberLevel(int memberNo);
    virtual QString WHName(const QString& wh);
    virtual QString DebtorName(const QString& account);
    // STKMaster's KitPrint of the item; nullopt when there is no row or the read failed.
    virtual std::optional<QString> ItemKitPrint(const QString& stockCode, const QString& linkCode, const TSlipSite& site);
    // STKMaster's SerialTrack; empty when there is no row or the read failed.
    virtual QString SerialTrack(const QString& stockCode, const QString& linkCode, const TSlipSite& site);
    // Serial numbers sold on the document's line.
    virtual QStringList Serials(const QString& stockCode, const QString& linkCode, const QString& account,
                                const QString& docNo, const QString& txTp, const TSlipSite& site);
    // Kit components of a stock item, by description; upperNames writes the
    // table names in capitals as some units do.
    virtual QList<TSlipKitRow> Kits(const QString& stockCode, bool upperNames, const TSlipSite& site);
    // The stored slip logo ("RAWIMAGE"); a null image when there is none.
    virtual QImage Logo();
    // The next number of a document series; "0" when none could be had.
    virtual QString NextDocNo(const QString& co, const QString& branch, const QString& module, const QString& txTp);
};

// The database look-ups of the session.
TSlipLookups& slp_Lookups();

// --- writer --------------------------------------------------------------------------

// Text in the printer's code page, every control character (below 0x20,
// and 0x7F) a blank.
QByteArray T(const QString& text);

class TSlipWriter {
public:
    // A text line: the bytes and CR LF.
    void Line(const QByteArray& bytes);
    void Line(const QString& text) { Line(T(text)); }
    void Line(const char* text) { Line(T(QString::fromLatin1(text))); }
    void Blank() { Line(QByteArrayLiteral(" ")); }
    // Bytes without a line end.
    void Send(const QByteArray& bytes);
    void Send(const char* hex) { Send(QByteArray::fromHex(hex)); }
    // A picture as one raster image.
    void Picture(const QImage& image, int width, int height);

    const QList<QByteArray>& Writes() const { return writes_; }
    QByteArray Bytes() const;

private:
    QList<QByteArray> writes_;
};

// Prints the job on Session.User.DefaultPrinter as one raw job.
void slp_Print(const TSlipWriter& w);

// A slip's entry routine: records the call under its name, then prints the
// layout of the document the print dispatcher read, with the session's values.
using TSlipLayout = std::function<TSlipWriter(const TSlipDocument&, const TSlipContext&, TSlipLookups&)>;
void slp_PrintEntry(const QString& entry, const TSlipLayout& layout);

// --- text helpers --------------------------------------------------------------------

// printf "%<width>.<decimals>f" (leftAlign: "%-..."), halves rounded away
// from zero on the number's shortest decimal form; never an exponent.
QString slp_Fmt(double value, int width, int decimals, bool leftAlign = false);
// The shortest decimal form with at most `digits` significant digits; never an exponent.
QString slp_Num(double value, int digits);
// Leading and trailing blanks and control characters removed.
QString slp_Trim(const QString& text);
QString slp_TrimRight(const QString& text);
QString slp_Left(const QString& text, int n);

extern const QString kSlipEq;   // 39 "="
extern const QString kSlipDash; // 39 "-"
extern const QString kSlipDot;  // 39 "."

// --- shared blocks -------------------------------------------------------------------

// The document header fields a slip copies (SLIP1's set; the others use what they need).
struct TSlipHeader {
    QString CO, Branch, Account, Name, DocNo, TranDate, TranTime, TxTp, TxTpDesc, VATIndicator, TillNo, CashierName;
    QString VATNumber, Reference, BaseType, BaseRef, LicenseNo, LicenseExpDate, Salesrep, SalesrepName, DayName;
    QString Notes, DeliveryAddress[4];
    int LoyaltyPnts = 0;
    QString MemberFlag, MemberNo;
    int PointsBalance = 0;
    QString LoyaltyMessage;
};

// Copies the header, parses the member and looks up cashier, weekday,
// type description and sales-rep name.
TSlipHeader slp_ReadHeader(const TSlipDocument& doc, const TSlipContext& c, TSlipLookups& look);
// "VIP-MemberNo-<no>-CardNo-<card>": flag "Y" and the member number (also
// in scratch slots S1, S2); anything else: empty.
void slp_ParseMember(const QString& text, QString& flag, QString& memberNo);
// A member number as the points look-up takes it; nullopt when not a whole number.
std::optional<int> slp_MemberInt(const QString& memberNo);
// The loyalty message (company parameter 73 "Y"), with the points balance
// of a member; templates of VIP parameters 5 (member) and 6.
void slp_BuildLoyaltyMessage(TSlipHeader& h, const TSlipContext& c, TSlipLookups& look, const QString& memberMessage,
                             bool lookUpBalance = true);
// The template of a loyalty message: prefix "&&" suffix.
QString slp_ApplyTemplate(const QString& message, const QString& templ, int points);

bool slp_IsCashType(const QString& txTp);    // POSCSH, POSCSR
bool slp_IsAccountType(const QString& txTp); // POSASL, POSART
// Cash documents of a named customer and every account document.
bool slp_ShowsCustomer(const TSlipHeader& h, const TSlipContext& c);

// The stored logo (user parameter 123 "Y"): the image and " ", then " ".
void slp_Logo(TSlipWriter& w, const TSlipContext& c, TSlipLookups& look);
// ESC @, ESC ! 31, GS B 1, the title centred in 28 (when the type has
// one), ESC @ (and ESC 0 when escZero).
void slp_TillTitle(TSlipWriter& w, const TSlipHeader& h, const TSlipContext& c, bool escZero = true);
// The title text of a till document ("TAX INVOICE ..." or "*TAX CREDIT-NOTE* ..."),
// centred in 28; empty for other types.
QString slp_TitleText(const QString& txTp, int rePrint);
// "License No.   : " line text, empty without a licence.
QString slp_LicenseText(const TSlipHeader& h);
// The SLIP5-style customer block: account/name, address lines, customer VAT
// number, the licence line when given, "=".
void slp_CustomerBlock(TSlipWriter& w, const TSlipHeader& h, const QStringList& addressLines, bool withLicense,
                       const QString& extraLine = {});
// The card-slip stub after the cut (amount text as the unit formats it).
void slp_CardStub(TSlipWriter& w, const TSlipHeader& h, const QString& amount);
// The branch heading of vouchers: ESC @, ESC E 1, the branch name, ESC @,
// address, "Tel : ", "Fax : ", "E-mail: ", "Reg No.: ", "VAT No.: ", "=".
void slp_BranchBlock(TSlipWriter& w, const TSlipContext& c);
// Whole days from one "yyyy/mm/dd" date to another; 0 when either is blank
// or no date.
int slp_DaysBetween(const QString& from, const QString& to);
// printf "%<w>.0g" as the slips use it for rates: the shortest form.
QString slp_G(double value);

struct TCompanyBlockOpts {
    int NameWidth = 28;
    bool Contacts = true;     // address, "Tel  : ", "Fax  : ", "EMail: "
    QByteArray AfterTa;       // sent after the "t/a" line
    QString LicenseLine;      // written after "VAT No.: " when not empty
};
void slp_CompanyBlock(TSlipWriter& w, const TSlipContext& c, const TCompanyBlockOpts& o = {});

// Notes (unless withNotes is false) and delivery address, "=" when any was written.
void slp_Address(TSlipWriter& w, const TSlipHeader& h, bool withNotes = true);

// Combos: lines of PromotionType "G" grouped by combo number (Text1).
struct TSlipComboItem {
    QString ComboNo, StockCode, Description;
    double Quantity = 0.0;
};
struct TSlipCombo {
    QString ComboNo, Description;
    double SellExcl = 0.0, SellIncl = 0.0, Quantity = 0.0, TotalExcl = 0.0, TotalIncl = 0.0;
};
struct TSlipCombos {
    QList<TSlipCombo> Combos;
    QList<TSlipComboItem> Items;
    bool Found = false;
    int Count = 0;
};
TSlipCombos slp_ReadCombos(const QList<TSlipRecord>& lines);
void slp_PrintCombos(TSlipWriter& w, const TSlipCombos& combos);

// The SLIP1 kit breakdown of a kit line.
void slp_KitBreakdown(TSlipWriter& w, const QList<TSlipKitRow>& kits, double lineQuantity);

// Header totals, with the captured ("W") values taking the place of the
// document's when withStatusW.
struct TSlipTotals {
    double TotalExcl = 0, VAT = 0, TotalIncl = 0, LineDiscount = 0, Cash = 0, Tendered = 0;
    double RoundingUp = 0, RoundingDown = 0, Change = 0, Cheques = 0, CreditCards = 0, Vouchers = 0, Transfers = 0,
           Wallets = 0, Tender[4] = {0, 0, 0, 0};
    double Rounded = 0; // total after rounding
};
TSlipTotals slp_Totals(const TSlipRecord& header, bool withStatusW);

// Charity and cents-rounded lines (company parameter 2).
void slp_RoundingLines(TSlipWriter& w, const TSlipTotals& t, const TSlipContext& c, bool capitalLabels = false);
// The tenders above 0 in "%12.2f"; withWallets adds the wallets line.
void slp_TenderLines(TSlipWriter& w, const TSlipTotals& t, bool withWallets);

// "Orvane Rewards" block (company parameter 93 and a rewards card in UField4).
// "Today you have SAVED" between dashed lines.
void slp_SavingsBlock(TSlipWriter& w, const TSlipContext& c, double savings);
// The loyalty block under CO parameter 73: the invitation to join (the
// layouts spell the program's word differently) or the member's points.
void slp_LoyaltyBlock(TSlipWriter& w, const TSlipHeader& h, const TSlipContext& c, TSlipLookups& look,
                      const QString& programWord);
void slp_RewardsBlock(TSlipWriter& w, const TSlipRecord& header, const TSlipContext& c);

// "Date : " and the document's date and time in reverse, then the weekday.
void slp_DateLine(TSlipWriter& w, const TSlipHeader& h, const TSlipContext& c);
// "Rep  : <code>/<name>".
void slp_RepLine(TSlipWriter& w, const QString& rep, const QString& repName);
// The number line ("<type description><noLabel><number>"), then "Our
// Reference", the customer's VAT number (withVatNo) and the quote or order
// the document came from, each when there is one.
void slp_DocumentLines(TSlipWriter& w, const TSlipHeader& h, const QString& noLabel, bool withVatNo);
// The licence line, when the customer has a licence.
void slp_LicenseLine(TSlipWriter& w, const TSlipHeader& h);
// The document block of the till slips: the rep (unless TIL parameter 15
// prints it per line), the number and reference lines with the customer's
// VAT number, the licence, "=", then the notes (withNotes) and delivery
// address of a customer the slip names.
void slp_TillDocumentBlock(TSlipWriter& w, const TSlipHeader& h, const TSlipContext& c, const QString& noLabel, bool withNotes);
// "Serial Number:" and the serial numbers sold on the line, when there are any.
void slp_SerialLines(TSlipWriter& w, TSlipLookups& look, const TSlipHeader& h, const QString& stockCode,
                     const QString& linkCode, const TSlipSite& site);
// "Box Qty : *n*" in reverse, when the line has boxes.
void slp_BoxQtyLine(TSlipWriter& w, const TSlipContext& c, int boxes);
// A line's discount above 0: "Discount Perc" (type "P") or "Discount Value" (type "V").
void slp_DiscountLines(TSlipWriter& w, const QString& type, double value, double amount, double quantity);
// "**>> KIT PROMOTION ITEMS <<**" and the components for the line's
// quantity, when the kit has any.
void slp_KitPromotionItems(TSlipWriter& w, const QList<TSlipKitRow>& kits, double lineQuantity);

// "SubTotal", the line discounts (never, when above 0, or always) and "V.A.T.".
enum class TSlipDiscountRow { Never, WhenAny, Always };
void slp_SubTotalLines(TSlipWriter& w, const TSlipTotals& t, TSlipDiscountRow discount);
// "Total Items  : " with the count centred between stars, in reverse.
void slp_TotalItemsLine(TSlipWriter& w, const TSlipContext& c, double sumQty);
// "Printed : <date> : <time>" and a dashed line.
void slp_PrintedLines(TSlipWriter& w, const TSlipContext& c);
// The print form's footer message and a blank line, when there is one.
void slp_MessageLines(TSlipWriter& w, const TSlipContext& c);

// "60"/"61" + the first 10 characters of the document number, zero-filled.
QString slp_BarcodeDigits(const QString& prefix, const QString& docNo);
// ESC @, GS h 80, GS w 3, ESC a 1, EAN-13 unless a re-print, the digits
// as a line when withDigits, ESC a 0.
void slp_BarcodeBlock(TSlipWriter& w, const QString& digits, const TSlipContext& c, bool withDigits = true);
// ESC @, and the barcode without its digits when TIL parameter 68 is "Y".
void slp_OptionalBarcode(TSlipWriter& w, const QString& digits, const TSlipContext& c);
// ESC P 1, ESC m.
void slp_Cut(TSlipWriter& w);
// Blank lines to clear the cutter, the cut and one blank line.
void slp_FeedAndCut(TSlipWriter& w, int blankLines);
// The cash-drawer pulse: 18 bytes, then ESC p "1".
void slp_Drawer(TSlipWriter& w);
