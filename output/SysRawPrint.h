#pragma once
// One raw print job on a named receipt printer: every slip writes its text
// lines and ESC/POS commands through one TRawPrint object (create, set
// DeviceName, OpenDevice, WriteString/PrintPicture, CloseDevice).
//
// A printer that cannot be opened or written is reported once per job:
// to OnError when the caller set one, else through the error dialog naming
// the printer, the reason and the setting that named the printer. A failed or short write fails the job: later
// writes send nothing and CloseDevice throws the job away and answers false.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>

namespace rawprint {
class Port;
}

class TRawPrint;
using TError = std::function<void(TRawPrint* Sender, const QString& ErrorMessage)>;

class TRawPrint {
public:
    // DeviceName starts empty (every slip names its printer), JobName "RawPrint".
    TRawPrint();
    // Closes the device first when it is still open.
    virtual ~TRawPrint();
    TRawPrint(const TRawPrint&) = delete;
    TRawPrint& operator=(const TRawPrint&) = delete;

    QString DeviceName;
    // The setting that named DeviceName, for the error report ("the user's
    // default printer ..."); empty leaves it out.
    QString DeviceSource;
    QString JobName;
    TError OnError;

    bool IsOpenDevice = false;
    bool IsOpenPage = false;

    // Every call that waits on the printer runs off the window's thread, the
    // window painting meanwhile; each wait is bounded.
    // Opens the printer and starts a raw document and its first page.
    bool OpenDevice();
    // Ends the open page (if any) and starts a new one.
    bool NewPage();
    // Text in the printer's code page (Windows-1252), followed by CR LF
    // unless xEscCodes.
    bool WriteString(const QString& Text, bool xEscCodes);
    // Bytes as they stand (commands, or text already in the code page).
    bool WriteString(const QByteArray& Bytes, bool xEscCodes);
    // Ends the page and the document and releases the printer.
    bool CloseDevice();
    // Scales the picture to xWidth by xHeight dots and sends it as one
    // ESC/POS raster image (GS v 0).
    void PrintPicture(QImage& xImage, int xWidth, int xHeight);

    // A failure happened in this job (open, write or close).
    bool Failed() const { return failed_; }

private:
    void report(const QString& routine, const std::string& reason, bool fatal = true);

    std::unique_ptr<rawprint::Port> port_;
    bool failed_ = false;
    bool reported_ = false;
};

// Text as the printer's code page, Windows-1252: characters 0..255 other
// than the code page's own 0x80..0x9F letters pass as the byte of their
// code, the code page's letters (euro sign, quotes, dashes ...) as theirs,
// anything else as "?".
QByteArray srp_ToCodePage(const QString& text);

// How many raw jobs have failed in this process so far: a print whose job
// failed is not recorded as printed.
unsigned srp_FailedJobs();

// The GS v 0 raster command of a picture scaled to width by height dots:
// rows of ceil(width / 8) bytes, leftmost dot in the high bit, a 1 where the
// one-bit picture is white; xL/xH give the row length in bytes.
QByteArray srp_RasterImage(const QImage& image, int width, int height);
