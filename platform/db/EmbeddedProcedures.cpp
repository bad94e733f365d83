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
}

const Procedure* findProcedure(const std::string& name)
{
    std::lock_guard lock(registryMutex());
    auto it = registry().find(key(name));
    return it == registry().end() ? nullptr : &it->second;
}

} // namespace db::embedded
