#include "EmbeddedProcedures.h"
#include "Text.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

namespace db::embedded {

namespace {
std::string key(std::string_view name) { return upper(name); }
std::map<std::string, Procedure>& registry()
{
    static std::map<std::string, Procedure> r;
    return r;
}
std::map<std::string, std::vector<std::string>>& paramRegistry()
{
    static std::map<std::string, std::vector<std::string>> r;
    return r;
}
std::mutex& registryMutex()
{
    static std::mutex m;
    return m;
}
} // namespace

void registerProcedure(const std::string& name, Procedure proc)
{
    std::lock_guard lock(registryMutex());
    registry()[key(name)] = std::move(proc);
    paramRegistry().erase(key(name));
}

void registerProcedure(const std::string& name, std::vector<std::string> params, Procedure proc)
{
    std::lock_guard lock(registryMutex());
    registry()[key(name)] = std::move(proc);
    paramRegistry()[key(name)] = std::move(params);
}

const std::vector<std::string>* procedureParams(const std::string& name)
{
    std::lock_guard lock(registryMutex());
    auto it = paramRegistry().find(key(name));
    return it == paramRegistry().end() ? nullptr : &it->second;
}

const Procedure* findProcedure(const std::string& name)
{
    std::lock_guard lock(registryMutex());
    auto it = registry().find(key(name));
    return it == registry().end() ? nullptr : &it->second;
}

} // namespace db::embedded
