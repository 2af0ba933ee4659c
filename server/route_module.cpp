#include "server/route_module.h"

#include <algorithm>
#include <stdexcept>

namespace server {
namespace {

// Filled by the registrars before main runs; a function-local static, so the order of the units
// does not matter.
std::vector<RouteModuleEntry>& registry() {
    static std::vector<RouteModuleEntry> entries;
    return entries;
}

}  // namespace

RouteModuleRegistrar::RouteModuleRegistrar(std::string name, RouteModuleFactory make) {
    auto& entries = registry();
    const auto same = [&](const RouteModuleEntry& e) { return e.name == name; };
    // Two modules of one name would be a build mistake; it must not pass silently.
    if (std::any_of(entries.begin(), entries.end(), same))
        throw std::logic_error("route module registered twice: " + name);
    entries.push_back({std::move(name), std::move(make)});
}

std::vector<RouteModuleEntry> registeredRouteModules() {
    auto entries = registry();
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return entries;
}

std::vector<std::unique_ptr<RouteModule>> makeRouteModules(ModuleContext& context) {
    std::vector<std::unique_ptr<RouteModule>> modules;
    for (const auto& e : registeredRouteModules())
        if (auto m = e.make(context)) modules.push_back(std::move(m));
    return modules;
}

}  // namespace server
