#pragma once
// The registries through which every component finds the others. An entry holds one shared object
// and may be read as its own type or as any interface it was registered with:
//   reg.put<PomeloNetworker, ConnectionNotices>("POMELO_NETWORKER", networker);
//   auto n = reg.get<ConnectionNotices>("POMELO_NETWORKER");   // nullptr when empty
// Every user copes with an empty entry: a module that failed to load leaves its key empty.

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

namespace frame {

class Registry {
public:
    struct Entry {
        std::shared_ptr<void> object;
        std::map<std::type_index, std::shared_ptr<void>> views;
    };

    template <class T, class... Interfaces>
    static Entry makeEntry(std::shared_ptr<T> object) {
        Entry e;
        e.object = object;
        e.views[typeid(T)] = object;
        (e.views.emplace(typeid(Interfaces), std::static_pointer_cast<Interfaces>(object)), ...);
        return e;
    }

    template <class T, class... Interfaces>
    void put(const std::string& key, std::shared_ptr<T> object) {
        set(key, makeEntry<T, Interfaces...>(std::move(object)));
    }

    void set(const std::string& key, Entry entry) {
        if (!entries_.count(key)) order_.push_back(key);
        entries_[key] = std::move(entry);
    }

    template <class T>
    std::shared_ptr<T> get(const std::string& key) const {
        auto it = entries_.find(key);
        if (it == entries_.end()) return nullptr;
        auto v = it->second.views.find(typeid(T));
        return v == it->second.views.end() ? nullptr : std::static_pointer_cast<T>(v->second);
    }

    bool has(const std::string& key) const { return entries_.count(key) != 0; }
    // Keys in the order they were first filled.
    const std::vector<std::string>& keys() const { return order_; }
    std::size_t size() const { return entries_.size(); }

private:
    std::map<std::string, Entry> entries_;
    std::vector<std::string> order_;
};

// A module the start-up loads: its key, its module path, and the loader that builds its value. The
// loader sees the registries as they are at that moment; it throws to report a failed load.
struct ModuleSpec {
    std::string key;
    std::string path;
};

using ModuleLoader = std::function<Registry::Entry()>;

}  // namespace frame
