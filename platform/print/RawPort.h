#pragma once
// Raw print jobs: the bytes of a job reach the printer untouched, with no
// driver rendering. A printer name picks the way out:
//   "socket://host:port"   a network printer's raw port (TCP)
//   "/dev/..." or a FIFO   a local device (character device or named pipe
//                          only: a name from the database never appends to
//                          a regular file)
//   anything else          a CUPS queue of that name, sent as one raw job
// Every wait on a printer or the print server is bounded (a few seconds).
// Nothing here raises or shows anything: every failure answers false and
// leaves a reason in error().

#include <functional>
#include <memory>
#include <string>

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

// Asks the print server the system's CUPS settings name for its default
// printer on a connection of our own whose every wait is bounded (5 s): true
// when it answers at all, else false with the reason in error, which starts
// "cannot reach the print server". Qt's print support waits on the server
// without a bound; this goes before it.
bool checkPrintServer(std::string& error);

// Replaces how printers are opened (a test's memory printer); an empty
// function restores the real ways out.
using PortFactory = std::function<std::unique_ptr<Port>(const std::string& printer, std::string& error)>;
void setPortFactory(PortFactory factory);

} // namespace rawprint
