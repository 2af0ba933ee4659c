#pragma once
// Pex: the loader of particle definition files (library key PEX_IMPORT). A definition is a list of
// tags, one per parameter, in the naming of the particle emitter:
//   <maxParticles value="80"/>  <gravity x="0" y="-20"/>  <startColor red="1" green="0.5" .../>
//   <texture name="spark.png"/>
// load() scans the tags with its own small scanner (no XML parser): a parameter named after the
// tag for "value", tag + "x" / "y" for those two, tag + the attribute with a capital first letter
// otherwise; "data" is ignored. The texture tag gives the texture's file name.

#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace frame {

struct PexParams {
    std::map<std::string, double> numbers;
    std::optional<std::string> textureName;      // from the texture tag
    std::optional<std::string> textureFileName;  // the given texture, else textureName

    std::optional<double> get(const std::string& name) const;
    bool has(const std::string& name) const { return numbers.count(name) != 0; }
};

class Pex {
public:
    static constexpr std::size_t kMaxFileBytes = 4u << 20;

    // Files are read below root, or where the display finds its resources when root is empty.
    explicit Pex(std::filesystem::path root = {}) : root_(std::move(root)) {}

    // Throws std::runtime_error "<path> not found" when the file cannot be read.
    PexParams load(const std::string& path, const std::optional<std::string>& textureFile = std::nullopt) const;
    // The scan and the rules on a text already read.
    static PexParams parse(std::string_view text, const std::optional<std::string>& textureFile = std::nullopt);

private:
    std::filesystem::path root_;
};

}  // namespace frame
