#pragma once
// Raw print jobs: the bytes of a job reach the printer untouched, with no
// driver rendering. A printer name picks the way out:
//   "socket://host:port"   a network printer's raw port (TCP)
//   "/dev/..." or a FIFO   a local device (character device or named pipe
//                          only: a name from the database never appends to
//                          a regular file)
//   anything else          a CUPS queue of that name, sent as one raw job
// Every wait on a printer or the print server is bounded (a few seconds;
// a CUPS queue's job as the print server's waits below).
// Nothing here raises or shows anything: every failure answers false and
// leaves a reason in error().

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rawprint {

class Port {
public:
    virtual ~Port() = default;
    // One document of raw bytes named jobName.
    virtual bool startDoc(const std::string& jobName) = 0;
    // Pages mean nothing to a raw stream; a port may still refuse them.
    virtual bool startPage() { return true; }
    virtual bool endPage() { return true; }
    // All bytes or failure: a short write fails.
    virtual bool write(const char* data, std::size_t size) = 0;
    // Completes the document; the printer gets it.
    virtual bool endDoc() = 0;
    // Throws the document away where the way out allows it (a CUPS job is
    // cancelled; bytes already on a socket or device are gone).
    virtual void abortDoc() {}
    // Releases the printer.
    virtual bool close() { return true; }

    const std::string& error() const { return error_; }

protected:
    bool fail(std::string reason)
    {
        error_ = std::move(reason);
        return false;
    }

private:
    std::string error_;
};

// Opens the printer; nullptr with the reason in error when it cannot be had.
std::unique_ptr<Port> openPort(const std::string& printer, std::string& error);

// The print server is the one the system's CUPS settings name, asked on a
// connection of our own: 5 s to connect, 5 s for each answer (over TCP, an
// answer past 64 MB is cut there), and for a job
// 5 s for each 64 KB piece of its document and 30 s from its creation to the
// server's answer to its document. A server that does not answer in time
// fails the call with a reason that starts "cannot reach the print server".
// A set cancel flag ends any of these waits at once (reason "stopped").

struct PrinterInfo {
    std::string name, info, location; // no control bytes
    int state = 3;                    // 3 idle, 4 printing, 5 stopped
    bool accepting = true;
};

// The server's printers and the default one (LPDEST or PRINTER when the
// server has it, else the server's own; empty when there is none): two
// requests. False with the reason when the server does not answer.
bool listPrinters(std::vector<PrinterInfo>& printers, std::string& defaultPrinter, std::string& error,
                  const std::atomic<bool>* cancel = nullptr);

// Hands the file at path to the queue as one job of one document in the
// given format (Create-Job, Send-Document): true only once the server has
// answered that it took the job. copies 1..999.
bool printFile(const std::string& printer, const std::string& path, const std::string& format, const std::string& title,
               int copies, std::string& error, const std::atomic<bool>* cancel = nullptr);

// Replaces how printers are opened (a test's memory printer); an empty
// function restores the real ways out.
using PortFactory = std::function<std::unique_ptr<Port>(const std::string& printer, std::string& error)>;
void setPortFactory(PortFactory factory);

} // namespace rawprint
