#pragma once
// Stored procedures of the embedded engine. "EXEC <name> 'a','b'" on an
// embedded connection calls the procedure registered under that name
// (compared without regard to case); an unknown name is a database error.

#include "Error.h"
#include "Result.h"

#include <functional>
#include <string>
#include <vector>

namespace db::embedded {

// What a procedure may do on the connection that called it. SQL here is the
// engine's own dialect (SQLite), with "?" parameters.
class ProcContext {
public:
    virtual ~ProcContext() = default;
    virtual bool query(const std::string& sql, const std::vector<Value>& params, Result& out,
                       Error& err) = 0;
    virtual bool exec(const std::string& sql, const std::vector<Value>& params, Error& err) = 0;
    // The engine's "now" as "yyyy-mm-dd hh:nn:ss" (pinned clock or workstation clock).
    virtual std::string now() const = 0;
};

using Procedure = std::function<bool(ProcContext& ctx, const std::vector<Value>& args,
                                     Result& out, Error& err)>;

void registerProcedure(const std::string& name, Procedure proc);
// A procedure with its parameters' names ("@CO", ...): EXEC may pass its
// arguments by name, and no more than it takes.
void registerProcedure(const std::string& name, std::vector<std::string> params, Procedure proc);
const Procedure* findProcedure(const std::string& name);
// The parameters' names a procedure was registered with (nullptr: none known).
const std::vector<std::string>* procedureParams(const std::string& name);

} // namespace db::embedded
