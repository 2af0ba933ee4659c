/*
 * Parses JSON under a byte limit and a nesting limit, and reports failure as a status instead of
 * an exception. A file is measured, read and handed to parseJson(), which checks the size again
 * and feeds the text to CappedBuilder. The builder grows the document event by event, and
 * returning false from an event ends the parse. A half-built document is dropped, so value is
 * filled only when the status is Ok.
 */
#include "engine/core/json_guard.h"

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace engine {

namespace {

using nlohmann::json;

// Builds the document from the parser's events, as the library's own builder does, and stops the
// parse at the first container that would go past the depth cap.
class CappedBuilder {
public:
    CappedBuilder(json& root, int maxDepth) : root_(root), maxDepth_(maxDepth) {}

    bool tooDeep() const { return tooDeep_; }

    bool null() { return add(nullptr); }
    bool boolean(bool v) { return add(v); }
    bool number_integer(json::number_integer_t v) { return add(v); }
    bool number_unsigned(json::number_unsigned_t v) { return add(v); }
    bool number_float(json::number_float_t v, const json::string_t&) { return add(v); }
    // Copied, not moved: the lexer keeps the buffer it grew for the next string.
    bool string(json::string_t& v) { return add(v); }
    bool binary(json::binary_t& v) { return add(json::binary(std::move(v))); }

    bool start_object(std::size_t) { return open(json::value_t::object); }
    bool key(json::string_t& k) {
        // A repeated key finds the existing member, and the next value overwrites it:
        // {"a":1,"a":2} ends with a = 2.
        member_ = &stack_.back()->get_ref<json::object_t&>()[std::move(k)];
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(json::value_t::array); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    template <typename V>
    json* place(V&& v) {
        // An empty stack means this value is the document itself; otherwise it goes to the end of
        // the open array or into the member named by the last key.
        if (stack_.empty()) {
            root_ = json(std::forward<V>(v));
            return &root_;
        }
        json& parent = *stack_.back();
        if (parent.is_array()) {
            auto& items = parent.get_ref<json::array_t&>();
            items.emplace_back(std::forward<V>(v));
            return &items.back();
        }
        *member_ = json(std::forward<V>(v));
        return member_;
    }
    template <typename V>
    bool add(V&& v) {
        place(std::forward<V>(v));
        return true;
    }
    bool open(json::value_t kind) {
        // The stack size is the number of containers already open. With maxDepth 2, [[1]] passes
        // and the third bracket of [[[1]]] stops the parse; plain values do not count.
        if (static_cast<int>(stack_.size()) >= maxDepth_) {
            tooDeep_ = true;
            return false;
        }
        // A container's element is never moved while it is open: its parent takes nothing else
        // until it closes.
        stack_.push_back(place(kind));
        return true;
    }
    bool close() {
        stack_.pop_back();
        return true;
    }

    json& root_;
    int maxDepth_;
    // The open containers, outermost first. The pointers lead into root_ and own nothing.
    std::vector<json*> stack_;
    json* member_ = nullptr;
    bool tooDeep_ = false;
};

}  // namespace

const char* ParsedJson::problem() const {
    switch (status) {
        case Status::Ok: return "";
        case Status::NotJson: return "not JSON";
        case Status::TooLarge: return "too large";
        case Status::TooDeep: return "nested too deeply";
        case Status::Unreadable: return "cannot be read";
    }
    return "";
}

ParsedJson parseJson(std::string_view text, const JsonLimits& limits) {
    ParsedJson out;
    if (text.size() > limits.maxBytes) {
        out.status = ParsedJson::Status::TooLarge;
        return out;
    }
    json doc;
    CappedBuilder builder(doc, limits.maxDepth);
    if (json::sax_parse(text.data(), text.data() + text.size(), &builder)) {
        out.status = ParsedJson::Status::Ok;
        out.value = std::move(doc);
    } else {
        // The parser returns false for both a syntax error and the depth cap, so the builder's
        // flag tells them apart.
        out.status = builder.tooDeep() ? ParsedJson::Status::TooDeep : ParsedJson::Status::NotJson;
    }
    return out;
}

ParsedJson parseJsonFile(const std::filesystem::path& file, const JsonLimits& limits) {
    ParsedJson out;
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) {
        out.status = ParsedJson::Status::Unreadable;
        return out;
    }
    // Checked before the buffer is allocated, so an oversized file is never read into memory.
    if (size > limits.maxBytes) {
        out.status = ParsedJson::Status::TooLarge;
        return out;
    }
    std::ifstream in(file, std::ios::binary);
    // The extra byte makes a file of unchanged size run into its end, and shows when one that was
    // exactly at the limit has grown: parseJson() then finds it too large.
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    // Reaching the end sets the fail bit too, so a failed read counts as an error only without
    // eof. A 10-byte file is asked for 11 bytes, and gcount() then trims the text to 10.
    if (!in || (!in.read(text.data(), static_cast<std::streamsize>(text.size())) && !in.eof())) {
        out.status = ParsedJson::Status::Unreadable;
        return out;
    }
    text.resize(static_cast<std::size_t>(in.gcount()));
    return parseJson(text, limits);
}

}  // namespace engine
