#pragma once
// An ordered list of listeners that may be added to or removed from while it is being walked.
// Listeners added during a walk run from the next walk on; one removed during a walk does not run
// again, not even later in the same walk.
//
// A walk allocates nothing: listeners are called where they are stored. The entries live in a
// deque, which keeps them in place when one is added during a walk, and a removed entry keeps its
// closure until the outermost walk ends, so a listener may remove itself while it runs.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <utility>

namespace engine {

using ListenerId = std::uint64_t;

template <class Fn>
class ListenerList {
public:
    ListenerId add(Fn fn) {
        ListenerId id = ++lastId_;
        entries_.push_back({id, std::move(fn), true});
        return id;
    }

    bool remove(ListenerId id) {
        for (auto& e : entries_) {
            if (e.id == id && e.alive) {
                e.alive = false;
                if (depth_ == 0) compact();
                return true;
            }
        }
        return false;
    }

    void clear() {
        for (auto& e : entries_) e.alive = false;
        if (depth_ == 0) compact();
    }

    bool empty() const {
        for (auto& e : entries_)
            if (e.alive) return false;
        return true;
    }

    std::size_t size() const {
        std::size_t n = 0;
        for (auto& e : entries_) n += e.alive ? 1 : 0;
        return n;
    }

    // Calls visit(fn) for each live listener in order; visit returns true to stop the walk.
    template <class Visit>
    bool walk(Visit&& visit) {
        ++depth_;
        bool stopped = false;
        const std::size_t n = entries_.size();
        for (std::size_t i = 0; i < n && !stopped; ++i) {
            Entry& e = entries_[i];
            if (e.alive) stopped = visit(e.fn);
        }
        if (--depth_ == 0) compact();
        return stopped;
    }

private:
    struct Entry {
        ListenerId id;
        Fn fn;
        bool alive;
    };
    void compact() {
        std::erase_if(entries_, [](const Entry& e) { return !e.alive; });
    }
    std::deque<Entry> entries_;
    ListenerId lastId_ = 0;
    int depth_ = 0;
};

}  // namespace engine
