#pragma once
// The array helpers of the codecs. Positions count from 1, as the wire tables do.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

namespace pomelo::functions {

// Copies count entries of source, from sourcePos on, into destination from destPos on. Does
// nothing without both lists or for count 0 or less; a source that ends early ends the copy, and the
// destination grows as needed (a gap before destPos is filled with default values).
template <class T>
void copyArray(std::vector<T>* destination, long long destPos, const std::vector<T>* source, long long sourcePos,
               long long count) {
    if (!destination || !source || count <= 0 || destPos < 1 || sourcePos < 1) return;
    for (long long k = 0; k < count; ++k) {
        const auto from = static_cast<std::size_t>(sourcePos - 1 + k);
        if (from >= source->size()) return;
        const auto to = static_cast<std::size_t>(destPos - 1 + k);
        if (to >= destination->size()) destination->resize(to + 1);
        (*destination)[to] = (*source)[from];
    }
}

// Entries first..last. first defaults to 1, last to the length; a negative last counts from the
// end (-1 is the last entry); a last beyond the length is cut to it; a first below 1 or beyond the
// length gives an empty list.
template <class T>
std::vector<T> sliceTable(const std::vector<T>& list, std::optional<long long> first = std::nullopt,
                          std::optional<long long> last = std::nullopt) {
    const auto n = static_cast<long long>(list.size());
    const long long a = first.value_or(1);
    long long b = last.value_or(n);
    if (b < 0) b = n + b + 1;
    b = std::min(b, n);
    if (a < 1 || a > n || b < a) return {};
    return std::vector<T>(list.begin() + (a - 1), list.begin() + b);
}

}  // namespace pomelo::functions
