#pragma once
// A small skeleton that exercises every part of the format the runtime reads: a bone chain with
// a rotated child and a bone that keeps its own scale and rotation, a "Light" slot, two named
// skins, an event, and animations with every kind of timeline and curve.

namespace skeleton_fixture {

// Setup, in world space (y up): body at (10, 20); arm at (60, 20) turned 90 degrees; free at (15, 20).
inline constexpr const char* kJson = R"json({
  "skeleton": {"spine": "2.1.27", "width": 100, "height": 200},
  "bones": [
    {"name": "root"},
    {"name": "body", "parent": "root", "x": 10, "y": 20, "length": 50},
    {"name": "arm", "parent": "body", "x": 50, "rotation": 90},
    {"name": "free", "parent": "body", "x": 5, "scaleX": 2, "rotation": 10, "inheritScale": false, "inheritRotation": false}
  ],
  "slots": [
    {"name": "body", "bone": "body", "attachment": "torso"},
    {"name": "Lightarm", "bone": "arm", "color": "ff000080", "attachment": "arm"},
    {"name": "lightglow", "bone": "arm", "color": "00ff00ff", "attachment": "glow"},
    {"name": "eye", "bone": "free"}
  ],
  "skins": {
    "default": {
      "body": {"torso": {"y": 10, "width": 20, "height": 40}},
      "lightglow": {"glow": {"width": 8, "height": 8}},
      "eye": {"eye1": {"width": 4, "height": 4}, "eye2": {"width": 6, "height": 6}}
    },
    "red": {"Lightarm": {"arm": {"name": "red/arm", "x": 5, "width": 30, "height": 10}}},
    "blue": {"Lightarm": {"arm": {"name": "blue/arm", "path": "blue/arm-frame", "x": 5, "width": 32, "height": 12}}}
  },
  "events": {"step": {"int": 1, "float": 0.5, "string": "foot"}},
  "animations": {
    "turn": {
      "bones": {
        "arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}]},
        "body": {
          "translate": [{"time": 0, "x": 0, "y": 0, "curve": [0.3333333333333333, 0, 0.6666666666666666, 0]},
                        {"time": 1, "x": 80, "y": 40}],
          "scale": [{"time": 0, "x": 1, "y": 1, "curve": "stepped"}, {"time": 0.5, "x": 2, "y": 3}]
        }
      }
    },
    "walk": {
      "slots": {
        "Lightarm": {"color": [{"time": 0, "color": "ffffffff"}, {"time": 1, "color": "00000000"}]},
        "eye": {"attachment": [{"time": 0, "name": "eye1"}, {"time": 0.5, "name": "eye2"}, {"time": 0.75, "name": null}]}
      },
      "events": [{"time": 0, "name": "step"}, {"time": 0.5, "name": "step", "int": 7, "string": "other"}],
      "drawOrder": [{"time": 0.5, "offsets": [{"slot": "body", "offset": 2}]}, {"time": 0.9}]
    },
    "spin": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 170}, {"time": 1, "angle": -170}]}}},
    "once": {"bones": {"body": {"translate": [{"time": 0, "x": 0, "y": 0}, {"time": 1, "x": 100, "y": 0}]}}}
  }
})json";

}  // namespace skeleton_fixture
