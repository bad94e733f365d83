#pragma once
// The messages between the report engine and its script host (vtxscript):
// frames of a 32-bit length and a QDataStream payload over one socket.
// Shared by both sides; blocking reads and writes, never SIGPIPE.

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QVariant>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace report::wire {

enum Kind : quint8 {
    Init = 1,     // engine -> host: time-out ms, function names, expressions
    Compiled = 2, // host -> engine: one error text per expression (empty: fine)
    Eval = 3,     // engine -> host: steps, each expressions (or a source), page, rows that changed
    Result = 4,   // host -> engine: a value and an error text per expression of every step
    Call = 5,     // host -> engine: a registered function's name and arguments
    Return = 6,   // engine -> host: its value
};

constexpr auto kStreamVersion = QDataStream::Qt_6_4;
// A frame larger than this is a fault, not a message.
constexpr quint32 kMaxFrame = 256u << 20;
// The longest text an answer (or a registered function's arguments) may
// carry: more than a page of 6 pt text holds. The host cuts longer ones
// before they cross; the engine reads no more than that.
constexpr int kMaxAnswerChars = 32768;
// The longest reason an expression's failure may carry.
constexpr int kMaxErrorChars = 1024;

inline bool writeAll(int fd, const char* p, std::size_t n)
{
    while (n > 0) {
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

inline bool sendFrame(int fd, const QByteArray& payload)
{
    // One write: the reader wakes once for the whole frame.
    const quint32 n = static_cast<quint32>(payload.size());
    QByteArray out;
    out.reserve(payload.size() + 4);
    out.append(char(n & 0xFF)).append(char((n >> 8) & 0xFF)).append(char((n >> 16) & 0xFF)).append(char((n >> 24) & 0xFF));
    out.append(payload);
    return writeAll(fd, out.constData(), static_cast<std::size_t>(out.size()));
}

// Reads exactly n bytes; false at the end of the stream or on an error.
inline bool readAll(int fd, char* p, std::size_t n)
{
    while (n > 0) {
        const ssize_t r = ::recv(fd, p, n, 0);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

// Reads one frame of at most maxBytes; a longer one is not read (tooLarge
// says so) and the stream is then out of step.
inline bool readFrame(int fd, QByteArray& payload, quint32 maxBytes = kMaxFrame, bool* tooLarge = nullptr)
{
    unsigned char head[4];
    if (!readAll(fd, reinterpret_cast<char*>(head), 4))
        return false;
    const quint32 n = head[0] | (head[1] << 8) | (head[2] << 16) | (quint32(head[3]) << 24);
    if (n > maxBytes || n > kMaxFrame) {
        if (tooLarge)
            *tooLarge = true;
        return false;
    }
    payload.resize(static_cast<qsizetype>(n));
    return readAll(fd, payload.data(), n);
}


// Values that cross: null, booleans, numbers, texts and dates; anything
// else (objects, arrays, functions) goes as an empty text.
inline QVariant plain(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::UnknownType:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QString:
    case QMetaType::QDate:
    case QMetaType::QDateTime:
    case QMetaType::QTime:
        return v;
    default:
        return QString();
    }
}

// The answers of an exchange in a compact form of their own (a stream's
// variant costs a call per field, and a block holds hundreds of answers):
// a count, then per answer a tag and its value (texts as UTF-16), then the
// failures, which are few: a count, then each one's index and reason.
namespace answers {
enum Tag : quint8 { None = 0, Text = 1, Real = 2, Flag = 3, Whole = 4, Int = 5, Other = 6 };

inline void putRaw(QByteArray& out, const void* p, qsizetype n)
{
    out.append(static_cast<const char*>(p), n);
}
inline void putText(QByteArray& out, const QString& t)
{
    const quint32 n = static_cast<quint32>(t.size());
    putRaw(out, &n, 4);
    putRaw(out, t.constData(), t.size() * 2);
}

template <typename T>
inline void putNumber(QByteArray& out, Tag tag, T value)
{
    out.append(char(tag));
    putRaw(out, &value, sizeof value);
}

inline void write(QByteArray& out, const QVariantList& values, const QStringList& errors)
{
    const quint32 count = static_cast<quint32>(values.size());
    putRaw(out, &count, 4);
    for (const QVariant& v : values) {
        switch (v.metaType().id()) {
        case QMetaType::UnknownType:
            out.append(char(None));
            break;
        case QMetaType::QString:
            out.append(char(Text));
            putText(out, v.toString());
            break;
        case QMetaType::Double:
            putNumber(out, Real, v.toDouble());
            break;
        case QMetaType::Bool:
            out.append(char(Flag)).append(char(v.toBool() ? 1 : 0));
            break;
        case QMetaType::Int:
            putNumber(out, Int, qint32(v.toInt()));
            break;
        case QMetaType::LongLong:
            putNumber(out, Whole, qint64(v.toLongLong()));
            break;
        default: {
            QByteArray other;
            QDataStream s(&other, QIODevice::WriteOnly);
            s.setVersion(kStreamVersion);
            s << v;
            out.append(char(Other));
            const quint32 n = static_cast<quint32>(other.size());
            putRaw(out, &n, 4);
            out.append(other);
        }
        }
    }
    quint32 failed = 0;
    for (const QString& e : errors)
        failed += e.isEmpty() ? 0 : 1;
    putRaw(out, &failed, 4);
    for (qsizetype i = 0; i < errors.size(); ++i)
        if (!errors[i].isEmpty()) {
            const quint32 at = static_cast<quint32>(i);
            putRaw(out, &at, 4);
            putText(out, errors[i]);
        }
}

// Reads what write() wrote from p to end; false for anything else.
inline bool read(const char* p, const char* end, QVariantList& values, QStringList& errors)
{
    const auto take = [&](void* to, qsizetype n) {
        if (end - p < n)
            return false;
        std::memcpy(to, p, static_cast<std::size_t>(n));
        p += n;
        return true;
    };
    const auto text = [&](QString& t) {
        quint32 n = 0;
        if (!take(&n, 4) || static_cast<quint64>(end - p) < quint64(n) * 2)
            return false;
        t.resize(static_cast<qsizetype>(n));
        return take(t.data(), static_cast<qsizetype>(n) * 2);
    };
    // A number as it was written, of the type of zero.
    const auto number = [&](auto zero) {
        if (!take(&zero, sizeof zero))
            return false;
        values.append(QVariant(zero));
        return true;
    };
    quint32 count = 0;
    if (!take(&count, 4) || count > static_cast<quint64>(end - p))
        return false;
    values.clear();
    values.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        quint8 tag = 0;
        if (!take(&tag, 1))
            return false;
        switch (tag) {
        case None:
            values.append(QVariant());
            break;
        case Text: {
            QString t;
            if (!text(t))
                return false;
            values.append(QVariant(std::move(t)));
            break;
        }
        case Real:
            if (!number(0.0))
                return false;
            break;
        case Flag: {
            char b = 0;
            if (!take(&b, 1))
                return false;
            values.append(QVariant(b != 0));
            break;
        }
        case Whole:
            if (!number(qint64(0)))
                return false;
            break;
        case Int:
            if (!number(qint32(0)))
                return false;
            break;
        case Other: {
            quint32 n = 0;
            if (!take(&n, 4) || n > static_cast<quint64>(end - p))
                return false;
            QDataStream s(QByteArray::fromRawData(p, n));
            s.setVersion(kStreamVersion);
            QVariant v;
            s >> v;
            if (s.status() != QDataStream::Ok)
                return false;
            values.append(plain(v));
            p += n;
            break;
        }
        default:
            return false;
        }
    }
    errors = QStringList(static_cast<qsizetype>(count), QString());
    quint32 failed = 0;
    if (!take(&failed, 4) || failed > count)
        return false;
    for (quint32 f = 0; f < failed; ++f) {
        quint32 at = 0;
        if (!take(&at, 4) || at >= count || !text(errors[at]))
            return false;
    }
    return p == end;
}
} // namespace answers

} // namespace report::wire
