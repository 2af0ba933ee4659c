/*
 * Reads Spine skeleton JSON into a SkeletonData. After parsing, a Reader takes bones first, then
 * slots, skins, events and animations, because slots look up bones, skins look up slots, and
 * animations look up bones, slots and events. Names are turned into indices on the way. A damaged
 * entry is dropped or given a default and the rest is kept; a failed parse or the lack of a usable
 * bone gives nullptr and an error text. readFile() caches results by path and scale and hands out
 * copies.
 */
#include "engine/skeleton/skeleton_json.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/skeleton/animation.h"

namespace engine::skeleton {

using nlohmann::json;

namespace {

// Serves a single read: the warning count covers the whole document. The scale multiplies lengths
// (positions and sizes), never angles or scale factors.
class Reader {
public:
    explicit Reader(double scale) : scale_(scale) {}

    std::shared_ptr<SkeletonData> read(const json& root, std::string* error);

private:
    void warn(const std::string& what) {
        // A damaged file could repeat one fault thousands of times; a few lines tell the story.
        if (++warnings_ <= 20) log::warn("skeleton", what);
    }
    // A missing key, a wrong type and a non-finite number all give the fallback, so callers need
    // no checks of their own and cannot tell these cases apart.
    static double num(const json& j, const char* key, double fallback) {
        if (!j.is_object()) return fallback;
        auto it = j.find(key);
        if (it == j.end() || !it->is_number()) return fallback;
        const double v = it->get<double>();
        return std::isfinite(v) ? v : fallback;
    }
    static bool flag(const json& j, const char* key, bool fallback) {
        if (!j.is_object()) return fallback;
        auto it = j.find(key);
        return it != j.end() && it->is_boolean() ? it->get<bool>() : fallback;
    }
    // The pointer leads into the parsed document and is valid only while that lives. nullptr means
    // absent or not a string, which differs from an empty string.
    static const std::string* str(const json& j, const char* key) {
        if (!j.is_object()) return nullptr;
        auto it = j.find(key);
        return it != j.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
    }
    bool color(const json& j, const char* key, Color& out);
    bool curve(const json& key, Curve& out);

    void readBones(const json& bones, SkeletonData& d);
    void readSlots(const json& slots, SkeletonData& d);
    void readSkins(const json& skins, SkeletonData& d);
    void readEvents(const json& events, SkeletonData& d);
    std::shared_ptr<Animation> readAnimation(const std::string& name, const json& a, const SkeletonData& d);
    template <class T>
    void readCurveKeys(const json& keys, T& timeline, int count, const char* const* fields, const double* defaults,
                       double scale, const std::string& where);

    double scale_;
    int warnings_ = 0;
};

// On failure out is left as it was, so the caller's default colour stands.
bool Reader::color(const json& j, const char* key, Color& out) {
    const std::string* s = str(j, key);
    if (!s) return false;
    // Checking the length and every digit first means that std::stoi below cannot throw, nor
    // accept a sign or a space.
    if ((s->size() != 8 && s->size() != 6) ||
        !std::all_of(s->begin(), s->end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
        warn("bad colour \"" + *s + "\"");
        return false;
    }
    // Takes the i-th pair of hex digits: "ff8000" gives 1, 128 / 255 = 0.502 and 0, and with no
    // fourth pair alpha is 1.
    auto byte = [&](std::size_t i) { return static_cast<float>(std::stoi(s->substr(i * 2, 2), nullptr, 16)) / 255.f; };
    out = {byte(0), byte(1), byte(2), s->size() == 8 ? byte(3) : 1.f};
    return true;
}

bool Reader::curve(const json& key, Curve& out) {
    // Linear is set first, so out holds a usable curve on every path, including an unknown string
    // or a malformed array.
    out = Curve::linear();
    auto it = key.find("curve");
    if (it == key.end()) return true;
    if (it->is_string()) {
        if (*it == "stepped") out = Curve::stepped();
        return true;
    }
    if (it->is_array() && it->size() == 4 &&
        std::all_of(it->begin(), it->end(), [](const json& v) { return v.is_number(); })) {
        double c[4];
        for (int i = 0; i < 4; ++i) c[i] = (*it)[static_cast<std::size_t>(i)].get<double>();
        if (std::all_of(c, c + 4, [](double v) { return std::isfinite(v); })) {
            out = Curve::bezier(c[0], c[1], c[2], c[3]);
            return true;
        }
    }
    warn("bad curve, keeping it linear");
    return true;
}

void Reader::readBones(const json& bones, SkeletonData& d) {
    if (!bones.is_array()) return;
    for (auto& b : bones) {
        const std::string* name = str(b, "name");
        // findBone() sees only the bones kept so far, so the first of two equal names wins and
        // names stay unique.
        if (!name || d.findBone(*name) >= 0) {
            warn("bone without a name or named twice: dropped");
            continue;
        }
        BoneData bd;
        bd.name = *name;
        if (const std::string* parent = str(b, "parent")) {
            // A parent listed later in the file counts as unknown here. This keeps each parent's
            // index below its child's, which the one-pass world transform relies on. Dropping a
            // bone also drops its descendants, since they no longer find their parent.
            bd.parent = d.findBone(*parent);
            if (bd.parent < 0) {
                warn("bone \"" + *name + "\" has an unknown parent: dropped");
                continue;
            }
        }
        bd.length = num(b, "length", 0) * scale_;
        bd.x = num(b, "x", 0) * scale_;
        bd.y = num(b, "y", 0) * scale_;
        bd.rotation = num(b, "rotation", 0);
        bd.scaleX = num(b, "scaleX", 1);
        bd.scaleY = num(b, "scaleY", 1);
        bd.inheritScale = flag(b, "inheritScale", true);
        bd.inheritRotation = flag(b, "inheritRotation", true);
        d.bones.push_back(std::move(bd));
    }
}

void Reader::readSlots(const json& slots, SkeletonData& d) {
    if (!slots.is_array()) return;
    for (auto& s : slots) {
        const std::string* name = str(s, "name");
        const std::string* bone = str(s, "bone");
        const int bi = bone ? d.findBone(*bone) : -1;
        // A dropped slot takes no index: the slots after it move up, and skins and timelines use
        // these final positions because they look names up after this pass.
        if (!name || bi < 0 || d.findSlot(*name) >= 0) {
            warn("slot without a name or a known bone, or named twice: dropped");
            continue;
        }
        SlotData sd;
        sd.name = *name;
        sd.bone = bi;
        color(s, "color", sd.color);
        if (const std::string* att = str(s, "attachment")) sd.attachmentName = *att;
        sd.additive = flag(s, "additive", false);
        d.slots.push_back(std::move(sd));
    }
}

// Files each attachment under its slot's index and its key in the skin. The key is what slots and
// setSkin() look up; name and path only decide which frame is drawn.
void Reader::readSkins(const json& skins, SkeletonData& d) {
    if (!skins.is_object()) return;
    for (auto& [skinName, slotMap] : skins.items()) {
        auto skin = std::make_shared<Skin>(skinName);
        if (slotMap.is_object()) {
            for (auto& [slotName, attMap] : slotMap.items()) {
                const int slot = d.findSlot(slotName);
                if (slot < 0 || !attMap.is_object()) {
                    warn("skin \"" + skinName + "\": unknown slot \"" + slotName + "\"");
                    continue;
                }
                for (auto& [key, a] : attMap.items()) {
                    if (!a.is_object()) continue;
                    const std::string* type = str(a, "type");
                    if (type && *type != "region") continue;  // meshes and boxes are not drawn here
                    auto att = std::make_shared<RegionAttachment>();
                    const std::string* n = str(a, "name");
                    // The name falls back to the key and the path to the name. Key "hand" with
                    // name "hand-open" and no path is found as "hand" and draws the frame
                    // "hand-open".
                    att->name = n ? *n : key;
                    const std::string* path = str(a, "path");
                    att->path = path ? *path : att->name;
                    att->x = num(a, "x", 0) * scale_;
                    att->y = num(a, "y", 0) * scale_;
                    att->rotation = num(a, "rotation", 0);
                    att->scaleX = num(a, "scaleX", 1);
                    att->scaleY = num(a, "scaleY", 1);
                    // The default of 32 is in file units and is scaled as well: at scale 0.5 it
                    // becomes 16. Negative sizes become 0.
                    att->width = std::max(0.0, num(a, "width", 32) * scale_);
                    att->height = std::max(0.0, num(a, "height", 32) * scale_);
                    skin->add(slot, key, std::move(att));
                }
            }
        }
        // This has to come before the move below, which empties skin. The default skin is then one
        // object reachable both ways.
        if (skinName == "default") d.defaultSkin = skin;
        d.skins[skinName] = std::move(skin);
    }
}

void Reader::readEvents(const json& events, SkeletonData& d) {
    if (!events.is_object()) return;
    for (auto& [name, e] : events.items()) {
        EventData ed;
        ed.name = name;
        // Converting a double outside int's range is undefined, so it is clamped first; a fraction
        // is cut off, 2.9 becoming 2.
        ed.intValue = static_cast<int>(std::clamp(num(e, "int", 0), -2147483648.0, 2147483647.0));
        ed.floatValue = num(e, "float", 0);
        if (const std::string* s = str(e, "string")) ed.stringValue = *s;
        d.events[name] = std::move(ed);
    }
}

// Reads keys for the timelines that interpolate numbers. count says how many values a key has, and
// fields and defaults must have that many entries, except for colours, where both are unused and
// may be null.
template <class T>
void Reader::readCurveKeys(const json& keys, T& timeline, int count, const char* const* fields, const double* defaults,
                           double scale, const std::string& where) {
    if (!keys.is_array()) return;
    for (auto& k : keys) {
        Keyframe key;
        key.time = num(k, "time", 0);
        if (std::is_same_v<T, ColorTimeline>) {
            // A fresh colour per key means that a missing or bad one gives opaque white, not the
            // previous key's colour.
            Color c;
            color(k, "color", c);
            key.v[0] = c.r, key.v[1] = c.g, key.v[2] = c.b, key.v[3] = c.a;
        } else {
            // The default is scaled along with read values. A translate key with x = 10 and no y,
            // at scale 0.5, gives 5 and 0.
            for (int i = 0; i < count; ++i) key.v[i] = num(k, fields[i], defaults[i]) * scale;
        }
        curve(k, key.curve);
        // A key without a time counts as 0. A negative time is refused before addKey() sees it,
        // and one refused key does not stop those after it.
        if (key.time < 0 || !timeline.addKey(key)) warn(where + ": key out of time order, dropped");
    }
}

std::shared_ptr<Animation> Reader::readAnimation(const std::string& name, const json& a, const SkeletonData& d) {
    std::vector<std::unique_ptr<Timeline>> timelines;
    double duration = 0;
    // The animation lasts as long as its longest timeline. The duration is read before the move
    // gives the timeline away.
    auto keep = [&](std::unique_ptr<Timeline> t) {
        duration = std::max(duration, t->duration());
        timelines.push_back(std::move(t));
    };
    const std::string where = "animation \"" + name + "\"";

    if (auto it = a.find("bones"); it != a.end() && it->is_object()) {
        for (auto& [boneName, tl] : it->items()) {
            const int bone = d.findBone(boneName);
            if (bone < 0 || !tl.is_object()) {
                warn(where + ": unknown bone \"" + boneName + "\"");
                continue;
            }
            for (auto& [kind, keys] : tl.items()) {
                static const char* const rot[] = {"angle"};
                static const char* const xy[] = {"x", "y"};
                // Omitted angles and offsets are 0, but an omitted scale factor must be 1, as 0
                // would collapse the bone along that axis.
                static const double zero[] = {0, 0}, one[] = {1, 1};
                if (kind == "rotate") {
                    auto t = std::make_unique<RotateTimeline>(bone);
                    readCurveKeys(keys, *t, 1, rot, zero, 1, where);
                    keep(std::move(t));
                } else if (kind == "translate") {
                    auto t = std::make_unique<TranslateTimeline>(bone);
                    // Of the three bone timelines only this one holds lengths, so it alone gets
                    // the file scale.
                    readCurveKeys(keys, *t, 2, xy, zero, scale_, where);
                    keep(std::move(t));
                } else if (kind == "scale") {
                    auto t = std::make_unique<ScaleTimeline>(bone);
                    readCurveKeys(keys, *t, 2, xy, one, 1, where);
                    keep(std::move(t));
                } else {
                    warn(where + ": bone timeline \"" + kind + "\" is not supported");
                }
            }
        }
    }

    if (auto it = a.find("slots"); it != a.end() && it->is_object()) {
        for (auto& [slotName, tl] : it->items()) {
            const int slot = d.findSlot(slotName);
            if (slot < 0 || !tl.is_object()) {
                warn(where + ": unknown slot \"" + slotName + "\"");
                continue;
            }
            for (auto& [kind, keys] : tl.items()) {
                if (kind == "color") {
                    auto t = std::make_unique<ColorTimeline>(slot);
                    readCurveKeys(keys, *t, 4, nullptr, nullptr, 1, where);
                    keep(std::move(t));
                } else if (kind == "attachment" && keys.is_array()) {
                    auto t = std::make_unique<AttachmentTimeline>(slot);
                    for (auto& k : keys) {
                        // A missing or null name stays nullopt, which is kept apart from an empty
                        // string.
                        std::optional<std::string> att;
                        if (const std::string* n = str(k, "name")) att = *n;
                        const double time = num(k, "time", 0);
                        if (time < 0 || !t->addKey(time, std::move(att))) warn(where + ": attachment key dropped");
                    }
                    keep(std::move(t));
                } else {
                    warn(where + ": slot timeline \"" + kind + "\" is not supported");
                }
            }
        }
    }

    if (auto it = a.find("events"); it != a.end() && it->is_array()) {
        auto t = std::make_unique<EventTimeline>();
        for (auto& k : *it) {
            const std::string* en = str(k, "name");
            // A key without a name gets the end iterator, so it takes the same path as an unknown
            // event.
            auto ed = en ? d.events.find(*en) : d.events.end();
            if (ed == d.events.end()) {
                warn(where + ": unknown event, dropped");
                continue;
            }
            Event ev;
            ev.name = ed->second.name;
            ev.time = num(k, "time", 0);
            // The event's definition supplies what the key leaves out: with a defined int of 3, a
            // key without "int" fires with 3.
            ev.intValue = static_cast<int>(std::clamp(num(k, "int", ed->second.intValue), -2147483648.0, 2147483647.0));
            ev.floatValue = num(k, "float", ed->second.floatValue);
            const std::string* s = str(k, "string");
            ev.stringValue = s ? *s : ed->second.stringValue;
            if (ev.time < 0 || !t->addKey(std::move(ev))) warn(where + ": event key out of time order, dropped");
        }
        keep(std::move(t));
    }

    // Both spellings are accepted; when a file has both, "drawOrder" is used and the other
    // ignored.
    auto order = a.find("drawOrder");
    if (order == a.end()) order = a.find("draworder");
    if (order != a.end() && order->is_array()) {
        auto t = std::make_unique<DrawOrderTimeline>();
        const int n = static_cast<int>(d.slots.size());
        for (auto& k : *order) {
            const double time = num(k, "time", 0);
            // Stays nullopt when the key has no offsets array, so the timeline is told "no order
            // given" instead of an explicit list.
            std::optional<std::vector<int>> drawOrder;
            auto offsets = k.is_object() ? k.find("offsets") : k.end();
            bool ok = true;
            if (k.is_object() && offsets != k.end() && offsets->is_array()) {
                // Maps each drawing place to a slot index, with -1 for a free place. With four
                // slots and slot 0 shifted by 2, place 2 gets slot 0, unchanged becomes 1, 2, 3,
                // and the fill from the back gives 1, 2, 0, 3.
                std::vector<int> result(static_cast<std::size_t>(n), -1);
                std::vector<int> unchanged;
                int original = 0;
                for (auto& off : *offsets) {
                    const std::string* sn = str(off, "slot");
                    // An unknown slot gives -1, which the test below refuses together with
                    // repeated or unordered slots, because original never drops below 0. The range
                    // is tested before the sum is used as an index, and whole shifts keep the cast
                    // exact.
                    const int slot = sn ? d.findSlot(*sn) : -1;
                    const double shift = num(off, "offset", 0);
                    // Offsets come in slot order; each moves one slot to a free place.
                    if (slot < original || shift != std::floor(shift) || slot + shift < 0 || slot + shift >= n ||
                        result[static_cast<std::size_t>(slot + shift)] != -1) {
                        ok = false;
                        break;
                    }
                    while (original != slot) unchanged.push_back(original++);
                    // original is the first slot not yet dealt with, so the increment also marks
                    // this one as done.
                    result[static_cast<std::size_t>(slot + shift)] = original++;
                }
                while (ok && original < n) unchanged.push_back(original++);
                // Walking both lists from the back keeps the slots that were not moved in their
                // relative order.
                for (int i = n - 1; ok && i >= 0; --i) {
                    if (result[static_cast<std::size_t>(i)] != -1) continue;
                    if (unchanged.empty()) {
                        ok = false;
                        break;
                    }
                    result[static_cast<std::size_t>(i)] = unchanged.back();
                    unchanged.pop_back();
                }
                if (ok) drawOrder = std::move(result);
            }
            // One bad offset discards the whole key, since a partial order could repeat or miss
            // slots. Other keys are unaffected.
            if (!ok || time < 0 || !t->addKey(time, std::move(drawOrder))) warn(where + ": draw-order key dropped");
        }
        keep(std::move(t));
    }

    return std::make_shared<Animation>(name, std::move(timelines), duration);
}

std::shared_ptr<SkeletonData> Reader::read(const json& root, std::string* error) {
    // This check also protects root["bones"] below: on a const json object, operator[] requires
    // the key to exist.
    if (!root.is_object() || !root.contains("bones")) {
        if (error) *error = "not a skeleton: no bones";
        return nullptr;
    }
    auto d = std::make_shared<SkeletonData>();
    if (auto it = root.find("skeleton"); it != root.end()) {
        d->width = num(*it, "width", 0) * scale_;
        d->height = num(*it, "height", 0) * scale_;
    }
    readBones(root["bones"], *d);
    // Without bones every slot and bone timeline would be dropped too, so this is an error and not
    // a warning.
    if (d->bones.empty()) {
        if (error) *error = "not a skeleton: no usable bone";
        return nullptr;
    }
    if (auto it = root.find("slots"); it != root.end()) readSlots(*it, *d);
    if (auto it = root.find("skins"); it != root.end()) readSkins(*it, *d);
    if (auto it = root.find("events"); it != root.end()) readEvents(*it, *d);
    // Animations come last because their timelines store bone and slot indices and copy event
    // defaults, all of which must be final.
    if (auto it = root.find("animations"); it != root.end() && it->is_object())
        for (auto& [name, a] : it->items())
            if (a.is_object()) d->animations[name] = readAnimation(name, a, *d);
    return d;
}

std::shared_ptr<SkeletonData> readParsed(const ParsedJson& parsed, double scale, std::string* error) {
    if (!parsed.ok()) {
        if (error) *error = std::string("skeleton file: ") + parsed.problem();
        return nullptr;
    }
    // A non-finite scale would spoil every length, so it is replaced by 1.
    return Reader(std::isfinite(scale) ? scale : 1).read(parsed.value, error);
}

}  // namespace

std::shared_ptr<SkeletonData> readSkeletonData(std::string_view text, double scale, std::string* error,
                                               const JsonLimits& limits) {
    return readParsed(parseJson(text, limits), scale, error);
}

std::shared_ptr<SkeletonData> SkeletonJson::readFile(const std::string& path, double scale) {
    // The scale is part of the key because lengths are stored already scaled; one file at two
    // scales is read twice.
    const auto key = std::make_pair(path, scale);
    auto it = cache_.find(key);
    if (it == cache_.end()) {
        const std::filesystem::path full = root_.empty() ? std::filesystem::path(path) : root_ / path;
        std::string error;
        auto data = readParsed(parseJsonFile(full, kSkeletonLimits), scale, &error);
        // A failure is logged but not cached, so a later call tries the file again.
        if (!data) {
            log::error("skeleton", full.string() + ": " + error);
            return nullptr;
        }
        it = cache_.emplace(key, std::move(data)).first;
    }
    // The copy gives the caller its own bones and slots to change while the cached one stays as
    // read; skins and animations are shared between copies.
    return std::make_shared<SkeletonData>(*it->second);
}

}  // namespace engine::skeleton
