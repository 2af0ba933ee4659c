// Stand-in skeletons (Spine 2.1 JSON) for the fighters and the effects, with every skin, slot and
// animation the game plays, and the atlases of the frames their attachments draw.
//
// Fighters stand with their feet at y = 0 and are about 230 units tall, and face left in their
// setup pose: the game flips a figure to face right. "Light" slots are white in the atlas so that
// the player's tint shows on them.

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "generator.h"
#include "skeletons_atlas.h"

namespace {

using assetgen::skel::Atlas;
using assetgen::skel::Frame;
using assetgen::skel::Look;
using nlohmann::json;

// --- building the JSON -------------------------------------------------------------------------

struct Key {
    // Seconds from the start of the animation. Keys are listed in ascending time, the order Spine
    // expects in a timeline.
    double time;
    // Values in the order of the field names given to put(): one angle for rotate, x and y for
    // translate and scale.
    std::vector<double> v;
    // Shapes the stretch from this key to the next, so the last key of a timeline needs none.
    json curve = nullptr;  // nullptr: linear
};

// Collects bones, slots, skins and animations as JSON in memory until write() puts them in one
// document. Bones must be added parent first, and slots from back to front, because Spine reads
// both lists in order. Names are plain strings that tie the sections together: an animation key
// works only if its bone, slot and attachment names match those added elsewhere.
class SkeletonFile {
public:
    // Everything written from now on mirrored left to right: x and rotations change sign.
    void mirrorX(bool on) { mirror_ = on ? -1 : 1; }

    // An empty parent makes the root. Zero values are left out because Spine reads a missing field
    // as 0; a mirrored 0 becomes -0, which still compares equal to 0 and is left out too.
    void bone(const std::string& name, const std::string& parent, double x, double y, double rotation = 0,
              double length = 0) {
        x *= mirror_;
        rotation *= mirror_;
        json b = {{"name", name}};
        if (!parent.empty()) b["parent"] = parent;
        if (x != 0) b["x"] = x;
        if (y != 0) b["y"] = y;
        if (rotation != 0) b["rotation"] = rotation;
        if (length != 0) b["length"] = length;
        bones_.push_back(b);
    }
    // The order of calls is the drawing order. Without an attachment the slot is empty in the
    // setup pose and shows something only once an animation sets it.
    void slot(const std::string& name, const std::string& bone, const std::optional<std::string>& attachment) {
        json s = {{"name", name}, {"bone", bone}};
        if (attachment) s["attachment"] = *attachment;
        slots_.push_back(s);
    }
    // The key is the name that slots and animations use, while the frame is the picture in the
    // atlas. Because of this split one animation can serve several skins: "Lightwaist" may draw
    // "Robo/Waistlight" in one skin and "Sniper/Light_waist" in another.
    void region(const std::string& skin, const std::string& slot, const std::string& key, const std::string& frame,
                double w, double h, double x = 0, double y = 0, double rotation = 0) {
        x *= mirror_;
        rotation *= mirror_;
        json a = {{"width", w}, {"height", h}};
        // Spine falls back to the key as the picture's name, so the name is written only when the
        // two differ.
        if (frame != key) a["name"] = frame;
        if (x != 0) a["x"] = x;
        if (y != 0) a["y"] = y;
        if (rotation != 0) a["rotation"] = rotation;
        skins_[skin][slot][key] = a;
    }

    // Animation keys: rotate {t, angle}, translate and scale {t, x, y}.
    void rotate(const std::string& anim, const std::string& bone, std::vector<Key> keys) {
        // The keys are taken by value, so the sign can be changed in place without touching the
        // caller's list.
        for (auto& k : keys)
            if (!k.v.empty()) k.v[0] *= mirror_;
        // Indexing creates the missing levels, and the first push_back turns the null at the end
        // into an array. A second call for the same animation and bone would append to the first
        // timeline, not replace it.
        put(anims_[anim]["bones"][bone]["rotate"], keys, {"angle"});
    }
    void translate(const std::string& anim, const std::string& bone, std::vector<Key> keys) {
        // Only x changes sign; up and down are the same in a mirrored figure.
        for (auto& k : keys)
            if (!k.v.empty()) k.v[0] *= mirror_;
        put(anims_[anim]["bones"][bone]["translate"], keys, {"x", "y"});
    }
    // Not mirrored, since a scale is a size factor without a side; a negative x would flip the
    // picture itself.
    void scale(const std::string& anim, const std::string& bone, const std::vector<Key>& keys) {
        put(anims_[anim]["bones"][bone]["scale"], keys, {"x", "y"});
    }
    // A key without a name is written as JSON null, which empties the slot from that time on.
    // Attachments don't blend: each one holds until the next key.
    void attachment(const std::string& anim, const std::string& slot,
                    const std::vector<std::pair<double, std::optional<std::string>>>& keys) {
        json& out = anims_[anim]["slots"][slot]["attachment"];
        for (auto& [t, name] : keys) out.push_back({{"time", t}, {"name", name ? json(*name) : json(nullptr)}});
    }
    // Colours are hex strings in the order red, green, blue, alpha, so "ffffff00" is white and
    // fully transparent. Unlike attachments, they blend from key to key.
    void color(const std::string& anim, const std::string& slot,
               const std::vector<std::pair<double, std::string>>& keys) {
        json& out = anims_[anim]["slots"][slot]["color"];
        for (auto& [t, c] : keys) out.push_back({{"time", t}, {"color", c}});
    }

    // Nested pairs that begin with a string become JSON objects here, which is how nlohmann::json
    // reads such initialiser lists. The members are only read, so call this after the last bone,
    // slot, region and key have been added.
    void write(const assetgen::Context& ctx, const std::string& path, double width, double height) const {
        json doc = {{"skeleton", {{"hash", "stand-in"}, {"spine", "2.1.27"}, {"width", width}, {"height", height}}},
                    {"bones", bones_},
                    {"slots", slots_},
                    {"skins", skins_},
                    {"animations", anims_}};
        std::ofstream(assetgen::outputFile(ctx, path)) << doc.dump(1) << "\n";
    }

private:
    // Appends one object per key, pairing the values with the field names by position.
    static void put(json& out, const std::vector<Key>& keys, const std::vector<const char*>& fields) {
        for (auto& k : keys) {
            json j = {{"time", k.time}};
            // Stops at the shorter of the two lists, so a key with too few values leaves out the
            // remaining fields.
            for (std::size_t i = 0; i < fields.size() && i < k.v.size(); ++i) j[fields[i]] = k.v[i];
            if (!k.curve.is_null()) j["curve"] = k.curve;
            out.push_back(j);
        }
    }

    // Bones and slots are arrays because their order matters; skins and animations are objects
    // looked up by name. Starting them as empty containers keeps an unused section from being
    // written as null.
    json bones_ = json::array(), slots_ = json::array(), skins_ = json::object(), anims_ = json::object();
    // Either 1 or -1, multiplied into x and rotation as they arrive, so mirrorX() affects only
    // later calls.
    double mirror_ = 1;
};

// Control points of a Bezier curve, x and y of the first and then of the second. The curve leaves
// and arrives flat, so a movement starts and stops gently and is halfway at half time.
const json kEase = json::array({0.25, 0, 0.75, 1});
const json kStepped = "stepped";

// --- fighters ------------------------------------------------------------------------------------

struct Part {
    // The slot name is also what fighterAnimations() addresses, so renaming one means changing it
    // there and in kBodySlots.
    const char* slot;
    const char* bone;
    const char* key;    // attachment key, shared by every skin
    const char* frame;  // frame part in the folder ("" when the skin's folder style names it)
    // Size and offset from the bone, for a figure facing right. The size serves twice: as the
    // drawn size in the skeleton and, cut to whole numbers, as the frame's size in the atlas.
    double w, h, x, y;
};

// Back to front.
const Part kParts[] = {
    {"Armright", "armR", "Armright", "Armright", 22, 60, 0, -25},
    {"Thighright", "thighR", "Thighright", "Thighright", 26, 55, 0, -25},
    {"Legright", "legR", "Legright", "Legright", 22, 55, 0, -25},
    {"Footright", "footR", "Footright", "Footright", 36, 16, 6, 0},
    {"Waist", "hip", "Waist", "Waist", 60, 30, 0, 0},
    {"Lightwaist", "hip", "Lightwaist", "", 50, 10, 0, 0},
    {"Chest", "torso", "Chest", "Chest", 70, 80, 0, 35},
    {"Lightchest", "torso", "Lightchest", "", 40, 30, 0, 40},
    {"Thighleft", "thighL", "Thighleft", "Thighleft", 26, 55, 0, -25},
    {"Legleft", "legL", "Legleft", "Legleft", 22, 55, 0, -25},
    {"Footleft", "footL", "Footleft", "Footleft", 36, 16, 6, 0},
    {"Head", "head", "Head", "Head", 64, 64, 0, 28},
    {"Eyes", "head", "Eyes1", "Eyes1", 30, 10, 12, 32},
    {"Gun", "gun", "Gun", "Gun", 70, 24, 20, 0},
    {"Muzzleflash", "muzzle", "Muzzleflash", "", 40, 30, 10, 0},
    {"Armleft", "armL", "Armleft", "Armleft", 22, 60, 0, -25},
    {"Lightarmleft", "armL", "Lightarm", "", 10, 40, 0, -25},
};

// The same slots as in kParts, and to be kept in step with it: Death empties the slots listed
// here, so a part added only to kParts would stay visible through the blast.
const char* const kBodySlots[] = {"Armright", "Thighright", "Legright",    "Footright", "Waist",       "Lightwaist",
                                  "Chest",    "Lightchest", "Thighleft",   "Legleft",   "Footleft",    "Head",
                                  "Eyes",     "Gun",        "Muzzleflash", "Armleft",   "Lightarmleft"};

// Parts the atlases hold beyond what the skeletons draw, up to each folder's frame count.
const char* const kSpareParts[] = {"Shoulderleft",
                                   "Shoulderright",
                                   "Padleft",
                                   "Padright",
                                   "Wristleft",
                                   "Wristright",
                                   "Kneeleft",
                                   "Kneeright",
                                   "Mouth1",
                                   "Mouth2",
                                   "Mouth3",
                                   "Light_armright",
                                   "Light_legleft",
                                   "Light_legright",
                                   "Light_head",
                                   "Light_thighleft",
                                   "Light_thighright",
                                   "Hair",
                                   "Belt",
                                   "Backpack",
                                   "Mouth4",
                                   "Light_gun",
                                   "Light_shoulderleft",
                                   "Light_shoulderright",
                                   "Light_kneeleft"};

// Describes one folder of frames in an atlas. The same flags steer the skeleton's regions in
// writeFighter() and the frames in folderFrames(), which keeps the two in agreement.
struct Folder {
    std::string name;  // "Heavygunner1"
    // Has no default, so whoever builds a Folder must set it. It also picks between the two sets
    // of death effect frames.
    bool roboStyle;    // light parts named "Chestlight" rather than "Light_chest"
    bool gun = true;
    bool heavyFlash = false;
    // Frames are numbered from Eyes1. The celebrations use up to Eyes4, so a folder needs at least
    // four.
    int eyes = 4;
    // Checked, not just informative: folderFrames() throws when it can't arrive at exactly this
    // number.
    int frames = 0;  // the folder's frame count in its atlas
    // Also covers the charglow frame. The first folder of a fighter needs it, because
    // writeFighter() draws the shared effects from there.
    bool deathEffect = true;
    bool headExplode = false;
};

// Any key other than the waist and the chest is taken to be the left arm, so a new light part
// needs its own case here. "Lightchest" gives "Chestlight" in robo style and "Light_chest"
// otherwise.
std::string lightFrame(const Folder& f, const std::string& key) {
    const std::string part = key == "Lightwaist" ? "waist" : key == "Lightchest" ? "chest" : "armleft";
    if (f.roboStyle) {
        std::string p = part;
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF.
        p[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(p[0])));
        return p + "light";
    }
    return "Light_" + part;
}

// The muzzle flash is tested first: its frame in kParts is empty too, and lightFrame() would turn
// it into an arm light.
std::string frameOf(const Folder& f, const Part& p) {
    if (std::string(p.key) == "Muzzleflash") return f.heavyFlash ? "Muzzleflashheavy" : "Muzzleflash";
    if (std::string(p.frame).empty()) return lightFrame(f, p.key);
    return p.frame;
}

// Gives 12 names in robo style and 11 otherwise, plus 7 for an exploding head. What follows the
// slash becomes the attachment key in writeFighter() and in the Death animation, and the list
// order sets the order of the blast.
std::vector<std::string> deathFrames(const Folder& f) {
    std::vector<std::string> out;
    if (!f.deathEffect) return out;
    if (f.roboStyle) {
        for (int i = 1; i <= 8; ++i) out.push_back("Deatheffect/explode" + std::to_string(i));
        out.push_back("Deatheffect/explodeglow");
        for (int i = 1; i <= 3; ++i) out.push_back("Deatheffect/shock" + std::to_string(i));
    } else {
        for (int i = 1; i <= 8; ++i) out.push_back("Deatheffect2/explode_" + std::to_string(i));
        for (int i = 1; i <= 3; ++i) out.push_back("Deatheffect2/shock" + std::to_string(i));
    }
    if (f.headExplode)
        for (int i = 1; i <= 7; ++i) out.push_back("Headexplode/deatheffect" + std::to_string(i));
    return out;
}

// The first match wins, and light comes first so that it covers both spellings, "Waistlight" and
// "Light_waist". Names are given without their folder, and rfind(text, 0) == 0 means "starts
// with".
Look lookOf(const std::string& part) {
    if (part.find("light") != std::string::npos || part.find("Light") != std::string::npos) return Look::Light;
    if (part.rfind("Eyes", 0) == 0 || part.rfind("Mouth", 0) == 0) return Look::Dark;
    // The head's frames are called "Headexplode/deatheffect1" with a small d, so the search for
    // "Deatheffect" misses them and they need a test of their own.
    if (part.rfind("Muzzle", 0) == 0 || part == "charglow" || part == "Gunglow" ||
        part.find("Deatheffect") != std::string::npos || part.find("Headexplode") != std::string::npos)
        return Look::Glow;
    return Look::Body;
}

// The frames of one folder, exactly `frames` of them; `share` names rectangles packed once.
std::vector<Frame> folderFrames(const Folder& f, const std::string& atlasKey) {
    std::vector<Frame> out;
    auto add = [&](const std::string& part, int w, int h, std::string share = {}) {
        // The atlas name goes in front of the share name, so folders in the same image can share a
        // rectangle while those in different images can't.
        out.push_back({f.name + "/" + part, w, h, lookOf(part), share.empty() ? "" : atlasKey + ":" + share});
    };
    for (const Part& p : kParts) {
        const std::string frame = frameOf(f, p);
        if (std::string(p.key) == "Gun" && !f.gun) continue;
        // The loop over f.eyes below adds Eyes1 with the others; taking it here as well would
        // count it twice.
        if (std::string(p.key) == "Eyes1") continue;
        std::string share;
        if (frame.rfind("Muzzleflash", 0) == 0) share = "muzzle";
        // Robo1 and Robo2 lie in the same atlas and so use one rectangle for this leg, under two
        // frame names.
        if (frame == "Legleft" && (f.name == "Robo1" || f.name == "Robo2")) share = "legleft";
        add(frame, static_cast<int>(p.w), static_cast<int>(p.h), share);
    }
    for (int i = 1; i <= f.eyes; ++i)
        add("Eyes" + std::to_string(i), 30, 10, f.name == "Robo2" && i <= 4 ? "eyes2" : "");
    if (f.gun) add("Gunglow", 70, 10);
    if (f.deathEffect) add("charglow", 180, 240);
    for (auto& d : deathFrames(f)) {
        const bool big = d.find("glow") != std::string::npos;
        const bool shock = d.find("shock") != std::string::npos;
        const bool head = d.find("Headexplode") != std::string::npos;
        // These sizes match the regions writeFighter() creates for the same frames, so change both
        // together.
        const int size = big ? 200 : shock ? 120 : head ? 90 : 160;
        add(d, size, size);
    }
    // Fills the folder up to its count. Tribalgirl has 16 parts, 4 eyes, Gunglow, charglow and 11
    // death frames, 33 in all, and takes 23 spares to reach 56.
    for (const char* spare : kSpareParts) {
        if (static_cast<int>(out.size()) >= f.frames) break;
        add(spare, 30, 30);
    }
    // Fails when the real parts already exceed the count or the spares run out before reaching it.
    if (static_cast<int>(out.size()) != f.frames)
        throw std::runtime_error(f.name + ": " + std::to_string(out.size()) + " frames, not " +
                                 std::to_string(f.frames));
    return out;
}

// One skeleton file with its atlas image; several skins may share both.
struct Fighter {
    std::string file;   // under images/character/
    std::string atlas;  // atlas image
    int atlasWidth, atlasHeight;
    unsigned base;
    // Must not be empty, and the order matters: the first folder supplies the death effect and
    // glow for the whole skeleton.
    std::vector<std::pair<std::string, Folder>> skins;  // skin name -> its folder
};

// Positions are relative to the parent, which comes first in the list. The foot bones end at 110 -
// 5 - 50 - 50 = 5 units above the ground, and the head bone sits at 110 + 15 + 75 = 200.
void fighterBones(SkeletonFile& s) {
    s.bone("root", "", 0, 0);
    s.bone("hip", "root", 0, 110);
    s.bone("torso", "hip", 0, 15, 0, 75);
    s.bone("head", "torso", 0, 75);
    s.bone("armL", "torso", 22, 62);
    s.bone("armR", "torso", -22, 62);
    s.bone("gun", "armL", 4, -48);
    s.bone("muzzle", "gun", 55, 2);
    s.bone("thighL", "hip", 12, -5);
    s.bone("thighR", "hip", -12, -5);
    s.bone("legL", "thighL", 0, -50);
    s.bone("legR", "thighR", 0, -50);
    s.bone("footL", "legL", 0, -50);
    s.bone("footR", "legR", 0, -50);
    // Hangs from the root and not from the hip, so breathing, hopping and the tilting torso don't
    // move the effects.
    s.bone("fx", "root", 0, 115);
}

// Angles and x offsets are written for a figure facing right; the mirroring in SkeletonFile turns
// them. Looping movements end on the values they start with, so that they repeat without a jump.
void fighterAnimations(SkeletonFile& s, const Folder& first) {
    const auto eyes = [&](const std::string& anim, std::vector<std::pair<double, std::optional<std::string>>> keys) {
        s.attachment(anim, "Eyes", keys);
    };
    // Breathing.
    for (const char* idle : {"Idle1", "Idle1_glow"}) {
        s.translate(idle, "hip", {{0, {0, 0}, kEase}, {0.5, {0, -4}, kEase}, {1, {0, 0}}});
        s.rotate(idle, "armL", {{0, {0}, kEase}, {0.5, {5}, kEase}, {1, {0}}});
        s.rotate(idle, "armR", {{0, {0}, kEase}, {0.5, {-5}, kEase}, {1, {0}}});
        // Eyes2 shows for a tenth of a second, from 0.8 to 0.9, as a blink.
        eyes(idle, {{0, "Eyes1"}, {0.8, "Eyes2"}, {0.9, "Eyes1"}});
    }
    s.attachment("Idle1_glow", "charglow", {{0, "charglow"}});
    // Only the alpha pulses, from hex 30 to 90 and back, about 19% to 56%.
    s.color("Idle1_glow", "charglow", {{0, "ffffff30"}, {0.5, "ffffff90"}, {1, "ffffff30"}});

    s.translate("Idle2", "hip", {{0, {0, 0}, kEase}, {0.6, {0, -6}, kEase}, {1.2, {0, 0}}});
    s.rotate("Idle2", "head", {{0, {0}, kEase}, {0.6, {8}, kEase}, {1.2, {0}}});
    s.rotate("Idle2", "armL", {{0, {0}, kEase}, {0.6, {-12}, kEase}, {1.2, {0}}});
    eyes("Idle2", {{0, "Eyes1"}, {1.0, "Eyes2"}, {1.1, "Eyes1"}});

    // A single key holds its value for the whole animation, which keeps the body leaning.
    s.rotate("Run", "torso", {{0, {-8}}});
    // The hip rises twice in a cycle of 0.6 seconds, once for each step, while the thighs below
    // swing half a cycle apart.
    s.translate("Run", "hip", {{0, {0, 0}}, {0.15, {0, 6}}, {0.3, {0, 0}}, {0.45, {0, 6}}, {0.6, {0, 0}}});
    s.rotate("Run", "thighL", {{0, {30}}, {0.3, {-30}}, {0.6, {30}}});
    s.rotate("Run", "thighR", {{0, {-30}}, {0.3, {30}}, {0.6, {-30}}});
    s.rotate("Run", "legL", {{0, {-10}}, {0.15, {-45}}, {0.3, {-10}}, {0.6, {-10}}});
    s.rotate("Run", "legR", {{0, {-10}}, {0.3, {-10}}, {0.45, {-45}}, {0.6, {-10}}});
    s.rotate("Run", "armL", {{0, {-25}}, {0.3, {25}}, {0.6, {-25}}});
    s.rotate("Run", "armR", {{0, {25}}, {0.3, {-25}}, {0.6, {25}}});

    // Dips by 15 before rising to 40. In the limbs below, two equal keys, such as 40 at 0.2 and
    // 0.6, hold the pose in the air.
    s.translate("Jump_vertical", "hip", {{0, {0, 0}}, {0.1, {0, -15}, kEase}, {0.4, {0, 40}, kEase}, {0.8, {0, 0}}});
    s.rotate("Jump_vertical", "thighL", {{0, {0}}, {0.2, {40}}, {0.6, {40}}, {0.8, {0}}});
    s.rotate("Jump_vertical", "legL", {{0, {0}}, {0.2, {-70}}, {0.6, {-70}}, {0.8, {0}}});
    s.rotate("Jump_vertical", "thighR", {{0, {0}}, {0.2, {20}}, {0.6, {20}}, {0.8, {0}}});
    s.rotate("Jump_vertical", "legR", {{0, {0}}, {0.2, {-50}}, {0.6, {-50}}, {0.8, {0}}});
    s.rotate("Jump_vertical", "armR", {{0, {0}}, {0.2, {-60}}, {0.8, {0}}});

    // Scaling the root takes the glow along, since fx hangs from it. The figure overshoots to 1.1
    // before settling at 1.
    s.scale("Spawn", "root", {{0, {0.2, 0.2}, kEase}, {0.4, {1.1, 1.1}}, {0.6, {1, 1}}});
    s.attachment("Spawn", "charglow", {{0, "charglow"}, {0.6, std::nullopt}});
    s.color("Spawn", "charglow", {{0, "ffffffff"}, {0.6, "ffffff00"}});

    // Death: the body goes in the blast; the game returns it to its setup pose afterwards.
    const auto death = deathFrames(first);
    std::vector<std::pair<double, std::optional<std::string>>> blast, shock;
    int n = 0;
    for (auto& d : death) {
        // Keeps the eight numbered blast frames. "Headexplode" contains "explode" as well, so it
        // has to be ruled out by name.
        if (d.find("explode") != std::string::npos && d.find("glow") == std::string::npos &&
            d.find("Headexplode") == std::string::npos)
            blast.push_back({0.1 * n++, d.substr(d.find('/') + 1)});
    }
    // With n at 8 this clears the slot at 0.8, a tenth of a second after the last frame appears.
    blast.push_back({0.1 * n, std::nullopt});
    shock = {{0, "shock1"}, {0.1, "shock2"}, {0.2, "shock3"}, {0.3, std::nullopt}};
    s.attachment("Death", "Deatheffect", blast);
    s.attachment("Death", "Shock", shock);
    // With no key at 0 the body keeps what it shows until 0.15, the moment the torso finishes
    // tilting, and then disappears behind the blast.
    for (const char* slot : kBodySlots) s.attachment("Death", slot, {{0.15, std::nullopt}});
    s.rotate("Death", "torso", {{0, {0}}, {0.15, {-25}}});
    // Needs the same condition as in writeFighter(), which creates the Headexplode slot only for
    // these fighters.
    if (first.headExplode) {
        std::vector<std::pair<double, std::optional<std::string>>> head;
        for (int i = 1; i <= 7; ++i) head.push_back({0.05 * (i - 1), "deatheffect" + std::to_string(i)});
        head.push_back({0.35, std::nullopt});
        s.attachment("Death", "Headexplode", head);
    }

    s.rotate("Shoot", "armL", {{0, {0}}, {0.05, {12}}, {0.3, {0}}});
    s.translate("Shoot", "gun", {{0, {0, 0}}, {0.05, {-6, 0}}, {0.3, {0, 0}}});
    // The key is the same for heavy weapons; frameOf() has already chosen their larger flash as
    // the picture behind it.
    s.attachment("Shoot", "Muzzleflash", {{0, "Muzzleflash"}, {0.08, std::nullopt}});

    // The last key repeats the value at 0.8, so the hip rests on the ground while the arms finish
    // at 1.5.
    s.translate("Celebration", "hip", {{0, {0, 0}, kEase}, {0.4, {0, 60}, kEase}, {0.8, {0, 0}}, {1.5, {0, 0}}});
    s.rotate("Celebration", "armL", {{0, {0}}, {0.4, {160}}, {1.2, {160}}, {1.5, {0}}});
    s.rotate("Celebration", "armR", {{0, {0}}, {0.4, {-160}}, {1.2, {-160}}, {1.5, {0}}});
    eyes("Celebration", {{0, "Eyes3"}, {1.5, "Eyes1"}});

    s.rotate("Celebration1", "armL", {{0, {0}}, {0.25, {120}}, {0.5, {60}}, {0.75, {120}}, {1.0, {60}}, {1.5, {0}}});
    s.rotate("Celebration1", "head", {{0, {0}}, {0.375, {10}}, {0.75, {-10}}, {1.125, {10}}, {1.5, {0}}});
    eyes("Celebration1", {{0, "Eyes4"}, {1.5, "Eyes1"}});

    s.translate("Celebration2", "hip",
                {{0, {0, 0}},
                 {0.2, {0, -20}},
                 {0.45, {0, 40}},
                 {0.7, {0, -20}},
                 {0.95, {0, 40}},
                 {1.2, {0, -20}},
                 {1.5, {0, 0}}});
    s.rotate("Celebration2", "thighL", {{0, {0}}, {0.2, {50}}, {0.45, {0}}, {0.7, {50}}, {0.95, {0}}, {1.5, {0}}});
    s.rotate("Celebration2", "legL", {{0, {0}}, {0.2, {-90}}, {0.45, {0}}, {0.7, {-90}}, {0.95, {0}}, {1.5, {0}}});
    eyes("Celebration2", {{0, "Eyes3"}, {0.7, "Eyes4"}, {1.5, "Eyes1"}});
}

// Builds the skeleton and its atlas from the same Fighter. Both sides form frame names as folder,
// slash, part, and a region finds its picture only if the two names are equal.
void writeFighter(const assetgen::Context& ctx, const Fighter& f) {
    SkeletonFile s;
    // Has to come before the first bone, or part of the figure would keep its unmirrored position.
    s.mirrorX(true);  // drawn facing right below, written facing left
    fighterBones(s);
    const Folder& first = f.skins.front().second;
    // The slots show their part by key in the setup pose, except the muzzle flash, which waits for
    // Shoot. Comparing with a std::string compares the text and not the pointers.
    for (const Part& p : kParts)
        s.slot(p.slot, p.bone, p.key == std::string("Muzzleflash") ? std::nullopt : std::optional<std::string>(p.key));
    // Added after the body parts so that the effects are drawn in front of them.
    s.slot("charglow", "fx", std::nullopt);
    s.slot("Deatheffect", "fx", std::nullopt);
    s.slot("Shock", "fx", std::nullopt);
    if (first.headExplode) s.slot("Headexplode", "head", std::nullopt);

    // The death effect and the glow are the first folder's, shared by every skin.
    const std::string df = first.name + "/";
    // Spine searches the "default" skin when the current one lacks an attachment, so these are
    // found whichever skin is worn.
    s.region("default", "charglow", "charglow", df + "charglow", 180, 240, 0, 0);
    for (auto& d : deathFrames(first)) {
        const std::string key = d.substr(d.find('/') + 1);
        if (d.rfind("Headexplode", 0) == 0) {
            s.region("default", "Headexplode", key, df + d, 90, 90, 0, 30);
        } else if (d.find("shock") != std::string::npos) {
            s.region("default", "Shock", key, df + d, 120, 120);
        } else {
            const int size = d.find("glow") != std::string::npos ? 200 : 160;
            s.region("default", "Deatheffect", key, df + d, size, size);
        }
    }
    for (auto& [skin, folder] : f.skins) {
        const std::string fd = folder.name + "/";
        for (const Part& p : kParts) {
            if (std::string(p.key) == "Gun" && !folder.gun) continue;
            if (std::string(p.key) == "Eyes1") {
                // Each pair of eyes is a separate attachment in the one slot, which is what lets
                // an animation swap them by name.
                for (int i = 1; i <= folder.eyes; ++i) {
                    const std::string e = "Eyes" + std::to_string(i);
                    s.region(skin, p.slot, e, fd + e, p.w, p.h, p.x, p.y);
                }
                continue;
            }
            s.region(skin, p.slot, p.key, fd + frameOf(folder, p), p.w, p.h, p.x, p.y);
        }
    }
    fighterAnimations(s, first);
    s.write(ctx, "images/character/" + f.file, 120, 240);

    Atlas atlas{f.atlas, f.atlasWidth, f.atlasHeight, {}, f.base};
    for (auto& [skin, folder] : f.skins) {
        // Passing the atlas name for each folder is what makes share names meet across skins. The
        // robots put 37 + 26 + 26 = 89 frames into one image.
        auto frames = folderFrames(folder, f.atlas);
        atlas.frames.insert(atlas.frames.end(), frames.begin(), frames.end());
    }
    assetgen::skel::writeAtlas(ctx, atlas);
}

// A skin's name and its folder's name are separate and may differ: skin "Archer1" draws frames
// from "Archer/". The folder name is the prefix of the frames, the skin name the entry in the
// skeleton.
std::vector<Fighter> fighters() {
    auto folder = [](std::string name, int frames) {
        Folder f;
        f.name = std::move(name);
        f.roboStyle = false;
        f.frames = frames;
        return f;
    };
    Folder robo = folder("Robo", 37), robo1 = folder("Robo1", 26), robo2 = folder("Robo2", 26);
    // Goes through pointers so that the three folders themselves change; a list of values would
    // hold copies.
    for (Folder* r : {&robo, &robo1, &robo2}) r->roboStyle = true;
    robo.gun = false;
    // These two borrow the effects of Robo, which therefore has to stay first in the skin list
    // below.
    robo1.deathEffect = robo2.deathEffect = false;
    Folder heavy = folder("Heavygunner1", 37), fheavy = folder("Femaleheavy1", 41);
    heavy.heavyFlash = fheavy.heavyFlash = true;
    Folder sniper = folder("Sniper", 44);
    sniper.headExplode = true;
    Folder dual = folder("Dualgunner", 49);
    dual.eyes = 5;
    return {
        {"Robo.json",
         "images/character/Robo.png",
         1037,
         2739,
         0x8a9bb0,
         {{"Robowithoutgun", robo}, {"Robowith", robo1}, {"LaserRobot", robo2}}},
        {"Heavygunner.json", "images/character/heavyGunner.png", 1037, 1739, 0x7d8c5a, {{"Heavygunner1", heavy}}},
        {"Femaleheavy.json", "images/character/femaleHeavy.png", 1037, 1739, 0x9c6b5e, {{"Femaleheavy1", fheavy}}},
        {"Sniper.json", "images/character/sniper.png", 1037, 2038, 0x5e7a6b, {{"Sniper", sniper}}},
        {"Archer.json", "images/character/archer.png", 1037, 1771, 0x8f7a4e, {{"Archer1", folder("Archer", 46)}}},
        {"Shotgunner.json",
         "images/character/shotGunner.png",
         1037,
         1758,
         0x6b6b8f,
         {{"Shotgunner", folder("Shotgunner", 51)}}},
        {"Tribalgirl.json",
         "images/character/tribalgirl.png",
         1037,
         1647,
         0xa0784a,
         {{"Tribalgirl", folder("Tribalgirl", 56)}}},
        {"Dualgunner.json", "images/character/dualgunner.png", 1037, 1739, 0x7a5e8f, {{"Dualgunner", dual}}},
    };
}

void fighterSkeletons(const assetgen::Context& ctx) {
    for (const Fighter& f : fighters()) writeFighter(ctx, f);
}

// --- effects -------------------------------------------------------------------------------------

// Where a bullet strikes: five frames in quick succession, growing. White, so the shooter's colour
// shows through the skeleton colour.
void bulletHit(const assetgen::Context& ctx) {
    SkeletonFile s;
    s.bone("root", "", 0, 0);
    s.bone("hit", "root", 0, 0);
    s.slot("Bullethit", "hit", std::nullopt);
    std::vector<std::pair<double, std::optional<std::string>>> keys;
    for (int i = 1; i <= 5; ++i) {
        const std::string key = "bullethit" + std::to_string(i);
        // The drawn size is 80 for each frame although the atlas frames differ. The growth comes
        // from scaling the bone, from 0.6 * 80 = 48 to 1.3 * 80 = 104 units.
        s.region("default", "Bullethit", key, "Bullethit/" + key, 80, 80);
        keys.push_back({0.05 * (i - 1), key});
    }
    // The fifth frame starts at 0.2 and gets the same 0.05 seconds as the others before the slot
    // empties.
    keys.push_back({0.25, std::nullopt});
    s.attachment("Bullethit", "Bullethit", keys);
    s.scale("Bullethit", "hit", {{0, {0.6, 0.6}}, {0.25, {1.3, 1.3}}});
    s.write(ctx, "images/character/bullets/Bullethit.json", 100, 100);

    Atlas atlas{"images/character/bullets/gethit.png", 434, 446, {}, 0xffffff};
    for (int i = 1; i <= 5; ++i)
        atlas.frames.push_back({"Bullethit/bullethit" + std::to_string(i), 80 + 10 * i, 80 + 10 * i, Look::Light, ""});
    assetgen::skel::writeAtlas(ctx, atlas);
}

// The full-screen start and time-up banners: five streaks behind a text.
void gameStartEnd(const assetgen::Context& ctx) {
    SkeletonFile s;
    s.bone("root", "", 0, 0);
    s.bone("text", "root", 0, 0);
    for (int i = 1; i <= 5; ++i) {
        const std::string n = std::to_string(i);
        // Centres the five streaks on the text: offsets -80, -40, 0, 40 and 80, spaced by the
        // streak height of 40 so that they touch.
        s.bone("streak" + n, "root", 0, (i - 3) * 40.0);
        s.slot("Streak" + n, "streak" + n, std::nullopt);
        s.region("default", "Streak" + n, n, "Gamestartend/" + n, 320, 40);
    }
    // Comes after the streaks so that the text is drawn over them. Both texts live in this slot,
    // and each animation picks its own.
    s.slot("Text", "text", std::nullopt);
    s.region("default", "Text", "gamestarttxt", "Gamestartend/gamestarttxt", 900, 180);
    s.region("default", "Text", "timeup", "Gamestartend/timeup", 700, 180);
    for (auto [anim, text, stays] :
         {std::tuple{"Gamestart", "gamestarttxt", false}, std::tuple{"Timeup", "timeup", true}}) {
        for (int i = 1; i <= 5; ++i) {
            const std::string n = std::to_string(i);
            // Each streak starts 0.05 seconds after the one before. The last enters at 0.2 and is
            // in place at 0.6; they all leave together from 1.5 to 1.8.
            const double t0 = 0.05 * (i - 1);
            s.attachment(anim, "Streak" + n, {{t0, n}, {1.8, std::nullopt}});
            s.translate(anim, "streak" + n,
                        {{t0, {-900, 0}, kEase}, {t0 + 0.4, {0, 0}}, {1.5, {0, 0}, kEase}, {1.8, {900, 0}}});
        }
        s.attachment(anim, "Text", {{0, std::string(text)}});
        s.scale(anim, "text", {{0, {0, 0}, kEase}, {0.3, {1.2, 1.2}, kEase}, {0.5, {1, 1}}});
        if (!stays) s.color(anim, "Text", {{0, "ffffffff"}, {1.6, "ffffffff"}, {2.0, "ffffff00"}});
        else s.color(anim, "Text", {{0, "ffffffff"}, {2.0, "ffffffff"}});
    }
    s.write(ctx, "images/ingame/Gamestartend.json", 1000, 300);

    Atlas atlas{"images/ingame/gameStartEndAnimation.png", 1792, 373, {}, 0xffc040};
    for (int i = 1; i <= 5; ++i) atlas.frames.push_back({"Gamestartend/" + std::to_string(i), 320, 40, Look::Glow, ""});
    atlas.frames.push_back({"Gamestartend/gamestarttxt", 900, 180, Look::Body, ""});
    atlas.frames.push_back({"Gamestartend/timeup", 700, 180, Look::Body, ""});
    assetgen::skel::writeAtlas(ctx, atlas);
}

void levelUpEffect(const assetgen::Context& ctx) {
    SkeletonFile s;
    s.bone("root", "", 0, 0);
    // One table, back to front, feeds the bones, slots and regions and later the atlas, so a new
    // part needs only a row here and its animation keys.
    const struct {
        const char* slot;
        const char* bone;
        double x, y, w, h;
    } parts[] = {{"screenglow", "glow", 0, 0, 1000, 1000}, {"circle2", "circle2", 0, 0, 600, 600},
                 {"circle1", "circle1", 0, 0, 500, 500},   {"lleaf1", "lleaf", -300, 0, 200, 300},
                 {"rleaf1", "rleaf", 300, 0, 200, 300},    {"star", "star", 0, 150, 150, 150},
                 {"leveluptxt", "text", 0, -250, 800, 200}};
    for (auto& p : parts) {
        s.bone(p.bone, "root", p.x, p.y);
        // Visible from the setup pose on, so Levelupstart hides the parts by zero scale,
        // transparency or distance instead of attachment keys.
        s.slot(p.slot, p.bone, std::string(p.slot));
        s.region("default", p.slot, p.slot, std::string("Levelupeffect/") + p.slot, p.w, p.h);
    }
    s.color("Levelupstart", "screenglow", {{0, "ffffff00"}, {0.6, "ffffffff"}});
    s.scale("Levelupstart", "circle1", {{0, {0, 0}, kEase}, {0.5, {1.1, 1.1}}, {0.7, {1, 1}}});
    // The repeated zero at 0.2 delays the second circle, so it grows after the first.
    s.scale("Levelupstart", "circle2", {{0, {0, 0}}, {0.2, {0, 0}, kEase}, {0.7, {1.1, 1.1}}, {0.9, {1, 1}}});
    // Offsets add to the setup position: this leaf slides from -300 - 400 = -700 to its place at
    // -300.
    s.translate("Levelupstart", "lleaf", {{0, {-400, 0}, kEase}, {0.8, {0, 0}}});
    s.translate("Levelupstart", "rleaf", {{0, {400, 0}, kEase}, {0.8, {0, 0}}});
    s.scale("Levelupstart", "text", {{0, {0, 0}}, {0.6, {0, 0}, kEase}, {1.0, {1.2, 1.2}}, {1.2, {1, 1}}});
    s.scale("Levelupstart", "star", {{0, {0, 0}}, {0.8, {0, 0}}, {1.2, {1, 1}}});

    // The middle key is needed because Spine turns the shorter way between two keys; straight from
    // 0 to 360 there would be no movement. The loop begins with the values Levelupstart ends on,
    // so one can follow the other without a jump.
    s.rotate("Leveluploop", "circle1", {{0, {0}}, {1, {180}}, {2, {360}}});
    s.rotate("Leveluploop", "circle2", {{0, {0}}, {1, {-180}}, {2, {-360}}});
    s.scale("Leveluploop", "star", {{0, {1, 1}, kEase}, {1, {1.2, 1.2}, kEase}, {2, {1, 1}}});
    s.color("Leveluploop", "screenglow", {{0, "ffffffff"}, {1, "ffffffb0"}, {2, "ffffffff"}});
    s.write(ctx, "images/levelup/Levelupeffect.json", 1000, 1000);

    Atlas atlas{"images/levelup/levelupanimation.png", 4050, 1084, {}, 0xffd050};
    for (auto& p : parts) {
        const std::string slot = p.slot;
        atlas.frames.push_back({"Levelupeffect/" + slot, static_cast<int>(p.w), static_cast<int>(p.h),
                                slot == "leveluptxt" || slot == "lleaf1" || slot == "rleaf1" ? Look::Body : Look::Glow,
                                ""});
    }
    assetgen::skel::writeAtlas(ctx, atlas);
}

void unlockHero(const assetgen::Context& ctx) {
    SkeletonFile s;
    s.bone("root", "", 0, 0);
    const struct {
        const char* slot;
        double w, h, y;
    } parts[] = {{"Backglow", 420, 400, 0},
                 {"Portal", 260, 260, 0},
                 {"Shineline", 40, 400, 0},
                 {"Frontglow", 300, 300, 0},
                 {"Newherotxt", 500, 80, 170}};
    for (auto& p : parts) {
        // Bone names are the slot name plus "Bone", and the scale, rotate and translate calls
        // below rely on that spelling.
        const std::string bone = std::string(p.slot) + "Bone";
        s.bone(bone, "root", 0, p.y);
        // The slots start empty, so Unlockhero1 shows only the two parts it attaches.
        s.slot(p.slot, bone, std::nullopt);
        s.region("default", p.slot, p.slot, std::string("Unlock/") + p.slot, p.w, p.h);
    }
    s.attachment("Unlockhero1", "Backglow", {{0, "Backglow"}});
    s.attachment("Unlockhero1", "Portal", {{0, "Portal"}});
    s.color("Unlockhero1", "Backglow", {{0, "ffffff00"}, {1.0, "ffffffff"}});
    s.scale("Unlockhero1", "PortalBone", {{0, {0, 0}, kEase}, {1.2, {1.1, 1.1}}, {1.5, {1, 1}}});
    s.rotate("Unlockhero1", "PortalBone", {{0, {0}}, {0.75, {180}}, {1.5, {360}}});

    // Attaches the glow and the portal again, so this animation doesn't depend on Unlockhero1
    // having run before it.
    for (const char* slot : {"Backglow", "Portal", "Shineline", "Frontglow", "Newherotxt"})
        s.attachment("Unlockhero2", slot, {{0, std::string(slot)}});
    // The line crosses from left to right and fades out on the way, reaching zero alpha as it
    // arrives.
    s.translate("Unlockhero2", "ShinelineBone", {{0, {-300, 0}}, {0.6, {300, 0}}});
    s.color("Unlockhero2", "Shineline", {{0, "ffffffff"}, {0.6, "ffffff00"}});
    s.color("Unlockhero2", "Frontglow", {{0, "ffffff00"}, {0.3, "ffffffff"}, {1.5, "ffffff00"}});
    s.scale("Unlockhero2", "NewherotxtBone", {{0, {0, 0}, kEase}, {0.4, {1.2, 1.2}}, {0.6, {1, 1}}});
    // This and the next two stay opaque until 1.2 and then fade together, ending at 1.5 with the
    // front glow.
    s.color("Unlockhero2", "Backglow", {{0, "ffffffff"}, {1.2, "ffffffff"}, {1.5, "ffffff00"}});
    s.color("Unlockhero2", "Portal", {{0, "ffffffff"}, {1.2, "ffffffff"}, {1.5, "ffffff00"}});
    s.color("Unlockhero2", "Newherotxt", {{0, "ffffffff"}, {1.2, "ffffffff"}, {1.5, "ffffff00"}});
    s.write(ctx, "images/character/Unlockhero.json", 500, 500);

    Atlas atlas{"images/character/unlock.png", 1054, 483, {}, 0x60c0ff};
    for (auto& p : parts) {
        const std::string slot = p.slot;
        atlas.frames.push_back({"Unlock/" + slot, static_cast<int>(p.w), static_cast<int>(p.h),
                                slot == "Newherotxt" ? Look::Body : Look::Glow, ""});
    }
    assetgen::skel::writeAtlas(ctx, atlas);
}

// Each of these builds its own skeleton and atlas and shares nothing with the others, so their
// order is free.
void effectSkeletons(const assetgen::Context& ctx) {
    bulletHit(ctx);
    gameStartEnd(ctx);
    levelUpEffect(ctx);
    unlockHero(ctx);
}

}  // namespace

KR_ASSET_GENERATOR("skeletons-fighters", fighterSkeletons);
KR_ASSET_GENERATOR("skeletons-effects", effectSkeletons);
