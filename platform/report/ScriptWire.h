#pragma once
// The messages between the report engine and its script host (vtxscript):
// frames of a 32-bit length and a QDataStream payload over one socket.
// Shared by both sides; blocking reads and writes, never SIGPIPE.

#include <QByteArray>
#include <QDataStream>
#include <QVariant>

#include <cerrno>
#include <cstdint>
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

} // namespace report::wire
