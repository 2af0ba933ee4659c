/*
 * Reads a particle definition into a flat map of numbers plus a texture name. load() finds and
 * reads the file whole, then hands the text to parse(), which walks from one "<" to the next and
 * passes each opening tag to apply(). That splits the attributes into name and value tokens and
 * stores each pair under a key built from tag and attribute. The life span and texture rules run
 * last, since they need the complete map.
 */
#include "frame/pex.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "engine/display/image.h"

namespace frame {

namespace {

// The cast matters: std::isalnum has undefined behaviour for negative char values, which bytes
// outside ASCII can give.
bool nameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool tokenChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-'; }

// Runs of letters, digits, "." and "-": attribute names and values alike, quotes and "=" between.
std::vector<std::string_view> tokens(std::string_view attrs) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < attrs.size()) {
        while (i < attrs.size() && !tokenChar(attrs[i])) ++i;
        const std::size_t start = i;
        while (i < attrs.size() && tokenChar(attrs[i])) ++i;
        if (i > start) out.push_back(attrs.substr(start, i - start));
    }
    return out;
}

std::optional<double> toNumber(std::string_view token) {
    // strtod needs a terminated string, which a string_view does not promise, hence the copy.
    const std::string s(token);
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // The whole token must be a number: "80" passes, "80px" stops before the end and is refused,
    // and a value that overflows to infinity is refused too.
    if (s.empty() || end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

void apply(PexParams& out, std::string_view tag, std::string_view attrs) {
    const auto t = tokens(attrs);
    // Tokens are taken in pairs, name then value; a last name without a value is dropped.
    for (std::size_t i = 0; i + 1 < t.size(); i += 2) {
        const std::string_view attr = t[i], value = t[i + 1];
        if (tag == "texture") {
            if (attr == "name") out.textureName = std::string(value);
            continue;
        }
        std::string key(tag);
        if (attr == "value") {
        } else if (attr == "x" || attr == "y") {
            // The axis letter stays lower case: gravity with y="-20" is stored as "gravityy" =
            // -20.
            key += attr;
        } else if (attr == "data") {
            continue;
        } else {
            std::string a(attr);
            // startColor with red="1" becomes "startColorRed" = 1. Tokens are never empty, so a[0]
            // exists.
            a[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(a[0])));
            key += a;
        }
        // A value that is no number leaves the map as it was; a repeated key keeps the last
        // number.
        if (auto n = toNumber(value)) out.numbers[key] = *n;
    }
}

}  // namespace

std::optional<double> PexParams::get(const std::string& name) const {
    auto it = numbers.find(name);
    if (it == numbers.end()) return std::nullopt;
    return it->second;
}

PexParams Pex::parse(std::string_view text, const std::optional<std::string>& textureFile) {
    PexParams out;
    std::size_t pos = 0;
    while ((pos = text.find('<', pos)) != std::string_view::npos) {
        std::size_t i = pos + 1;
        const bool closing = i < text.size() && text[i] == '/';
        if (closing) ++i;
        const std::size_t nameStart = i;
        while (i < text.size() && nameChar(text[i])) ++i;
        const std::size_t end = text.find('>', i);
        if (i == nameStart || end == std::string_view::npos) {
            // Not a tag ("<?xml", "<!--", a lone "<"): the scan goes on after this "<".
            ++pos;
            continue;
        }
        const std::string_view name = text.substr(nameStart, i - nameStart);
        std::string_view attrs = text.substr(i, end - i);
        if (!attrs.empty() && attrs.back() == '/') attrs.remove_suffix(1);
        pos = end + 1;
        // Closing tags carry no parameters, and the root element's attributes are not emitter
        // settings.
        if (closing || name == "particleEmitterConfig") continue;
        apply(out, name, attrs);
    }
    // The emitter reads the life span under its other spelling; without one there is neither.
    if (auto life = out.get("particleLifeSpan")) {
        // A life span of 0 is raised to 1 under both spellings.
        if (*life == 0) out.numbers["particleLifeSpan"] = 1;
        out.numbers["particleLifespan"] = out.numbers["particleLifeSpan"];
    } else {
        out.numbers.erase("particleLifespan");
    }
    // A texture given by the caller wins over the one named in the text.
    out.textureFileName = textureFile ? textureFile : out.textureName;
    return out;
}

PexParams Pex::load(const std::string& path, const std::optional<std::string>& textureFile) const {
    const std::filesystem::path file = root_.empty() ? engine::display::resolveResource(path) : root_ / path;
    std::ifstream in(file, std::ios::binary);
    // With an error code file_size reports failure without throwing, so a missing file ends in the
    // same "not found" error as an oversized or short read.
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (!in || ec || size > kMaxFileBytes) throw std::runtime_error(path + " not found");
    std::string text(static_cast<std::size_t>(size), '\0');
    if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) throw std::runtime_error(path + " not found");
    return parse(text, textureFile);
}

}  // namespace frame
