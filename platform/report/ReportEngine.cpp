#include "ReportEngine.h"

#include "ReportImages.h"
#include "ReportScript.h"
#include "ScriptWire.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QSaveFile>
#include <QFile>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSet>

#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <map>
#include <optional>

namespace report {

// --- datasets and functions -------------------------------------------------

int Dataset::columnIndex(const QString& name) const
{
    if (index_.size() != columns.size()) {
        auto* self = const_cast<Dataset*>(this);
        self->reindex();
    }
    return index_.value(name.toLower(), -1);
}

void Dataset::reindex()
{
    index_.clear();
    for (int i = 0; i < columns.size(); ++i)
        if (!index_.contains(columns[i].toLower()))
            index_.insert(columns[i].toLower(), i);
}

FunctionRegistry& FunctionRegistry::instance()
{
    static FunctionRegistry r;
    return r;
}

void FunctionRegistry::add(ReportFunction f)
{
    for (auto& g : functions_)
        if (g.name.compare(f.name, Qt::CaseInsensitive) == 0) {
            g = std::move(f);
            return;
        }
    functions_.push_back(std::move(f));
}

const ReportFunction* FunctionRegistry::find(const QString& name) const
{
    for (const auto& f : functions_)
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

// --- masks -------------------------------------------------------------------

namespace {

bool isNumberMask(const QString& m)
{
    for (QChar c : m)
        if (c == '0' || c == '#')
            return true;
    return false;
}

// A mask read once: per section (positive; negative; zero) the text around
// the number and the number's form.
struct MaskSection {
    QString text;           // the whole section, shown as it is when it has no digits
    QString prefix, suffix; // around the digits
    bool digits = false;
    bool thousands = false;
    bool percent = false;
    int decimals = 0;
    int minInt = 0;
};

struct NumberMask {
    bool number = false; // a number mask: it has a 0 or # somewhere
    std::vector<MaskSection> sections;
};

const NumberMask& numberMask(const QString& mask)
{
    // Templates use a handful of masks; grids none.
    thread_local QHash<QString, NumberMask> masks;
    auto it = masks.constFind(mask);
    if (it != masks.constEnd())
        return *it;
    if (masks.size() > 256)
        masks.clear();
    NumberMask m;
    m.number = isNumberMask(mask);
    for (const QString& text : mask.split(';')) {
        MaskSection sec;
        sec.text = text;
        int first = -1, last = -1;
        for (int i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c == '0' || c == '#' || c == ',' || c == '.') {
                if (first < 0)
                    first = i;
                last = i;
            }
        }
        if (first >= 0) {
            sec.digits = true;
            sec.prefix = text.left(first);
            sec.suffix = text.mid(last + 1);
            const QString core = text.mid(first, last - first + 1);
            sec.thousands = core.contains(',');
            const int dot = core.indexOf('.');
            if (dot >= 0)
                for (int i = dot + 1; i < core.size(); ++i)
                    sec.decimals += core[i] == '0' || core[i] == '#';
            for (int i = 0; i < (dot < 0 ? core.size() : dot); ++i)
                sec.minInt += core[i] == '0';
            sec.percent = sec.suffix.contains('%');
        }
        m.sections.push_back(std::move(sec));
    }
    return *masks.insert(mask, std::move(m));
}

// The 15 significant digits of |value| > 0 and its decimal exponent:
// |value| ~ d.dddddddddddddd x 10^exponent, rounded half away from zero
// from the exact binary value.
void significant15(double value, char (&mantissa)[15], int& exponent)
{
    // 40 digits decide the 15th but for a value on a tie to within those
    // (exactly representable halves such as 322127817199010.5), which the
    // locale's own conversion rounds as before.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 39);
    const std::string_view e(buf, static_cast<std::size_t>(r.ptr - buf));
    std::size_t ePos = e.find('e');
    char digits[40];
    int n = 0;
    for (std::size_t i = 0; i < ePos && n < 40; ++i)
        if (e[i] != '.')
            digits[n++] = e[i];
    const bool tie = digits[15] == '5' && std::all_of(digits + 16, digits + n, [](char c) { return c == '0'; });
    QByteArray exact;
    std::string_view exp = e.substr(ePos + 1);
    if (tie) {
        exact = QString::number(value, 'e', 14).toLatin1();
        ePos = static_cast<std::size_t>(exact.indexOf('e'));
        n = 0;
        for (std::size_t i = 0; i < ePos; ++i)
            if (exact[static_cast<qsizetype>(i)] != '.')
                digits[n++] = exact[static_cast<qsizetype>(i)];
        exp = std::string_view(exact.constData() + ePos + 1, static_cast<std::size_t>(exact.size()) - ePos - 1);
    }
    // The exponent always has its sign: e+06, e-05.
    std::from_chars(exp.data() + 1, exp.data() + exp.size(), exponent);
    if (exp[0] == '-')
        exponent = -exponent;
    std::copy(digits, digits + 15, mantissa);
    if (!tie && digits[15] >= '5') {
        int i = 14;
        for (; i >= 0 && mantissa[i] == '9'; --i)
            mantissa[i] = '0';
        if (i >= 0) {
            ++mantissa[i];
        } else {
            mantissa[0] = '1';
            ++exponent;
        }
    }
}

// The digits of |value| rounded to `decimals` places, as roundedDigits;
// false for a value that is not finite.
bool roundedAscii(double value, int decimals, std::string& digits)
{
    digits.clear();
    if (!std::isfinite(value))
        return false;
    // d.dddddddddddddde+XX: 15 significant digits, as spreadsheets keep.
    char mantissa[15];
    int exponent = 0;
    if (value == 0) {
        std::fill(mantissa, mantissa + 15, '0');
    } else {
        significant15(std::fabs(value), mantissa, exponent);
    }
    const int m = 15;
    // |value| = 0.<mantissa> x 10^(exponent + 1); keep the digits up to the last place.
    const int keep = exponent + 1 + std::max(decimals, 0);
    if (keep < 0) {
        digits = "0";
        return true;
    }
    digits.assign(mantissa, static_cast<std::size_t>(std::min(keep, m)));
    digits.resize(static_cast<std::size_t>(keep), '0');
    if (keep < m && mantissa[keep] >= '5') {
        int i = static_cast<int>(digits.size()) - 1;
        for (; i >= 0 && digits[i] == '9'; --i)
            digits[i] = '0';
        if (i >= 0)
            ++digits[i];
        else
            digits.insert(digits.begin(), '1');
    }
    std::size_t lead = 0;
    while (lead + 1 < digits.size() && digits[lead] == '0')
        ++lead;
    digits.erase(0, lead);
    if (digits.empty())
        digits = "0";
    return true;
}

// What shows in place of a figure that cannot be shown as it is.
QString marks(qsizetype n)
{
    return QString(std::clamp<qsizetype>(n, 1, 32), QLatin1Char('#'));
}

// A figure without a mask: its digits written out, never in exponent form,
// as long as its 15 significant digits are the figure (1e15 prints
// 1000000000000000; 12345678901234567, which they would change, does not);
// tiny fractions are rounded at the 15th decimal. A figure past that, and a
// value that is no number (NaN, the infinities), shows "#" marks.
QString plainFigure(double d)
{
    if (!std::isfinite(d))
        return marks(3);
    if (d == std::floor(d) && std::fabs(d) < 1e15)
        return QString::number(static_cast<long long>(d));
    if (std::fabs(d) >= 1e15) {
        const QString e = QString::number(d, 'e', kExactDigits - 1); // -d.dddddddddddddde+XX
        if (e.toDouble() != d)
            return marks(16);
        const qsizetype ePos = e.indexOf(QLatin1Char('e'));
        QString digits = e.left(ePos);
        digits.remove(QLatin1Char('.'));
        digits.remove(QLatin1Char('-'));
        const int exponent = e.mid(ePos + 1).toInt();
        digits = digits.left(exponent + 1);
        digits += QString(exponent + 1 - digits.size(), QLatin1Char('0'));
        return d < 0 ? QLatin1Char('-') + digits : digits;
    }
    const QString g = QString::number(d, 'g', kExactDigits);
    if (!g.contains(QLatin1Char('e')))
        return g;
    // Below 1e-4: the same digits written out.
    std::string digits;
    roundedAscii(d, kExactDigits, digits);
    if (digits.find_first_not_of('0') == std::string::npos)
        return QStringLiteral("0");
    digits.insert(0, static_cast<std::size_t>(kExactDigits) + 1 - std::min<std::size_t>(digits.size(), kExactDigits + 1), '0');
    QString out = QString::fromLatin1(digits.data(), static_cast<qsizetype>(digits.size()));
    out.insert(out.size() - kExactDigits, QLatin1Char('.'));
    while (out.endsWith(QLatin1Char('0')))
        out.chop(1);
    if (d < 0)
        out.prepend(QLatin1Char('-'));
    return out;
}

QString formatNumberMask(double v, const QString& mask)
{
    const NumberMask& m = numberMask(mask);
    bool negSection = false;
    const MaskSection* sec = &m.sections[0];
    if (v < 0 && m.sections.size() > 1) {
        sec = &m.sections[1];
        negSection = true;
    } else if (v == 0 && m.sections.size() > 2) {
        sec = &m.sections[2];
    }
    if (!sec->digits)
        return sec->text;
    const int decimals = sec->decimals;
    if (sec->percent)
        v *= 100.0;
    thread_local std::string digits;
    if (!roundedAscii(v, decimals, digits))
        return marks(sec->prefix.size() + sec->suffix.size() + std::max(1, decimals + 2)); // nan, inf
    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    // Digits past the exact ones would change the figure: marks instead.
    const bool inexact = digits.size() > static_cast<std::size_t>(kExactDigits);
    if (digits.size() <= static_cast<std::size_t>(decimals))
        digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
    std::string intPart = digits.substr(0, digits.size() - static_cast<std::size_t>(decimals));
    const std::string_view frac = std::string_view(digits).substr(intPart.size());
    while (intPart.size() > 1 && intPart[0] == '0' && static_cast<int>(intPart.size()) > sec->minInt)
        intPart.erase(0, 1);
    if (static_cast<int>(intPart.size()) < sec->minInt)
        intPart.insert(0, static_cast<std::size_t>(sec->minInt) - intPart.size(), '0');
    if (sec->minInt == 0 && intPart == "0" && decimals > 0)
        intPart.clear();
    if (sec->thousands)
        for (int i = static_cast<int>(intPart.size()) - 3; i > 0; i -= 3)
            intPart.insert(static_cast<std::size_t>(i), 1, ',');
    if (decimals > 0) {
        intPart += '.';
        intPart += frac;
    }
    const bool negative = v < 0 && !zero;
    QString out;
    out.reserve(sec->prefix.size() + static_cast<qsizetype>(intPart.size()) + sec->suffix.size() + 1);
    if (negative && !negSection)
        out += QLatin1Char('-');
    out += sec->prefix;
    out += QLatin1String(intPart.data(), static_cast<qsizetype>(intPart.size()));
    out += sec->suffix;
    if (inexact)
        out.fill(QLatin1Char('#'));
    return out;
}

std::optional<QDate> readDate(const QVariant& v)
{
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate();
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().date();
    const QString s = v.toString().trimmed();
    if (s.size() < 10)
        return std::nullopt;
    QString d = s.left(10);
    d.replace('-', '/');
    QDate date = QDate::fromString(d, QStringLiteral("yyyy/MM/dd"));
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QString plainText(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return plainFigure(v.toDouble());
    case QMetaType::QByteArray:
        return {};
    default:
        return v.toString();
    }
}

} // namespace

QString roundedDigits(double value, int decimals)
{
    std::string digits;
    if (!roundedAscii(value, decimals, digits))
        return {};
    return QString::fromLatin1(digits.data(), static_cast<qsizetype>(digits.size()));
}

QString formatValue(const QVariant& value, const QString& mask)
{
    if (mask.isEmpty() || !value.isValid())
        return plainText(value);
    if (numberMask(mask).number) {
        bool ok = false;
        double d = value.toDouble(&ok);
        if (!ok) {
            d = value.toString().trimmed().toDouble(&ok);
            if (!ok)
                return plainText(value);
        }
        return formatNumberMask(d, mask);
    }
    if (auto d = readDate(value))
        return d->toString(mask);
    return plainText(value);
}

// --- template ------------------------------------------------------------------

namespace {

constexpr double kPtPerMm = 72.0 / 25.4;
// A page's sides, in millimetres.
constexpr double kMinPageMm = 10;
constexpr double kMaxPageMm = 1200;
// Distinct fonts of a template (each is measured, and painted, by a font
// engine of its own).
constexpr std::size_t kMaxFonts = 1000;
// A font's size, in points.
constexpr double kMinFontPt = 1;
constexpr double kMaxFontPt = 500;
// Items of a template: a template of these many takes some 130 MB to read.
constexpr int kMaxItems = 100000;

enum class BandType { Title, PageHeader, ColumnHeader, GroupHeader, Detail, GroupFooter, Summary, PageFooter };

struct Item {
    enum Kind { Text, Field, Expr, Line, Box, Image } kind = Text;
    QRectF rect; // points, relative to the band
    QString text;
    QString dataset; // for fields; empty = the band's dataset
    QString field;
    int expr = -1;    // compiled expression index
    int visible = -1; // expression index
    QString mask;
    int font = 0;
    int flags = Qt::AlignLeft | Qt::AlignVCenter;
    bool canGrow = false;
    QColor color = Qt::black;
    QColor fill;
    qreal pen = 0;
    QString file;        // image file
    QString label;       // names the item in messages
    int fileExpr = -1;   // image file from an expression
    bool keepAspect = true;
    QString aggregate;   // sum, count, avg, min, max
    QString reset;       // "report", "page" or a group name
    int aggSlot = -1;
    bool late = false;   // shows the page count: evaluated in the second pass
    // What of a text the item can show at most (shownPart).
    int lineChars = wire::kMaxAnswerChars;
    int maxLines = wire::kMaxAnswerChars;
    int maxChars = wire::kMaxAnswerChars;
    bool cutLines = false; // it shows from its first line
    // The field's column, looked up once per dataset.
    mutable const Dataset* colOf = nullptr;
    mutable int col = -1;
};

struct Band {
    BandType type = BandType::Detail;
    qreal height = 0;
    QString dataset; // detail bands: whose rows
    QString masterKey, detailKey;
    int printWhen = -1;
    std::vector<Item> items;
};

struct Group {
    QString name;
    QString field;
    int expr = -1;
    bool newPage = false;
    std::optional<Band> header, footer;
};

struct Template {
    QSizeF page;
    QMarginsF margins;
    QString main = QStringLiteral("SQL01");
    std::vector<QFont> fonts;
    QHash<QFont, int> fontIndex; // fonts by value: a template may hold many
    std::vector<QString> expressions;
    std::vector<int> answerLimits; // by expression: the longest answer any use shows
    std::vector<Band> bands;
    std::vector<Group> groups;
    int aggregates = 0;
    int items = 0;
    bool showsPageCount = false;
};

// The part of a text an item can show (its bounds from setShowBounds): at
// most maxLines lines when it shows from the top, no line of an item that
// does not wrap longer than lineChars, no more than maxChars in all. The
// rest could only be past the item's edges: it is neither kept nor measured.
// Combining marks after one character: more than Unicode's stream-safe
// text ever has there. Shaping a character with tens of thousands of them
// takes seconds; past this many they are dropped.
constexpr int kMaxMarksInARow = 30;

bool isMark(QChar c)
{
    const ushort u = c.unicode();
    if (u < 0x300)
        return false;
    const QChar::Category k = c.category();
    return k == QChar::Mark_NonSpacing || k == QChar::Mark_SpacingCombining || k == QChar::Mark_Enclosing || u == 0x200D ||
           u == 0x200C || u == 0x034F;
}

bool tooManyMarks(const QString& text)
{
    int run = 0;
    for (QChar c : text) {
        run = isMark(c) ? run + 1 : 0;
        if (run > kMaxMarksInARow)
            return true;
    }
    return false;
}

QString shownPart(const QString& text, const Item& it)
{
    const bool marks = tooManyMarks(text);
    if (text.size() <= it.lineChars && !marks)
        return text;
    const bool wrap = it.flags & Qt::TextWordWrap;
    QString out;
    out.reserve(std::min<qsizetype>(text.size(), it.maxChars));
    int lines = 1, inLine = 0, inMarks = 0;
    for (qsizetype i = 0; i < text.size() && out.size() < it.maxChars; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\n') || c == QChar::LineSeparator) {
            if (it.cutLines && lines >= it.maxLines)
                break;
            ++lines;
            inLine = 0;
            out += c;
            continue;
        }
        if (!wrap && inLine >= it.lineChars)
            continue;
        if (marks) {
            inMarks = isMark(c) ? inMarks + 1 : 0;
            if (inMarks > kMaxMarksInARow)
                continue;
        }
        ++inLine;
        out += c;
    }
    if (out.size() == text.size())
        return text;
    if (!out.isEmpty() && out.back().isHighSurrogate())
        out.chop(1);
    return out;
}

QColor readColor(const QJsonValue& v, QColor def)
{
    if (!v.isString())
        return def;
    QColor c = QColor::fromString(v.toString());
    return c.isValid() ? c : def;
}

int readAlign(const QJsonObject& o)
{
    int flags = 0;
    const QString h = o.value("align").toString("left").toLower();
    flags |= h == "right" ? Qt::AlignRight : h == "center" || h == "centre" ? Qt::AlignHCenter : Qt::AlignLeft;
    const QString v = o.value("valign").toString("middle").toLower();
    flags |= v == "top" ? Qt::AlignTop : v == "bottom" ? Qt::AlignBottom : Qt::AlignVCenter;
    if (o.value("wrap").toBool(false))
        flags |= Qt::TextWordWrap;
    return flags;
}

} // namespace

struct Engine::Impl {
    Template t;
    bool loaded = false;
    // Reading a template is part of the run: its time counts against the
    // budget, and the cancel flag stops it.
    const std::atomic<bool>* cancel = nullptr;
    qint64 budgetMs = 30000;
    QElapsedTimer loadClock;
    qint64 loadSpentMs = 0; // handed to the run that follows
    unsigned loadChecks = 0;

    bool loadGoOn(QString* error)
    {
        if ((++loadChecks & 63) != 0)
            return true;
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            *error = QStringLiteral("The report was stopped by the user");
            return false;
        }
        if (loadClock.isValid() && loadClock.elapsed() > budgetMs) {
            *error = QStringLiteral("The report was stopped: it ran longer than %1 s in all").arg(budgetMs / 1000.0);
            return false;
        }
        return true;
    }
    std::map<QString, const Dataset*> datasets;
    Script script;

    // Run state.
    Document* doc = nullptr;
    std::map<QString, int> rowOf; // current row per dataset
    int pageNo = 0;
    int totalPages = 0;
    qreal y = 0;
    qreal bottom = 0;
    bool firstPage = true;
    std::vector<double> aggSum;
    std::vector<long long> aggCount;
    std::vector<double> aggMin, aggMax;
    std::vector<char> aggFailed; // a value it adds up failed: it shows the error marker
    std::vector<const Item*> aggItems;
    struct CachedImage {
        QImage image;
        QString error; // why it cannot be shown
        QSet<const Item*> told; // the items whose failure is in the errors
    };
    QHash<QByteArray, CachedImage> imageCache;
    // What the run holds (pages, images, page-count items), in bytes, about;
    // past memoryBound (with the answers run ahead) the run stops.
    qint64 held = 0;
    qint64 memoryBound = Engine::kMaxRunBytes;
    static constexpr qint64 kMapNodeBytes = 64;
    // A font measured or painted: its engine with its glyph caches, about.
    static constexpr qint64 kFontBytes = 64 << 10;

    // Whether the layout may go on (checked in its loops): the run is not
    // stopped, cancelled, past its time budget or its memory bound.
    bool halted()
    {
        if (held + script.heldBytes() > memoryBound)
            script.stopRun(QStringLiteral("The report was stopped: its pages took more than %1 MB, the most one report "
                                          "may hold")
                               .arg(memoryBound >> 20));
        return !script.goOn();
    }

    struct Late {
        int page;
        std::size_t op;
        const Item* item;
        std::map<QString, int> rows;
    };
    std::vector<Late> late;

    QString fontError; // a font of the template is past its bounds

    int addFont(const QJsonObject& o, int base)
    {
        QFont f = t.fonts.empty() ? QFont() : t.fonts[base];
        if (o.contains("family"))
            f.setFamily(o.value("family").toString());
        if (o.contains("size")) {
            const double size = o.value("size").toDouble(9);
            // Glyphs of thousands of points are megabytes each to paint.
            if (!(size >= kMinFontPt && size <= kMaxFontPt) && fontError.isEmpty())
                fontError = QStringLiteral("The report was stopped: its font size of %1 pt is outside %2 to %3 pt")
                                .arg(size)
                                .arg(kMinFontPt)
                                .arg(kMaxFontPt);
            f.setPointSizeF(std::clamp(size, kMinFontPt, kMaxFontPt));
        }
        if (o.contains("bold"))
            f.setBold(o.value("bold").toBool());
        if (o.contains("italic"))
            f.setItalic(o.value("italic").toBool());
        if (o.contains("underline"))
            f.setUnderline(o.value("underline").toBool());
        auto known = t.fontIndex.constFind(f);
        if (known != t.fontIndex.constEnd())
            return *known;
        t.fonts.push_back(f);
        const int n = static_cast<int>(t.fonts.size() - 1);
        t.fontIndex.insert(f, n);
        return n;
    }

    int addExpr(const QString& source)
    {
        t.expressions.push_back(source);
        t.answerLimits.push_back(wire::kMaxAnswerChars);
        return static_cast<int>(t.expressions.size() - 1);
    }

    // The most a text item shows: no line longer than a line of its
    // narrowest characters, no more lines than fit in its height (a growing
    // one: a page's printable height). Generous: a text within these bounds
    // is never cut; one past them is past the item's edges anyway.
    void setShowBounds(Item& it) const
    {
        const qreal em = std::max<qreal>(t.fonts[it.font].pointSizeF(), 1.0);
        const qreal high = it.canGrow ? std::max(printableHeight(), it.rect.height()) : it.rect.height();
        const auto bound = [](qreal v) { return static_cast<int>(std::clamp<qreal>(std::ceil(v), 1, wire::kMaxAnswerChars)); };
        it.lineChars = std::max(16, bound(it.rect.width() / (0.15 * em) + 2));
        it.maxLines = bound(high / (0.8 * em) + 2);
        it.cutLines = it.canGrow || (it.flags & Qt::AlignTop);
        // A wrapped line may hang spaces and hold a word past the edge.
        const qint64 perLine = static_cast<qint64>(it.lineChars) * ((it.flags & Qt::TextWordWrap) ? 4 : 1);
        it.maxChars = static_cast<int>(std::min<qint64>(wire::kMaxAnswerChars, perLine * it.maxLines));
    }

    qreal printableHeight() const { return t.page.height() - t.margins.top() - t.margins.bottom(); }

    bool readBand(const QJsonObject& o, Band& b, QString* error)
    {
        static const std::pair<const char*, BandType> types[] = {
            {"title", BandType::Title},           {"pageHeader", BandType::PageHeader},
            {"columnHeader", BandType::ColumnHeader}, {"groupHeader", BandType::GroupHeader},
            {"detail", BandType::Detail},         {"groupFooter", BandType::GroupFooter},
            {"summary", BandType::Summary},       {"pageFooter", BandType::PageFooter}};
        const QString type = o.value("type").toString();
        bool found = false;
        for (const auto& [n, bt] : types)
            if (type.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) {
                b.type = bt;
                found = true;
            }
        if (!found) {
            *error = QStringLiteral("Unknown band type: ") + type;
            return false;
        }
        b.height = o.value("height").toDouble(0) * kPtPerMm;
        b.dataset = o.value("dataset").toString(t.main).toUpper();
        if (o.value("link").isObject()) {
            b.masterKey = o.value("link").toObject().value("master").toString();
            b.detailKey = o.value("link").toObject().value("detail").toString();
        }
        if (o.contains("printWhen"))
            b.printWhen = addExpr(o.value("printWhen").toString());
        int itemNo = 0;
        for (const QJsonValue& iv : o.value("items").toArray()) {
            if (!loadGoOn(error))
                return false;
            if (++t.items > kMaxItems) {
                *error = QStringLiteral("The report was stopped: its template has more than %1 items").arg(kMaxItems);
                return false;
            }
            const QJsonObject io = iv.toObject();
            Item it;
            ++itemNo;
            it.label = io.contains("name") ? QStringLiteral("\"%1\"").arg(io.value("name").toString())
                                           : QStringLiteral("%1 of the %2 band").arg(itemNo).arg(type);
            const QString kind = io.value("type").toString().toLower();
            if (kind == "text")
                it.kind = Item::Text;
            else if (kind == "field")
                it.kind = Item::Field;
            else if (kind == "expr")
                it.kind = Item::Expr;
            else if (kind == "line")
                it.kind = Item::Line;
            else if (kind == "box")
                it.kind = Item::Box;
            else if (kind == "image")
                it.kind = Item::Image;
            else {
                *error = QStringLiteral("Unknown item type: ") + kind;
                return false;
            }
            if (it.kind == Item::Line) {
                const double x1 = io.value("x1").toDouble(), y1 = io.value("y1").toDouble();
                const double x2 = io.value("x2").toDouble(x1), y2 = io.value("y2").toDouble(y1);
                it.rect = QRectF(QPointF(x1, y1) * kPtPerMm, QPointF(x2, y2) * kPtPerMm);
                it.pen = io.value("width").toDouble(0.2) * kPtPerMm;
            } else {
                it.rect = QRectF(io.value("x").toDouble(), io.value("y").toDouble(), io.value("w").toDouble(),
                                 io.value("h").toDouble(b.height / kPtPerMm));
                it.rect = QRectF(it.rect.topLeft() * kPtPerMm, it.rect.size() * kPtPerMm);
                it.pen = io.value("border").toDouble(it.kind == Item::Box ? 0.2 : 0) * kPtPerMm;
            }
            it.text = io.value("text").toString();
            it.dataset = io.value("dataset").toString().toUpper();
            it.field = io.value("field").toString();
            it.mask = io.value("mask").toString();
            it.font = addFont(io.value("font").toObject(), 0);
            if (!fontError.isEmpty()) {
                *error = fontError;
                return false;
            }
            if (t.fonts.size() > kMaxFonts) {
                *error = QStringLiteral("The report was stopped: its template uses more than %1 fonts").arg(kMaxFonts);
                return false;
            }
            it.flags = readAlign(io);
            it.canGrow = io.value("canGrow").toBool(false);
            if (it.canGrow)
                it.flags |= Qt::TextWordWrap;
            it.color = readColor(io.value("color"), Qt::black);
            it.fill = readColor(io.value("fill"), QColor());
            it.file = io.value("file").toString();
            it.keepAspect = io.value("keepAspect").toBool(true);
            if (io.contains("expr")) {
                it.expr = addExpr(io.value("expr").toString());
                it.late = io.value("expr").toString().contains(QLatin1String("TotalPages"));
                t.showsPageCount = t.showsPageCount || it.late;
            }
            if (io.contains("fileExpr"))
                it.fileExpr = addExpr(io.value("fileExpr").toString());
            if (io.contains("visible"))
                it.visible = addExpr(io.value("visible").toString());
            it.aggregate = io.value("aggregate").toString().toLower();
            if (!it.aggregate.isEmpty()) {
                it.reset = io.value("reset").toString("report");
                it.aggSlot = t.aggregates++;
            }
            if (it.kind == Item::Field && it.field.isEmpty() && it.aggregate != "count") {
                *error = QStringLiteral("A field item names no field");
                return false;
            }
            if (it.kind == Item::Expr && it.expr < 0) {
                *error = QStringLiteral("An expression item has no expression");
                return false;
            }
            setShowBounds(it);
            it.text = shownPart(it.text, it);
            if (it.expr >= 0 && it.aggSlot < 0)
                t.answerLimits[static_cast<std::size_t>(it.expr)] = it.maxChars;
            b.items.push_back(std::move(it));
        }
        return true;
    }

    bool parse(const QByteArray& text, QString* error)
    {
        t = Template{};
        fontError.clear();
        if (text.size() > Engine::kMaxTemplateBytes) {
            *error = QStringLiteral("The report was stopped: its template is larger than %1 MB").arg(Engine::kMaxTemplateBytes >> 20);
            return false;
        }
        QJsonParseError pe;
        const QJsonDocument jd = QJsonDocument::fromJson(text, &pe);
        if (pe.error != QJsonParseError::NoError || !jd.isObject()) {
            *error = QStringLiteral("Unrecognised report template");
            return false;
        }
        const QJsonObject root = jd.object();
        if (root.value("format").toString() != QLatin1String("vtx-report")) {
            *error = QStringLiteral("Unrecognised report template");
            return false;
        }
        const QJsonObject page = root.value("page").toObject();
        QSizeF mm(210, 297);
        const QString size = page.value("size").toString("A4").toUpper();
        if (size == "A5")
            mm = {148, 210};
        else if (size == "LETTER")
            mm = {215.9, 279.4};
        else if (size == "CUSTOM" || page.contains("width"))
            mm = {page.value("width").toDouble(210), page.value("height").toDouble(297)};
        if (page.value("orientation").toString().toLower() == "landscape")
            mm.transpose();
        // What a page may be: from a label to a little more than A0. The
        // preview, the PDF and the printer each hold pages of this size.
        if (!(mm.width() >= kMinPageMm && mm.height() >= kMinPageMm && mm.width() <= kMaxPageMm && mm.height() <= kMaxPageMm)) {
            *error = QStringLiteral("The report was stopped: its page of %1 x %2 mm is outside %3 to %4 mm a side")
                         .arg(mm.width())
                         .arg(mm.height())
                         .arg(kMinPageMm)
                         .arg(kMaxPageMm);
            return false;
        }
        t.page = mm * kPtPerMm;
        const QJsonArray m = page.value("margins").toArray();
        const auto mg = [&](int i) { return std::clamp(m.size() > i ? m[i].toDouble() : 10.0, 0.0, kMaxPageMm) * kPtPerMm; };
        t.margins = QMarginsF(mg(0), mg(1), mg(2), mg(3)); // left, top, right, bottom
        if (printableHeight() <= 0 || t.page.width() - t.margins.left() - t.margins.right() <= 0) {
            *error = QStringLiteral("The report was stopped: its margins leave no room on the page");
            return false;
        }
        t.main = root.value("mainDataset").toString("SQL01").toUpper();
        QFont base;
        base.setFamily(QStringLiteral("DejaVu Sans"));
        base.setPointSizeF(9);
        t.fonts.push_back(base);
        const int defFont = addFont(root.value("font").toObject(), 0);
        if (defFont != 0) {
            t.fonts[0] = t.fonts[defFont];
            t.fonts.pop_back();
        }
        t.fontIndex.clear();
        t.fontIndex.insert(t.fonts[0], 0);
        if (!fontError.isEmpty()) {
            *error = fontError;
            return false;
        }
        for (const QJsonValue& bv : root.value("bands").toArray()) {
            if (!loadGoOn(error))
                return false;
            Band b;
            if (!readBand(bv.toObject(), b, error))
                return false;
            t.bands.push_back(std::move(b));
        }
        for (const QJsonValue& gv : root.value("groups").toArray()) {
            if (!loadGoOn(error))
                return false;
            const QJsonObject go = gv.toObject();
            Group g;
            g.name = go.value("name").toString();
            g.field = go.value("field").toString();
            if (go.contains("expr"))
                g.expr = addExpr(go.value("expr").toString());
            if (g.field.isEmpty() && g.expr < 0) {
                *error = QStringLiteral("A group has neither field nor expression");
                return false;
            }
            g.newPage = go.value("newPage").toBool(false);
            if (go.value("header").isObject()) {
                QJsonObject h = go.value("header").toObject();
                h.insert("type", "groupHeader");
                Band b;
                if (!readBand(h, b, error))
                    return false;
                g.header = std::move(b);
            }
            if (go.value("footer").isObject()) {
                QJsonObject f = go.value("footer").toObject();
                f.insert("type", "groupFooter");
                Band b;
                if (!readBand(f, b, error))
                    return false;
                g.footer = std::move(b);
            }
            t.groups.push_back(std::move(g));
        }
        return true;
    }

    // --- evaluation ---

    const Dataset* dataset(const QString& name) const
    {
        auto it = datasets.find(name);
        return it == datasets.end() ? nullptr : it->second;
    }

    QVariant fieldValue(const QString& ds, const QString& field) const
    {
        const Dataset* d = dataset(ds);
        if (!d)
            return {};
        auto r = rowOf.find(ds);
        const int row = r == rowOf.end() ? 0 : r->second;
        if (row < 0 || row >= d->rows.size())
            return {};
        const int c = d->columnIndex(field);
        return c < 0 ? QVariant() : d->rows[row].value(c);
    }

    // The field of an item in the current row of dataset ds.
    QVariant itemField(const Item& it, const QString& ds) const
    {
        const Dataset* d = dataset(ds);
        if (!d)
            return {};
        if (it.colOf != d) {
            it.colOf = d;
            it.col = d->columnIndex(it.field);
        }
        auto r = rowOf.find(ds);
        const int row = r == rowOf.end() ? 0 : r->second;
        if (it.col < 0 || row < 0 || row >= d->rows.size())
            return {};
        return d->rows[row].value(it.col);
    }

    void syncScript()
    {
        script.setPage(pageNo, totalPages);
        for (const auto& [name, ds] : datasets) {
            auto r = rowOf.find(name);
            script.setRow(name, ds, r == rowOf.end() ? 0 : r->second);
        }
    }

    QVariant eval(int expr, bool* ok)
    {
        syncScript();
        QString err;
        QVariant v = script.evaluate(expr, &err);
        *ok = err.isEmpty();
        if (!*ok && doc && doc->errors.size() < 50)
            doc->errors << err;
        return v;
    }

    bool truthy(int expr)
    {
        if (expr < 0)
            return true;
        bool ok = false;
        QVariant v = eval(expr, &ok);
        return ok && v.toBool();
    }

    // What an image may still take: its own bound, within what the run may hold.
    qint64 imageRoom() const
    {
        return std::clamp<qint64>(memoryBound - held - script.heldBytes(), 0, kMaxImagePixelBytes);
    }

    // One image by its key in the run's cache: loaded once; a failure is
    // kept so that it is not tried again, and reported once for each item
    // that shows it, naming the item.
    QImage cachedImage(const QByteArray& key, const Item& it, bool* failed, const std::function<QImage(QString*)>& load)
    {
        auto found = imageCache.find(key);
        if (found == imageCache.end()) {
            CachedImage c;
            c.image = load(&c.error);
            if (c.image.isNull() && c.error.isEmpty())
                c.error = QStringLiteral("the image cannot be read");
            if (!c.image.isNull())
                c.error.clear();
            held += c.image.sizeInBytes();
            found = imageCache.insert(key, c);
        }
        *failed = !found->error.isEmpty();
        if (*failed && !found->told.contains(&it) && doc && doc->errors.size() < 50) {
            found->told.insert(&it);
            doc->errors << QStringLiteral("Image item %1: %2").arg(it.label, found->error);
        }
        return found->image;
    }

    // An image item's picture for the current rows: from its blob column, a
    // file it names or a file name its expression gives. Null without
    // failing when there is none (an empty column or name); null with
    // *failed set when there is one that cannot be shown.
    QImage itemImage(const Item& it, const Band& b, bool* failed)
    {
        *failed = false;
        if (!it.field.isEmpty()) {
            const QByteArray data = itemField(it, it.dataset.isEmpty() ? b.dataset : it.dataset).toByteArray();
            if (data.isEmpty())
                return {};
            const QByteArray key = "blob:" + QByteArray::number(qHash(data)) + ':' + QByteArray::number(data.size());
            return cachedImage(key, it, failed, [&](QString* why) { return decodeImage(data, imageRoom(), why); });
        }
        QString name = it.file;
        if (it.fileExpr >= 0) {
            bool ok = false;
            name = eval(it.fileExpr, &ok).toString();
            if (!ok) {
                *failed = true; // the expression's own error is in the list
                return {};
            }
        }
        if (name.isEmpty())
            return {};
        return cachedImage("file:" + name.toUtf8(), it, failed,
                           [&](QString* why) { return loadTemplateImage(name, imageRoom(), why); });
    }

    // A number: of a numeric type, or read as one by a number mask.
    static bool isNumber(const QVariant& v, const QString& mask)
    {
        switch (v.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
            return true;
        default:
            break;
        }
        if (mask.isEmpty() || !numberMask(mask).number || v.metaType().id() == QMetaType::QByteArray)
            return false;
        bool ok = false;
        v.toString().trimmed().toDouble(&ok);
        return ok;
    }

    QHash<QFont, int> docFonts; // the document's fonts by value

    int fontIndex(const QFont& f)
    {
        if (docFonts.isEmpty())
            for (std::size_t i = 0; i < doc->fonts.size(); ++i)
                docFonts.insert(doc->fonts[i], static_cast<int>(i));
        auto known = docFonts.constFind(f);
        if (known != docFonts.constEnd())
            return *known;
        doc->fonts.push_back(f);
        held += kFontBytes;
        const int n = static_cast<int>(doc->fonts.size() - 1);
        docFonts.insert(f, n);
        return n;
    }

    // Metrics of the document's fonts at the layout's 72 dpi, made once a
    // run, with the advances of the Latin characters as they are met.
    struct Metrics {
        explicit Metrics(const QFont& f) : fm(f, measureDevice()) { advance.fill(-1); }
        QFontMetricsF fm;
        std::array<qreal, 0x250> advance;
        std::map<std::pair<qreal, int>, qreal> lineHeight; // by width and flags
    };
    std::vector<std::unique_ptr<Metrics>> metrics;

    Metrics& metricsOf(int font)
    {
        if (metrics.size() < doc->fonts.size())
            metrics.resize(doc->fonts.size());
        auto& m = metrics[font];
        if (!m) {
            m = std::make_unique<Metrics>(doc->fonts[font]);
            // The measuring object and the font engine behind it.
            held += kFontBytes;
        }
        return *m;
    }

    // The sum of the characters' advances, or -1 for a text outside Latin
    // (whose shaping may join or reorder them).
    static qreal advanceSum(Metrics& m, const QString& text)
    {
        qreal sum = 0;
        for (QChar c : text) {
            if (c.unicode() >= m.advance.size())
                return -1;
            qreal& a = m.advance[c.unicode()];
            if (a < 0)
                a = m.fm.horizontalAdvance(c);
            sum += a;
        }
        return sum;
    }

    // A printed number is never cut: its font shrinks until it fits, down to
    // a floor; narrower still, the field shows "#" marks, as spreadsheets do.
    void fitNumber(Op& op)
    {
        constexpr qreal kFloorPt = 6;
        const qreal avail = op.rect.width();
        if (op.text.isEmpty())
            return;
        Metrics& m = metricsOf(op.font);
        // Shaping a figure costs far more than adding its advances; with
        // room to spare (kerning of a tenth either way) it surely fits.
        const qreal quick = advanceSum(m, op.text);
        if (quick >= 0 && quick * 1.1 + 0.5 <= avail)
            return;
        const qreal w = m.fm.horizontalAdvance(op.text);
        if (w <= avail)
            return;
        const QFont designed = doc->fonts[op.font];
        const auto width = [](const QFont& f, const QString& text) {
            return QFontMetricsF(f, measureDevice()).horizontalAdvance(text);
        };
        const qreal size = designed.pointSizeF();
        const qreal floor = std::min(size, kFloorPt);
        QFont f = designed;
        for (qreal s = std::floor(size * avail / w * 4) / 4; s >= floor; s -= 0.25) {
            f.setPointSizeF(s);
            if (width(f, op.text) <= avail) {
                op.font = fontIndex(f);
                return;
            }
        }
        f.setPointSizeF(floor);
        const qreal mark = width(f, QStringLiteral("#"));
        const int marks = mark > 0 ? std::max(1, static_cast<int>(avail / mark)) : 1;
        op.text = QString(marks, QLatin1Char('#'));
        op.font = fontIndex(f);
    }

    QString itemText(const Item& it, const Band& band, bool* number = nullptr)
    {
        if (number)
            *number = it.aggSlot >= 0;
        if (it.aggSlot >= 0) {
            const int s = it.aggSlot;
            if (aggFailed[s]) {
                if (number)
                    *number = false;
                return Engine::errorMarker();
            }
            double v = aggSum[s];
            if (it.aggregate == "count")
                v = static_cast<double>(aggCount[s]);
            else if (it.aggregate == "avg")
                v = aggCount[s] ? aggSum[s] / aggCount[s] : 0;
            else if (it.aggregate == "min")
                v = aggCount[s] ? aggMin[s] : 0;
            else if (it.aggregate == "max")
                v = aggCount[s] ? aggMax[s] : 0;
            return formatValue(v, it.mask);
        }
        switch (it.kind) {
        case Item::Text:
            return it.text;
        case Item::Field: {
            const QVariant v = itemField(it, it.dataset.isEmpty() ? band.dataset : it.dataset);
            if (number)
                *number = isNumber(v, it.mask);
            return shownPart(formatValue(v, it.mask), it);
        }
        case Item::Expr: {
            bool ok = false;
            QVariant v = eval(it.expr, &ok);
            if (number)
                *number = ok && isNumber(v, it.mask);
            return ok ? shownPart(formatValue(v, it.mask), it) : Engine::errorMarker();
        }
        default:
            return {};
        }
    }

    // --- aggregates ---

    void resetAggregates(const QString& scope)
    {
        for (std::size_t s = 0; s < aggItems.size(); ++s)
            if (aggItems[s]->reset.compare(scope, Qt::CaseInsensitive) == 0) {
                aggSum[s] = 0;
                aggCount[s] = 0;
                aggMin[s] = 0;
                aggMax[s] = 0;
                aggFailed[s] = 0;
            }
    }

    // Adds the current row of dataset ds to every aggregate that reads it.
    void accumulate(const QString& ds)
    {
        for (std::size_t s = 0; s < aggItems.size(); ++s) {
            const Item& it = *aggItems[s];
            const QString itemDs = it.dataset.isEmpty() ? t.main : it.dataset;
            if (itemDs != ds)
                continue;
            double v = 0;
            if (it.kind == Item::Field && !it.field.isEmpty())
                v = itemField(it, ds).toDouble();
            else if (it.expr >= 0) {
                bool ok = false;
                v = eval(it.expr, &ok).toDouble();
                if (!ok)
                    aggFailed[s] = 1;
            }
            if (aggCount[s] == 0) {
                aggMin[s] = v;
                aggMax[s] = v;
            } else {
                aggMin[s] = std::min(aggMin[s], v);
                aggMax[s] = std::max(aggMax[s], v);
            }
            aggSum[s] += v;
            ++aggCount[s];
        }
    }

    // --- layout ---

    const Band* findBand(BandType type) const
    {
        for (const auto& b : t.bands)
            if (b.type == type)
                return &b;
        return nullptr;
    }

    // The height text takes in a growing item: laid out, unless it surely
    // fits on one line (Latin, no line breaks, room to spare), which is as
    // high as any other line of that font. At most a page's printable
    // height (capped says so): the text is cut to about that already.
    qreal textHeight(const Item& it, const QString& text, bool* capped)
    {
        const qreal h = measuredHeight(it, text);
        *capped = h > printableHeight();
        return *capped ? printableHeight() : h;
    }

    qreal measuredHeight(const Item& it, const QString& text)
    {
        Metrics& m = metricsOf(it.font);
        const qreal width = it.rect.width();
        bool oneLine = std::none_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20; });
        if (oneLine) {
            const qreal quick = advanceSum(m, text);
            oneLine = quick >= 0 && quick * 1.1 + 0.5 <= width;
        }
        if (!oneLine)
            return m.fm.boundingRect(QRectF(0, 0, width, 1e6), it.flags, text).height();
        auto& line = m.lineHeight[{width, it.flags}];
        if (line <= 0)
            line = m.fm.boundingRect(QRectF(0, 0, width, 1e6), it.flags, QStringLiteral("x")).height();
        return line;
    }

    // The band's height with its growing items; those whose text is taller
    // than a page go to capped.
    qreal bandHeight(const Band& b, std::vector<const Item*>* capped)
    {
        qreal h = b.height;
        capped->clear();
        for (const auto& it : b.items) {
            if (!it.canGrow || it.kind == Item::Line || it.kind == Item::Box || it.kind == Item::Image)
                continue;
            if (halted())
                break;
            if (!truthy(it.visible))
                continue;
            const QString text = itemText(it, b);
            bool cap = false;
            h = std::max(h, it.rect.top() + textHeight(it, text, &cap) + 1);
            if (cap)
                capped->push_back(&it);
        }
        return h;
    }

    static QPaintDevice* measureDevice()
    {
        // A 72 dpi device: one pixel is one point, the unit of the layout.
        static QImage img = [] {
            QImage i(4, 4, QImage::Format_RGB32);
            i.setDotsPerMeterX(qRound(72 / 0.0254));
            i.setDotsPerMeterY(qRound(72 / 0.0254));
            return i;
        }();
        return &img;
    }

    void emitBand(const Band& b, qreal top, qreal height, const std::vector<const Item*>& capped = {})
    {
        prefetch(b);
        Page& page = doc->pages.back();
        const qreal left = t.margins.left();
        for (const auto& it : b.items) {
            if (halted())
                return;
            if (!truthy(it.visible))
                continue;
            Op op;
            op.color = it.color;
            op.fill = it.fill;
            op.pen = it.pen;
            op.font = it.font;
            op.flags = it.flags;
            QRectF r = it.rect.translated(left, top);
            switch (it.kind) {
            case Item::Line:
                op.kind = Op::Line;
                op.rect = QRectF(it.rect.topLeft() + QPointF(left, top), it.rect.bottomRight() + QPointF(left, top));
                break;
            case Item::Box:
                op.kind = Op::Box;
                if (it.canGrow)
                    r.setHeight(height - it.rect.top());
                op.rect = r;
                break;
            case Item::Image: {
                bool failed = false;
                op.image = itemImage(it, b, &failed);
                op.rect = r;
                if (failed) {
                    op.kind = Op::Text;
                    op.text = Engine::errorMarker();
                    break;
                }
                if (op.image.isNull())
                    continue;
                op.kind = Op::Image;
                if (it.keepAspect) {
                    QSizeF s = op.image.size().toSizeF();
                    s.scale(r.size(), Qt::KeepAspectRatio);
                    op.rect = QRectF(r.topLeft(), s);
                }
                break;
            }
            default:
                op.kind = Op::Text;
                if (it.canGrow)
                    r.setHeight(std::max(r.height(), height - it.rect.top()));
                op.rect = r;
                // Taller than a page: it shows its first page's worth.
                if (std::find(capped.begin(), capped.end(), &it) != capped.end())
                    op.flags = (op.flags & ~Qt::AlignVertical_Mask) | Qt::AlignTop;
                if (!deferred(it)) {
                    bool number = false;
                    op.text = itemText(it, b, &number);
                    if (number)
                        fitNumber(op);
                }
                if (it.late) {
                    late.push_back({static_cast<int>(doc->pages.size()) - 1, page.ops.size(), &it, rowOf});
                    held += static_cast<qint64>(sizeof(Late) + rowOf.size() * kMapNodeBytes);
                }
                break;
            }
            held += static_cast<qint64>(sizeof(Op)) + op.text.capacity() * 2;
            page.ops.push_back(std::move(op));
        }
    }

    void startPage()
    {
        // Pages of a report are alike: room for as many operations as the last.
        const std::size_t expected = doc->pages.empty() ? 0 : doc->pages.back().ops.size();
        if (doc->pages.size() >= static_cast<std::size_t>(Engine::kMaxPages)) {
            script.stopRun(QStringLiteral("The report was stopped: it has more than %1 pages, the most one report may have")
                               .arg(QLocale::c().toString(Engine::kMaxPages)));
            return;
        }
        doc->pages.emplace_back();
        doc->pages.back().ops.reserve(expected);
        held += static_cast<qint64>(sizeof(Page));
        ++pageNo;
        resetAggregates(QStringLiteral("page"));
        y = t.margins.top();
        const Band* footer = findBand(BandType::PageFooter);
        bottom = t.page.height() - t.margins.bottom() - (footer ? footer->height : 0);
        const auto place = [this](const Band* band) {
            if (band && truthy(band->printWhen)) {
                std::vector<const Item*> capped;
                const qreal h = bandHeight(*band, &capped);
                emitBand(*band, y, h, capped);
                y += h;
            }
        };
        place(findBand(BandType::PageHeader));
        if (firstPage) {
            firstPage = false;
            place(findBand(BandType::Title));
        }
        place(findBand(BandType::ColumnHeader));
    }

    // An item that shows the page count and takes no height of its own is
    // filled in the second pass only.
    static bool deferred(const Item& it) { return it.late && !it.canGrow && it.aggSlot < 0; }

    void endPage()
    {
        if (const Band* f = findBand(BandType::PageFooter))
            if (truthy(f->printWhen))
                emitBand(*f, t.page.height() - t.margins.bottom() - f->height, f->height);
    }

    // A band's expressions for the current rows and page in one exchange
    // with the script host.
    void prefetch(const Band& b)
    {
        std::vector<int> e;
        const auto add = [&](int n) {
            if (n >= 0)
                e.push_back(n);
        };
        add(b.printWhen);
        for (const auto& it : b.items) {
            add(it.visible);
            if (it.kind == Item::Expr && it.aggSlot < 0 && !deferred(it))
                add(it.expr);
            add(it.fileExpr);
        }
        if (e.empty())
            return;
        syncScript();
        // The main detail band's expressions run for the rows to come as
        // well, many rows to one exchange with the host.
        constexpr int kRowsAhead = 128;
        if (b.type == BandType::Detail && b.dataset == t.main)
            script.prefetchRows(e, t.main, kRowsAhead);
        else
            script.prefetch(e);
    }

    void printBand(const Band& b)
    {
        prefetch(b);
        if (!truthy(b.printWhen))
            return;
        std::vector<const Item*> capped;
        const qreal h = bandHeight(b, &capped);
        // A band taller than an empty page is printed anyway (cut at the
        // footer) rather than looping on new pages.
        const qreal emptyTop = doc->pages.empty() ? 0 : y;
        if (y + h > bottom + 0.01 && emptyTop > t.margins.top() + 0.01) {
            endPage();
            startPage();
        }
        emitBand(b, y, h, capped);
        y += h;
    }

    QVariant groupValue(const Group& g)
    {
        if (g.expr >= 0) {
            bool ok = false;
            return eval(g.expr, &ok);
        }
        return fieldValue(t.main, g.field);
    }

    void printDetails(const Dataset* main, int row)
    {
        for (const auto& b : t.bands) {
            if (b.type != BandType::Detail)
                continue;
            if (b.dataset == t.main) {
                printBand(b);
                continue;
            }
            const Dataset* sub = dataset(b.dataset);
            if (!sub)
                continue;
            QVariant key;
            if (!b.masterKey.isEmpty())
                key = fieldValue(t.main, b.masterKey);
            const int kc = b.detailKey.isEmpty() ? -1 : sub->columnIndex(b.detailKey);
            for (int r = 0; r < sub->rows.size() && !halted(); ++r) {
                if (kc >= 0 && sub->rows[r].value(kc).toString() != key.toString())
                    continue;
                rowOf[b.dataset] = r;
                accumulate(b.dataset);
                printBand(b);
            }
        }
        Q_UNUSED(main);
        Q_UNUSED(row);
    }

    bool layout(Document& out, QString* error)
    {
        doc = &out;
        out.pages.clear();
        out.errors.clear();
        out.pageSize = t.page;
        out.fonts = t.fonts;
        late.clear();
        rowOf.clear();
        imageCache.clear();
        held = static_cast<qint64>(out.fonts.size()) * kFontBytes;
        metrics.clear();
        docFonts.clear();
        script.resetRows();
        // The template was read as the run's first step.
        script.addSpent(std::exchange(loadSpentMs, 0));
        pageNo = 0;
        firstPage = true;
        aggItems.assign(t.aggregates, nullptr);
        const auto collect = [&](const Band& b) {
            for (const auto& it : b.items)
                if (it.aggSlot >= 0)
                    aggItems[it.aggSlot] = &it;
        };
        for (const auto& b : t.bands)
            collect(b);
        for (const auto& g : t.groups) {
            if (g.header)
                collect(*g.header);
            if (g.footer)
                collect(*g.footer);
        }
        aggSum.assign(t.aggregates, 0);
        aggCount.assign(t.aggregates, 0);
        aggMin.assign(t.aggregates, 0);
        aggMax.assign(t.aggregates, 0);
        aggFailed.assign(t.aggregates, 0);
        for (const auto& [name, ds] : datasets)
            rowOf[name] = 0;

        const Dataset* main = dataset(t.main);
        startPage();
        const int rows = main ? main->rows.size() : 0;
        std::vector<QVariant> lastKey(t.groups.size());
        for (int r = 0; r < rows && !halted(); ++r) {
            rowOf[t.main] = r;
            // Which group changed first (outermost); footers then run on the
            // previous row, headers on this one.
            std::size_t changed = t.groups.size();
            std::vector<QVariant> keys(t.groups.size());
            for (std::size_t g = 0; g < t.groups.size(); ++g) {
                keys[g] = groupValue(t.groups[g]);
                if (changed == t.groups.size() && (r == 0 || keys[g] != lastKey[g]))
                    changed = g;
            }
            if (changed < t.groups.size()) {
                if (r > 0) {
                    rowOf[t.main] = r - 1;
                    for (std::size_t g = t.groups.size(); g-- > changed;)
                        if (t.groups[g].footer)
                            printBand(*t.groups[g].footer);
                    rowOf[t.main] = r;
                }
                for (std::size_t g = changed; g < t.groups.size(); ++g) {
                    resetAggregates(t.groups[g].name);
                    if (t.groups[g].newPage && r > 0) {
                        endPage();
                        startPage();
                    }
                    if (t.groups[g].header)
                        printBand(*t.groups[g].header);
                }
            }
            lastKey = keys;
            accumulate(t.main);
            printDetails(main, r);
        }
        if (rows > 0) {
            rowOf[t.main] = rows - 1;
            for (std::size_t g = t.groups.size(); g-- > 0;)
                if (t.groups[g].footer)
                    printBand(*t.groups[g].footer);
        }
        if (const Band* s = findBand(BandType::Summary))
            printBand(*s);
        endPage();

        // Second pass: the page count is known now. The items go to the
        // script host many at a time, each in the rows and page it was laid
        // out in.
        totalPages = static_cast<int>(out.pages.size());
        constexpr std::size_t kBatch = 128;
        for (std::size_t from = 0; from < late.size() && !halted(); from += kBatch) {
            const std::size_t to = std::min(late.size(), from + kBatch);
            for (std::size_t i = from; i < to; ++i) {
                rowOf = late[i].rows;
                pageNo = late[i].page + 1;
                syncScript();
                script.queue(late[i].item->expr);
            }
            const std::vector<Script::Answer> answers = script.flush();
            if (!script.stopped().isEmpty())
                break;
            for (std::size_t i = from; i < to; ++i) {
                const Late& l = late[i];
                const Script::Answer& a = answers[i - from];
                const bool ok = a.error.isEmpty();
                if (!ok && out.errors.size() < 50)
                    out.errors << a.error;
                Op& op = out.pages[l.page].ops[l.op];
                op.font = l.item->font;
                op.text = ok ? shownPart(formatValue(a.value, l.item->mask), *l.item) : Engine::errorMarker();
                held += op.text.capacity() * 2;
                if (ok && isNumber(a.value, l.item->mask))
                    fitNumber(op);
            }
        }
        doc = nullptr;
        Q_UNUSED(error);
        return true;
    }
};

Engine::Engine() : d(std::make_unique<Impl>()) {}
Engine::~Engine() = default;

bool Engine::load(const QByteArray& templateText, QString* error)
{
    QString err;
    d->loadClock.start();
    d->loadChecks = 0;
    d->loaded = d->parse(templateText, &err) && d->loadGoOn(&err);
    d->loadSpentMs = d->loadClock.elapsed();
    d->loadClock.invalidate();
    if (!d->loaded) {
        if (error)
            *error = err;
        return false;
    }
    d->script.compile(d->t.expressions, d->t.answerLimits);
    return true;
}

void Engine::setDataset(const QString& name, const Dataset* data)
{
    d->datasets[name.toUpper()] = data;
}

bool Engine::run(Document& out, QString* error)
{
    if (!d->loaded) {
        if (error)
            *error = QStringLiteral("No report template loaded");
        return false;
    }
    try {
        d->layout(out, error);
    } catch (const std::bad_alloc&) {
        // Within the bounds this does not happen; if it does, the program goes on.
        d->doc = nullptr;
        d->script.stopRun(QStringLiteral("The report was stopped: there was not enough memory for it"));
    }
    const QString stopped = d->script.stopped();
    if (stopped.isEmpty())
        return true;
    // Half a report is no report.
    out.pages.clear();
    if (error)
        *error = stopped;
    return false;
}

void Engine::setExpressionTimeout(int ms)
{
    d->script.setTimeout(ms);
}

void Engine::setTimeBudget(int ms)
{
    d->budgetMs = ms > 0 ? ms : 30000;
    d->script.setBudget(ms);
}

void Engine::setMemoryLimit(int megabytes)
{
    d->script.setMemoryLimit(megabytes);
}

void Engine::setMemoryBound(qint64 bytes)
{
    d->memoryBound = bytes > 0 ? bytes : kMaxRunBytes;
}

void Engine::setCancel(const std::atomic<bool>* cancel)
{
    d->cancel = cancel;
    d->script.setCancel(cancel);
}

QVariant Engine::evaluate(const QString& expression, QString* error)
{
    d->script.resetRows();
    QString err;
    QVariant v = d->script.evaluateSource(expression, &err);
    if (error)
        *error = err;
    return v;
}

// --- rendering -------------------------------------------------------------------

int renderPageFrom(QPainter& painter, const Document& doc, int index, const QRectF& target, int firstOp,
                   const std::function<bool()>& stop)
{
    if (index < 0 || index >= static_cast<int>(doc.pages.size()) || doc.pageSize.isEmpty())
        return 0;
    const std::vector<Op>& ops = doc.pages[index].ops;
    const int count = static_cast<int>(ops.size());
    if (firstOp >= count)
        return count;
    painter.save();
    painter.translate(target.topLeft());
    const qreal s = target.width() / doc.pageSize.width();
    painter.scale(s, s);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Fonts are designed in points; the painter's scale already maps points
    // to device pixels, so the size handed to Qt undoes the device's own
    // point-to-pixel factor.
    const qreal dpi = painter.device() ? painter.device()->logicalDpiY() : 72.0;
    std::vector<QFont> fonts;
    fonts.reserve(doc.fonts.size());
    for (QFont f : doc.fonts) {
        f.setPointSizeF(f.pointSizeF() * 72.0 / dpi);
        fonts.push_back(f);
    }
    int currentFont = -1;
    QColor currentColor;
    int next = std::max(firstOp, 0);
    for (; next < count; ++next) {
        // Between operations: each one's cost is bounded (its text is cut to
        // what its item shows), a page's many are not. One at least.
        if (next > firstOp && stop && stop())
            break;
        const Op& op = ops[static_cast<std::size_t>(next)];
        switch (op.kind) {
        case Op::Text:
            if (op.fill.isValid())
                painter.fillRect(op.rect, op.fill);
            if (op.text.isEmpty())
                break;
            if (op.font != currentFont && op.font < static_cast<int>(fonts.size())) {
                painter.setFont(fonts[op.font]);
                currentFont = op.font;
            }
            if (op.color != currentColor) {
                painter.setPen(op.color);
                currentColor = op.color;
            }
            painter.drawText(op.rect, op.flags, op.text);
            break;
        case Op::Line:
            painter.setPen(QPen(op.color, op.pen));
            currentColor = QColor();
            painter.drawLine(op.rect.topLeft(), op.rect.bottomRight());
            break;
        case Op::Box:
            if (op.fill.isValid())
                painter.fillRect(op.rect, op.fill);
            if (op.pen > 0) {
                painter.setPen(QPen(op.color, op.pen));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(op.rect);
                currentColor = QColor();
            }
            break;
        case Op::Image:
            painter.drawImage(op.rect, op.image);
            break;
        }
    }
    painter.restore();
    return next;
}

bool renderPage(QPainter& painter, const Document& doc, int index, const QRectF& target, const std::function<bool()>& stop)
{
    if (index < 0 || index >= static_cast<int>(doc.pages.size()))
        return true;
    if (stop && stop())
        return false;
    return renderPageFrom(painter, doc, index, target, 0, stop) >= static_cast<int>(doc.pages[index].ops.size());
}

void renderPage(QPainter& painter, const Document& doc, int index, const QRectF& target)
{
    renderPage(painter, doc, index, target, {});
}

namespace {

// The output's clock and the cancel flag, checked between operations.
struct OutputGuard {
    const std::atomic<bool>* cancel;
    qint64 budgetMs;
    QElapsedTimer clock;
    QString reason;

    OutputGuard(const std::atomic<bool>* c, int ms) : cancel(c), budgetMs(ms > 0 ? ms : kOutputBudgetMs) { clock.start(); }
    bool stop()
    {
        if (!reason.isEmpty())
            return true;
        if (cancel && cancel->load(std::memory_order_relaxed))
            reason = QStringLiteral("stopped by the user");
        else if (clock.elapsed() > budgetMs)
            reason = QStringLiteral("it took longer than %1 s").arg(budgetMs / 1000.0);
        return !reason.isEmpty();
    }
};

} // namespace

namespace {

QString fileError(const QFileDevice& f)
{
    const QString s = f.errorString();
    if (!s.isEmpty() && s != QLatin1String("Unknown error"))
        return s;
    return f.error() == QFileDevice::WriteError || f.error() == QFileDevice::NoError
               ? QStringLiteral("a write failed (the disk is full, or the file grew past the size allowed)")
               : QStringLiteral("the file could not be written");
}

} // namespace

bool writePdf(const Document& doc, const QString& path, QString* error, const QString& title, const std::atomic<bool>* cancel,
              int timeBudgetMs)
{
    const auto failed = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("The PDF file %1 was not written: %2").arg(QDir::toNativeSeparators(path), why);
        return false;
    };
    // Written beside the path and put in its place only when whole: a
    // failure (a full disk, a file size limit, a cancel) leaves no part of
    // it, and a file of that name from before stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed(file.errorString());
    OutputGuard guard(cancel, timeBudgetMs);
    bool ended = false;
    {
        QPdfWriter writer(&file);
        writer.setResolution(600);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("VELTRIX"));
        writer.setPageLayout(QPageLayout(QPageSize(doc.pageSize, QPageSize::Point), QPageLayout::Portrait, QMarginsF()));
        QPainter painter;
        if (!painter.begin(&writer)) {
            file.cancelWriting();
            return failed(QStringLiteral("the PDF writer could not start"));
        }
        const QSizeF px(writer.width(), writer.height());
        for (int i = 0; i < static_cast<int>(doc.pages.size()) && !guard.stop() && file.error() == QFileDevice::NoError; ++i) {
            if (i > 0)
                writer.newPage();
            renderPage(painter, doc, i, QRectF(QPointF(0, 0), px), [&] { return guard.stop(); });
        }
        if (doc.pages.empty())
            painter.drawText(QPointF(0, 0), QString());
        ended = painter.end();
    }
    if (!guard.reason.isEmpty()) {
        file.cancelWriting();
        file.commit();
        return failed(guard.reason);
    }
    // What is still buffered goes now, and the file must hold every byte
    // written: the commit does not see a failure of its own last flush (a
    // short write at a file size limit).
    const bool flushed = ended && file.error() == QFileDevice::NoError && file.flush() && file.size() == file.pos();
    const QString writeError = file.error() != QFileDevice::NoError ? fileError(file)
                               : (ended && !flushed)                 ? fileError(file)
                                                                     : QString();
    if (!ended || !writeError.isEmpty()) {
        file.cancelWriting();
        file.commit();
        return failed(!writeError.isEmpty() ? writeError : QStringLiteral("the PDF writer failed"));
    }
    if (!file.commit())
        return failed(fileError(file));
    return true;
}

} // namespace report
