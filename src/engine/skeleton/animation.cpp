/*
 * Poses a skeleton from keyframes. Animation::apply folds looped times into one pass and hands
 * them to its timelines in order. A timeline finds the last key at or before the time and leaves
 * the skeleton alone before its first key; past the last key, that key holds. Bone and colour
 * timelines move the present value towards the keyed one by alpha, attachments and draw order
 * switch outright, and events depend on the interval since lastTime. The addKey methods keep times
 * sorted, which the searches need.
 */
#include "engine/skeleton/animation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/skeleton/skeleton.h"

namespace engine::skeleton {

namespace {

// fmod keeps the sign and leaves less than a full turn, so one correction is enough: 350 becomes
// -10 and -190 becomes 170, while 180 and -180 stay.
double wrapDegrees(double a) {
    a = std::fmod(a, 360.0);
    if (a > 180) a -= 360;
    if (a < -180) a += 360;
    return a;
}

// One coordinate of a cubic Bezier whose ends are 0 and 1, so the start point's term drops out.
// With u 0.5, p1 0 and p2 1 it gives 0.375 + 0.125 = 0.5.
double bezierCoord(double u, double p1, double p2) {
    const double v = 1 - u;
    return 3 * v * v * u * p1 + 3 * v * u * u * p2 + u * u * u;
}

// Index of the last key at or before time, or -1 when time is before the first.
template <class Times, class Get>
int keyAt(const Times& keys, double time, Get get) {
    // upper_bound finds the first key later than time, and the one before it is wanted: for keys
    // at 0, 1, 2 and time 1 it stops at index 2, giving 1. get reads the time from a key struct or
    // a plain number.
    auto it = std::upper_bound(keys.begin(), keys.end(), time, [&](double t, const auto& k) { return t < get(k); });
    return static_cast<int>(it - keys.begin()) - 1;
}

// The sign is tested first, since a negative index would turn into a huge one when cast.
bool validIndex(int i, std::size_t n) { return i >= 0 && static_cast<std::size_t>(i) < n; }

}  // namespace

// Only x is clamped; y may leave 0 to 1, so a curve can overshoot its keys.
Curve Curve::bezier(double cx1, double cy1, double cx2, double cy2) {
    // x must rise from 0 to 1 for the curve to be a function of time.
    return {Type::Bezier, std::clamp(cx1, 0.0, 1.0), cy1, std::clamp(cx2, 0.0, 1.0), cy2};
}

double Curve::apply(double t) const {
    t = std::clamp(t, 0.0, 1.0);
    switch (type) {
        case Type::Linear: return t;
        // The fraction stays 0, so the earlier key's value holds until keyAt moves on to the next
        // key.
        case Type::Stepped: return 0;
        case Type::Bezier: {
            // x(u) is monotonic for control x in [0, 1]: bisect for u, then read y(u).
            double lo = 0, hi = 1, u = t;
            // Forty halvings narrow u to about 1e-12, which bounds the work even if the tolerance
            // below is never met.
            for (int i = 0; i < 40; ++i) {
                u = (lo + hi) / 2;
                const double x = bezierCoord(u, cx1, cx2);
                if (std::abs(x - t) < 1e-9) break;
                (x < t ? lo : hi) = u;
            }
            return bezierCoord(u, cy1, cy2);
        }
    }
    return t;
}

bool CurveTimeline::addKey(const Keyframe& key) {
    // Strictly rising times also keep the divisor b.time - a.time above zero when interpolating.
    // NaN and infinity are refused.
    if (!std::isfinite(key.time) || (!keys_.empty() && key.time <= keys_.back().time)) return false;
    keys_.push_back(key);
    return true;
}

bool CurveTimeline::sample(double time, int count, double* out) const {
    // Past this test keyAt cannot return -1, so the index is valid.
    if (keys_.empty() || time < keys_.front().time) return false;
    const int i = keyAt(keys_, time, [](const Keyframe& k) { return k.time; });
    const Keyframe& a = keys_[static_cast<std::size_t>(i)];
    if (static_cast<std::size_t>(i) + 1 >= keys_.size()) {
        std::copy(a.v, a.v + count, out);
        return true;
    }
    const Keyframe& b = keys_[static_cast<std::size_t>(i) + 1];
    // Keys at 1 and 3 with time 1.5 give a fraction of 0.25; on a linear curve from 10 to 20 the
    // result is 12.5.
    const double p = a.curve.apply((time - a.time) / (b.time - a.time));
    for (int k = 0; k < count; ++k) out[k] = a.v[k] + (b.v[k] - a.v[k]) * p;
    return true;
}

// Does not use sample, because the difference between two angles must be wrapped before it is
// scaled.
void RotateTimeline::apply(Skeleton& sk, double, double time, std::vector<Event>*, double alpha) const {
    if (!validIndex(bone_, sk.bones().size()) || keys_.empty() || time < keys_.front().time) return;
    Bone& bone = sk.bones()[static_cast<std::size_t>(bone_)];
    const int i = keyAt(keys_, time, [](const Keyframe& k) { return k.time; });
    const Keyframe& a = keys_[static_cast<std::size_t>(i)];
    double angle = a.v[0];
    if (static_cast<std::size_t>(i) + 1 < keys_.size()) {
        // Turn the short way round between keys.
        const Keyframe& b = keys_[static_cast<std::size_t>(i) + 1];
        const double p = a.curve.apply((time - a.time) / (b.time - a.time));
        // From 170 to -170 the wrapped difference is 20, so halfway gives 180 instead of swinging
        // back through 0.
        angle = a.v[0] + wrapDegrees(b.v[0] - a.v[0]) * p;
    }
    // Keys are relative to the setup rotation. The remaining turn is wrapped as well, so a partial
    // alpha also mixes the short way round.
    bone.rotation += wrapDegrees(bone.data().rotation + angle - bone.rotation) * alpha;
}

void TranslateTimeline::apply(Skeleton& sk, double, double time, std::vector<Event>*, double alpha) const {
    if (!validIndex(bone_, sk.bones().size())) return;
    double v[2];
    if (!sample(time, 2, v)) return;
    Bone& bone = sk.bones()[static_cast<std::size_t>(bone_)];
    // Keys are offsets from the setup position. With x at 0, setup 10, key 4 and alpha 0.5, x
    // moves halfway to 14, which is 7.
    bone.x += (bone.data().x + v[0] - bone.x) * alpha;
    bone.y += (bone.data().y + v[1] - bone.y) * alpha;
}

void ScaleTimeline::apply(Skeleton& sk, double, double time, std::vector<Event>*, double alpha) const {
    if (!validIndex(bone_, sk.bones().size())) return;
    double v[2];
    if (!sample(time, 2, v)) return;
    Bone& bone = sk.bones()[static_cast<std::size_t>(bone_)];
    // A setup scale of 2 and a key of 1.5 aim at 3.
    bone.scaleX += (bone.data().scaleX * v[0] - bone.scaleX) * alpha;
    bone.scaleY += (bone.data().scaleY * v[1] - bone.scaleY) * alpha;
}

void ColorTimeline::apply(Skeleton& sk, double, double time, std::vector<Event>*, double alpha) const {
    if (!validIndex(slot_, sk.slots().size())) return;
    double v[4];
    if (!sample(time, 4, v)) return;
    Color& c = sk.slots()[static_cast<std::size_t>(slot_)].color;
    // Colour keys are absolute, not relative to the setup colour. The mix is done in double and
    // narrowed at the end.
    auto mix = [alpha](float& dst, double src) { dst = static_cast<float>(dst + (src - dst) * alpha); };
    mix(c.r, v[0]);
    mix(c.g, v[1]);
    mix(c.b, v[2]);
    mix(c.a, v[3]);
}

// times_ and names_ grow together and share an index. A key without a name clears the slot's
// attachment.
bool AttachmentTimeline::addKey(double time, std::optional<std::string> name) {
    if (!std::isfinite(time) || (!times_.empty() && time <= times_.back())) return false;
    times_.push_back(time);
    names_.push_back(std::move(name));
    return true;
}

void AttachmentTimeline::apply(Skeleton& sk, double, double time, std::vector<Event>*, double) const {
    if (!validIndex(slot_, sk.slots().size()) || times_.empty() || time < times_.front()) return;
    const int i = keyAt(times_, time, [](double t) { return t; });
    const auto& name = names_[static_cast<std::size_t>(i)];
    Slot& slot = sk.slots()[static_cast<std::size_t>(slot_)];
    slot.setAttachment(name ? sk.getAttachment(slot_, *name) : nullptr);
}

bool EventTimeline::addKey(Event event) {
    // Several events may share a key time; they fire in file order.
    if (!std::isfinite(event.time) || (!events_.empty() && event.time < events_.back().time)) return false;
    events_.push_back(std::move(event));
    return true;
}

// Takes events in (after, upTo]: one exactly at after belonged to the previous call. Sorted times
// allow the early break.
void EventTimeline::fire(double after, double upTo, std::vector<Event>& out) const {
    for (auto& e : events_) {
        if (e.time > upTo) break;
        if (e.time > after) out.push_back(e);
    }
}

void EventTimeline::apply(Skeleton&, double lastTime, double time, std::vector<Event>* events, double) const {
    if (!events || events_.empty()) return;
    // With a duration of 1, going from 0.9 to 0.1 fires the events after 0.9, then those from 0 to
    // 0.1. The -1 lets a key at 0 fire again on each wrap.
    if (lastTime > time) {
        // The animation wrapped: the rest of the last pass, then the start of this one.
        fire(lastTime, std::numeric_limits<double>::infinity(), *events);
        lastTime = -1;
    }
    fire(lastTime, time, *events);
}

bool DrawOrderTimeline::addKey(double time, std::optional<std::vector<int>> order) {
    if (!std::isfinite(time) || (!times_.empty() && time <= times_.back())) return false;
    times_.push_back(time);
    orders_.push_back(std::move(order));
    return true;
}

void DrawOrderTimeline::apply(Skeleton& sk, double, double time, std::vector<Event>*, double) const {
    if (times_.empty() || time < times_.front()) return;
    const int i = keyAt(times_, time, [](double t) { return t; });
    const auto& order = orders_[static_cast<std::size_t>(i)];
    auto& draw = sk.drawOrder();
    const std::size_t n = sk.slots().size();
    draw.resize(n);
    // A key without an order, or with a length other than the slot count, gives the setup order 0,
    // 1, 2 and so on.
    if (!order || order->size() != n) {
        for (std::size_t k = 0; k < n; ++k) draw[k] = static_cast<int>(k);
        return;
    }
    std::copy(order->begin(), order->end(), draw.begin());
}

Animation::Animation(std::string name, std::vector<std::unique_ptr<Timeline>> timelines, double duration)
    : name_(std::move(name)), timelines_(std::move(timelines)), duration_(duration) {}

void Animation::apply(Skeleton& skeleton, double lastTime, double time, bool loop, std::vector<Event>* events,
                      double alpha) const {
    if (loop && duration_ > 0) {
        // With a duration of 2, time 5 becomes 1. A zero duration is left out because fmod by zero
        // gives NaN.
        time = std::fmod(time, duration_);
        // A negative lastTime stays as it is, so it still means before the start.
        if (lastTime > 0) lastTime = std::fmod(lastTime, duration_);
    }
    for (auto& t : timelines_) t->apply(skeleton, lastTime, time, events, alpha);
}

}  // namespace engine::skeleton
