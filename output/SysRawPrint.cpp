#include "SysRawPrint.h"

#include "platform/print/RawPort.h"
#include "session/SysFuncGlobal.h"
#include "session/dialogs/SysBusyWait.h"

namespace {

const QString kUnit = QStringLiteral("SysRawPrint");

// Windows-1252 letters of 0x80..0x9F; 0 marks the five unused codes.
const char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Runs one printer call. On the window's thread the call runs on a thread of
// its own while the window keeps painting (input held back, busy cursor):
// every printer wait is bounded, so the call always comes back.
bool offWindowThread(const std::function<bool()>& call)
{
    bool result = false;
    sg_RunOffUiThread([&] { result = call(); }, QEventLoop::ExcludeUserInputEvents, 50);
    return result;
}

} // namespace

QByteArray srp_ToCodePage(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x100) {
            out.append(static_cast<char>(c));
            continue;
        }
        char byte = '?';
        for (int k = 0; k < 32; ++k)
            if (kCp1252High[k] == c) {
                byte = static_cast<char>(0x80 + k);
                break;
            }
        // A pair of surrogates is one character: one "?".
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        out.append(byte);
    }
    return out;
}

QByteArray srp_RasterImage(const QImage& image, int width, int height)
{
    const int w = std::clamp(width, 0, 0xFFFF);
    const int h = std::clamp(height, 0, 0xFFFF);
    const int rowBytes = (w + 7) / 8;
    QByteArray out("\x1D\x76\x30\x00", 4);
    out.append(static_cast<char>(rowBytes % 256));
    out.append(static_cast<char>(rowBytes / 256));
    out.append(static_cast<char>(h % 256));
    out.append(static_cast<char>(h / 256));
    if (w == 0 || h == 0)
        return out;
    QImage scaled = image.isNull() ? QImage(w, h, QImage::Format_RGB32) : image.scaled(w, h, Qt::IgnoreAspectRatio);
    if (image.isNull())
        scaled.fill(Qt::black);
    // One bit per dot, as a monochrome bitmap holds it: light is white.
    const QImage mono = scaled.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither | Qt::AvoidDither);
    const QRgb white = qRgb(255, 255, 255);
    out.reserve(out.size() + rowBytes * h);
    for (int y = 0; y < h; ++y) {
        unsigned char byte = 0;
        for (int x = 0; x < w; ++x) {
            if (mono.pixel(x, y) == white)
                byte |= static_cast<unsigned char>(0x80 >> (x % 8));
            if (x % 8 == 7 || x == w - 1) {
                out.append(static_cast<char>(byte));
                byte = 0;
            }
        }
    }
    return out;
}

TRawPrint::TRawPrint() : JobName(QStringLiteral("RawPrint")) {}

TRawPrint::~TRawPrint()
{
    if (IsOpenDevice)
        CloseDevice();
}

namespace {
unsigned failedJobs = 0;
}

unsigned srp_FailedJobs()
{
    return failedJobs;
}

void TRawPrint::report(const QString& routine, const std::string& reason, bool fatal)
{
    if (fatal && !failed_) {
        failed_ = true;
        ++failedJobs;
    }
    const QString text = QString::fromStdString(reason);
    if (OnError) {
        OnError(this, text);
        return;
    }
    if (reported_)
        return;
    reported_ = true;
    QString message = QStringLiteral("Slip NOT printed on printer: ") + DeviceName + QStringLiteral(" :-\r") + text;
    if (!DeviceSource.isEmpty())
        message += QStringLiteral("\rThe printer is named by ") + DeviceSource + QLatin1Char('.');
    sg_ShowErrorMessage(QStringLiteral("RAW-001"), message, kUnit, routine);
}

bool TRawPrint::OpenDevice()
{
    if (IsOpenDevice)
        return true;
    failed_ = false;
    reported_ = false;
    std::string error;
    const std::string name = DeviceName.toStdString();
    offWindowThread([&] {
        port_ = rawprint::openPort(name, error);
        return port_ != nullptr;
    });
    if (!port_) {
        report(QStringLiteral("OpenDevice"), error.empty() ? DeviceName.toStdString() + ": cannot open" : error);
        return false;
    }
    const std::string job = JobName.toStdString();
    if (!offWindowThread([&] { return port_->startDoc(job); })) {
        report(QStringLiteral("OpenDevice"), port_->error());
        offWindowThread([&] { return port_->close(); });
        port_.reset();
        return false;
    }
    IsOpenDevice = true;
    NewPage();
    return true;
}

bool TRawPrint::NewPage()
{
    if (!IsOpenDevice)
        return true;
    // Pages mean nothing to the raw stream: a page that will not start or
    // end is told, and the bytes still go to the document.
    if (IsOpenPage && !port_->endPage())
        report(QStringLiteral("NewPage"), port_->error(), false);
    if (!port_->startPage()) {
        report(QStringLiteral("NewPage"), port_->error(), false);
        return false;
    }
    IsOpenPage = true;
    return true;
}

bool TRawPrint::WriteString(const QString& Text, bool xEscCodes)
{
    return WriteString(srp_ToCodePage(Text), xEscCodes);
}

bool TRawPrint::WriteString(const QByteArray& Bytes, bool xEscCodes)
{
    if (!IsOpenDevice || failed_)
        return false;
    QByteArray data = Bytes;
    if (!xEscCodes)
        data.append("\r\n", 2);
    if (!offWindowThread([&] { return port_->write(data.constData(), static_cast<std::size_t>(data.size())); })) {
        report(QStringLiteral("WriteString"), port_->error());
        return false;
    }
    return true;
}

bool TRawPrint::CloseDevice()
{
    if (!IsOpenDevice)
        return true;
    if (failed_) {
        // Half a slip is not printed: the job is thrown away.
        offWindowThread([&] {
            port_->abortDoc();
            return port_->close();
        });
        port_.reset();
        IsOpenDevice = false;
        return false;
    }
    if (IsOpenPage && !port_->endPage())
        report(QStringLiteral("CloseDevice"), port_->error(), false);
    if (!offWindowThread([&] { return port_->endDoc(); })) {
        report(QStringLiteral("CloseDevice"), port_->error());
        return false;
    }
    if (!offWindowThread([&] { return port_->close(); })) {
        report(QStringLiteral("CloseDevice"), port_->error());
        return false;
    }
    port_.reset();
    IsOpenDevice = false;
    return true;
}

void TRawPrint::PrintPicture(QImage& xImage, int xWidth, int xHeight)
{
    xImage = xImage.scaled(std::max(xWidth, 1), std::max(xHeight, 1), Qt::IgnoreAspectRatio);
    WriteString(srp_RasterImage(xImage, xWidth, xHeight), true);
}
