#pragma once
// Animations: timelines of keyframes that pose a skeleton at a time. Between two keys a value
// follows the earlier key's curve: linear, stepped (hold) or a cubic Bezier from (0,0) to (1,1).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/skeleton/skeleton_data.h"

namespace engine::skeleton {

class Skeleton;

struct Curve {
    enum class Type { Linear, Stepped, Bezier };
    Type type = Type::Linear;
    double cx1 = 0, cy1 = 0, cx2 = 1, cy2 = 1;

    // Maps the linear fraction between two keys (0..1) to the eased fraction.
    double apply(double t) const;
    static Curve linear() { return {}; }
    static Curve stepped() { return {Type::Stepped}; }
    static Curve bezier(double cx1, double cy1, double cx2, double cy2);
};

class Timeline {
public:
    virtual ~Timeline() = default;
    // Poses the skeleton at time; events keyed in (lastTime, time] are appended to events.
    virtual void apply(Skeleton& skeleton, double lastTime, double time, std::vector<Event>* events,
                       double alpha) const = 0;
    virtual double duration() const = 0;
};

// Keys carry a time, a curve towards the next key and up to four values.
struct Keyframe {
    double time = 0;
    double v[4] = {0, 0, 0, 0};
    Curve curve;
};

class CurveTimeline : public Timeline {
public:
    double duration() const override { return keys_.empty() ? 0 : keys_.back().time; }
    // Keys must come in increasing time; a key at or before the previous one is refused.
    bool addKey(const Keyframe& key);
    const std::vector<Keyframe>& keys() const { return keys_; }

protected:
    // Interpolated values at time into out; false before the first key.
    bool sample(double time, int count, double* out) const;
    std::vector<Keyframe> keys_;
};

class RotateTimeline final : public CurveTimeline {
public:
    explicit RotateTimeline(int bone) : bone_(bone) {}
    void apply(Skeleton&, double, double, std::vector<Event>*, double) const override;

private:
    int bone_;
};

class TranslateTimeline final : public CurveTimeline {
public:
    explicit TranslateTimeline(int bone) : bone_(bone) {}
    void apply(Skeleton&, double, double, std::vector<Event>*, double) const override;

private:
    int bone_;
};

// Scale keys multiply the bone's setup scale.
class ScaleTimeline final : public CurveTimeline {
public:
    explicit ScaleTimeline(int bone) : bone_(bone) {}
    void apply(Skeleton&, double, double, std::vector<Event>*, double) const override;

private:
    int bone_;
};

class ColorTimeline final : public CurveTimeline {
public:
    explicit ColorTimeline(int slot) : slot_(slot) {}
    void apply(Skeleton&, double, double, std::vector<Event>*, double) const override;

private:
    int slot_;
};

class AttachmentTimeline final : public Timeline {
public:
    explicit AttachmentTimeline(int slot) : slot_(slot) {}
    bool addKey(double time, std::optional<std::string> name);
    void apply(Skeleton&, double, double, std::vector<Event>*, double) const override;
    double duration() const override { return times_.empty() ? 0 : times_.back(); }

private:
    int slot_;
    std::vector<double> times_;
    std::vector<std::optional<std::string>> names_;
};

class EventTimeline final : public Timeline {
public:
    bool addKey(Event event);
    void apply(Skeleton&, double, double, std::vector<Event>*, double) const override;
    double duration() const override { return events_.empty() ? 0 : events_.back().time; }

private:
    void fire(double after, double upTo, std::vector<Event>& out) const;
    std::vector<Event> events_;
};

// Each key holds the whole draw order (slot indices, back to front), or nothing for the setup order.
class DrawOrderTimeline final : public Timeline {
public:
    bool addKey(double time, std::optional<std::vector<int>> order);
    void apply(Skeleton&, double, double, std::vector<Event>*, double) const override;
    double duration() const override { return times_.empty() ? 0 : times_.back(); }

private:
    std::vector<double> times_;
    std::vector<std::optional<std::vector<int>>> orders_;
};

class Animation {
public:
    Animation(std::string name, std::vector<std::unique_ptr<Timeline>> timelines, double duration);
    const std::string& name() const { return name_; }
    double duration() const { return duration_; }
    // Poses the skeleton at time; with loop the times wrap at the duration. lastTime < 0 means
    // "before the start", so keys at 0 fire their events.
    void apply(Skeleton& skeleton, double lastTime, double time, bool loop, std::vector<Event>* events,
               double alpha = 1) const;

private:
    std::string name_;
    std::vector<std::unique_ptr<Timeline>> timelines_;
    double duration_;
};

}  // namespace engine::skeleton
