#pragma once
// The display tree. Groups own their children (shared_ptr); everyone else holds shared or weak
// handles. An object taken off the display (removeSelf, or its group removed) is inert: setters do
// nothing, reads give zero values and isRemoved() says it is gone. Its life ends at removal, which
// ends the transitions and any other work guarded by it.
//
// Coordinates: y grows downwards, rotation is in degrees clockwise, an object's x/y is where its
// anchor point sits in its parent; scale and rotation turn about that point. Groups ignore anchors
// (their origin is their x/y); a negative xScale mirrors.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/listeners.h"
#include "engine/core/liveness.h"
#include "engine/display/geometry.h"

namespace engine::display {

class Object;
class Group;

enum class TouchPhase { Began, Moved, Ended, Cancelled };
const char* touchPhaseName(TouchPhase phase);  // "began", "moved", "ended", "cancelled"

struct TouchEvent {
    TouchPhase phase = TouchPhase::Began;
    std::uint64_t id = 0;  // one per finger (the mouse is 0)
    double x = 0, y = 0;   // content units
    double xStart = 0, yStart = 0;
    double time = 0;           // engine ms
    Object* target = nullptr;  // the object whose listener is running (nullptr for stage listeners)
};

// Returns true when it handled the touch, which ends the walk to objects underneath.
using TouchListener = std::function<bool(const TouchEvent&)>;

// A rectangular reveal: only what lies inside a width x height rectangle centred at the object's
// (maskX, maskY), in the object's own coordinates, is drawn or touched.
struct Mask {
    double width = 0;
    double height = 0;
    // The size of an image file (resolved like any image), from a PNG's header without decoding its
    // pixels; nothing when it does not load.
    static std::optional<Mask> fromFile(const std::string& path);
};

class Object : public std::enable_shared_from_this<Object> {
public:
    enum class Kind { Group, Container, Rect, Image, Text };

    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    Kind kind() const { return kind_; }
    bool isGroup() const { return kind_ == Kind::Group || kind_ == Kind::Container; }

    // Name for tests and diagnostics; not unique.
    const std::string& name() const { return name_; }
    void setName(std::string name);

    double x() const { return removed_ ? 0 : x_; }
    double y() const { return removed_ ? 0 : y_; }
    void setX(double v);
    void setY(double v);
    void setPosition(double x, double y);
    double xScale() const { return removed_ ? 0 : xScale_; }
    double yScale() const { return removed_ ? 0 : yScale_; }
    void setXScale(double v);
    void setYScale(double v);
    void setScale(double sx, double sy);
    double rotation() const { return removed_ ? 0 : rotation_; }
    void setRotation(double degrees);
    double alpha() const { return removed_ ? 0 : alpha_; }
    void setAlpha(double v);  // clamped to [0, 1]
    bool isVisible() const { return !removed_ && visible_; }
    void setVisible(bool v);
    double anchorX() const { return removed_ ? 0 : anchorX_; }
    double anchorY() const { return removed_ ? 0 : anchorY_; }
    void setAnchorX(double v);
    void setAnchorY(double v);
    void setAnchor(double ax, double ay);

    // Size in local units before scale. Groups report the size of their children's bounds and
    // ignore setWidth/setHeight; texts report their box (or rasterised) size.
    virtual double width() const;
    virtual double height() const;
    virtual void setWidth(double w);
    virtual void setHeight(double h);
    void setSize(double w, double h) {
        setWidth(w);
        setHeight(h);
    }

    // Fill of a rectangle, colour of a text, tint of an image (multiplied); groups have none.
    Color fill() const { return removed_ ? Color{0, 0, 0, 0} : fill_; }
    virtual void setFill(Color c);

    // A hidden object still takes touches when hit-testable.
    bool isHitTestable() const { return !removed_ && hitTestable_; }
    void setHitTestable(bool v);

    const std::optional<Mask>& mask() const { return mask_; }
    void setMask(std::optional<Mask> mask);
    double maskX() const { return removed_ ? 0 : maskX_; }
    double maskY() const { return removed_ ? 0 : maskY_; }
    void setMaskX(double v);
    void setMaskY(double v);

    // --- tree ---
    Group* parent() const { return parent_; }
    std::shared_ptr<Group> parentShared() const;
    // Takes the object (and all below it) off the display for good. Safe on a removed object.
    void removeSelf();
    bool isRemoved() const { return removed_; }
    void toFront();
    void toBack();
    // Ends when the object is removed or destroyed; also the key of its transitions (transition.h).
    Liveness::Watch liveness() const { return life_.watch(); }

    // --- coordinates ---
    // Parent coordinates <- local coordinates.
    Affine localTransform() const;
    // Content coordinates <- local coordinates (through every ancestor).
    Affine contentTransform() const;
    Point localToContent(Point local) const { return contentTransform().apply(local); }
    Point contentToLocal(Point content) const { return contentTransform().inverse().apply(content); }
    // The object's own extent in its local coordinates (for a group: its children's, clipped).
    virtual Bounds localBounds() const;
    // Axis-aligned bounds in content coordinates; empty for a removed object.
    Bounds contentBounds() const;
    // True when the content point lies on the object (its rectangle, or for a group on a child),
    // within every mask and clipping container on the way. Ignores visibility.
    virtual bool hitsContentPoint(Point content) const;
    // True when the content point lies inside every mask and clip of this object's ancestors.
    bool insideAncestorClips(Point content) const;

    // --- touch ---
    ListenerId addTouchListener(TouchListener fn);
    bool removeTouchListener(ListenerId id);
    void clearTouchListeners();
    bool hasTouchListeners() const { return !touchListeners_.empty(); }
    // Runs the listeners in the order added (the input service calls this through its dispatcher);
    // returns true when one of them handled it.
    template <class Runner>
    bool walkTouchListeners(Runner&& run) {
        return touchListeners_.walk([&](TouchListener& fn) { return run(fn); });
    }

    // Changes since creation that need a redraw (the renderer does not rely on it; tests may).
    std::uint64_t revision() const { return revision_; }

protected:
    explicit Object(Kind kind);
    void touch() { ++revision_; }
    // Called once when the object is removed, before its liveness expires.
    virtual void onRemoved() {}
    bool insideOwnMask(Point local) const;

    Kind kind_;
    std::string name_;
    double x_ = 0, y_ = 0, xScale_ = 1, yScale_ = 1, rotation_ = 0, alpha_ = 1;
    double anchorX_ = 0.5, anchorY_ = 0.5;
    double width_ = 0, height_ = 0;
    bool visible_ = true, hitTestable_ = false, removed_ = false;
    Color fill_{1, 1, 1, 1};
    std::optional<Mask> mask_;
    double maskX_ = 0, maskY_ = 0;
    Group* parent_ = nullptr;
    Liveness life_;
    ListenerList<TouchListener> touchListeners_;
    std::uint64_t revision_ = 0;

    friend class Group;
};

class Group : public Object {
public:
    static std::shared_ptr<Group> create(Group* parent = nullptr);

    // Puts the object on top (or at a 0-based index, clamped), taking it out of its old group.
    // Inserting a removed object, the group itself or one of its ancestors does nothing.
    void insert(const std::shared_ptr<Object>& child);
    void insert(std::size_t index, const std::shared_ptr<Object>& child);
    // Removes the child from the display for good (as child->removeSelf()).
    void remove(const std::shared_ptr<Object>& child);
    void remove(std::size_t index);
    std::size_t numChildren() const { return children_.size(); }
    const std::vector<std::shared_ptr<Object>>& children() const { return children_; }
    std::shared_ptr<Object> child(std::size_t index) const;  // 0-based; nullptr past the end
    std::optional<std::size_t> indexOf(const Object* child) const;

    // Depth-first, children in drawing order; this group first.
    std::shared_ptr<Object> findByName(const std::string& name) const;
    std::vector<std::shared_ptr<Object>> findAllByName(const std::string& name) const;

    double width() const override;
    double height() const override;
    void setWidth(double) override {}
    void setHeight(double) override {}
    void setFill(Color) override {}
    Bounds localBounds() const override;
    bool hitsContentPoint(Point content) const override;

protected:
    explicit Group(Kind kind) : Object(kind) {}
    void onRemoved() override;
    // Drops the child from the list without removing it (re-parenting).
    std::shared_ptr<Object> detach(const Object* child);

    std::vector<std::shared_ptr<Object>> children_;

    friend class Object;
};

// A group that clips its children to its own width x height (anchored like a leaf object; its
// children sit relative to its anchor point, which is its centre by default).
class Container : public Group {
public:
    static std::shared_ptr<Container> create(Group* parent, double width, double height);

    double width() const override { return removed_ ? 0 : width_; }
    double height() const override { return removed_ ? 0 : height_; }
    void setWidth(double w) override;
    void setHeight(double h) override;
    // The clipping rectangle in local coordinates.
    Bounds clipBounds() const;
    Bounds localBounds() const override;
    bool hitsContentPoint(Point content) const override;

protected:
    Container() : Group(Kind::Container) {}
};

// A filled rectangle; it takes touches even at alpha 0.
class Rect : public Object {
public:
    static std::shared_ptr<Rect> create(Group* parent, double x, double y, double width, double height);

protected:
    Rect() : Object(Kind::Rect) {}
};

// Finds the first object called name below root (root included); nullptr when there is none.
std::shared_ptr<Object> findByName(const std::shared_ptr<Group>& root, const std::string& name);

}  // namespace engine::display
