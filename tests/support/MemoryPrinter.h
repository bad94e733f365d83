#pragma once
// A memory printer for the raw print layer: while one lives, every printer
// name opens a port that keeps its job's calls and bytes here. A failure can
// be scripted per call ("open", "startDoc", "startPage", "write", "endPage",
// "endDoc", "close") and a short write per write number.

#include "platform/print/RawPort.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <set>
#include <vector>

namespace testsupport {

struct MemoryJob {
    std::string printer;
    std::string jobName;
    QStringList calls; // in order: "startDoc", "startPage", "write", ..., "abort", "close"
    QByteArray bytes;  // everything written
    int writes = 0;
};

class MemoryPrinter {
public:
    MemoryPrinter()
    {
        rawprint::setPortFactory([this](const std::string& printer, std::string& error) -> std::unique_ptr<rawprint::Port> {
            opens.push_back(printer);
            if (failing.count("open")) {
                error = printer + ": open refused";
                return nullptr;
            }
            jobs.push_back(std::make_unique<MemoryJob>());
            jobs.back()->printer = printer;
            return std::make_unique<MemPort>(*this, *jobs.back());
        });
    }
    ~MemoryPrinter() { rawprint::setPortFactory({}); }
    MemoryPrinter(const MemoryPrinter&) = delete;
    MemoryPrinter& operator=(const MemoryPrinter&) = delete;

    std::set<std::string> failing; // call names that fail
    int failWriteNo = 0;           // this write (1-based) fails
    int shortWriteNo = 0;          // this write takes only half its bytes

    std::vector<std::string> opens;
    std::vector<std::unique_ptr<MemoryJob>> jobs;

    // All bytes of every job, in order.
    QByteArray allBytes() const
    {
        QByteArray b;
        for (const auto& j : jobs)
            b += j->bytes;
        return b;
    }

private:
    class MemPort : public rawprint::Port {
    public:
        MemPort(MemoryPrinter& p, MemoryJob& j) : p_(p), j_(j) {}
        bool startDoc(const std::string& name) override
        {
            j_.jobName = name;
            return step("startDoc");
        }
        bool startPage() override { return step("startPage"); }
        bool endPage() override { return step("endPage"); }
        bool write(const char* data, std::size_t size) override
        {
            ++j_.writes;
            j_.calls << QStringLiteral("write");
            if (p_.failWriteNo == j_.writes || p_.failing.count("write"))
                return fail("write refused");
            if (p_.shortWriteNo == j_.writes) {
                j_.bytes.append(data, static_cast<qsizetype>(size / 2));
                return fail("short write");
            }
            j_.bytes.append(data, static_cast<qsizetype>(size));
            return true;
        }
        bool endDoc() override { return step("endDoc"); }
        void abortDoc() override { j_.calls << QStringLiteral("abort"); }
        bool close() override { return step("close"); }

    private:
        bool step(const char* name)
        {
            j_.calls << QString::fromLatin1(name);
            if (p_.failing.count(name))
                return fail(std::string(name) + " refused");
            return true;
        }
        MemoryPrinter& p_;
        MemoryJob& j_;
    };
};

} // namespace testsupport
