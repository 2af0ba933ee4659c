/*
 * Keeps the display tree's structure and answers where things lie and what a point hits. Ownership
 * runs downwards through each group's list of shared pointers, while parent_ is a raw back
 * pointer, so insertion, detaching and restacking must change both together. Removal is one-way:
 * removeSelf unhooks the object, marks it removed, lets a group take its children along, then ends
 * its liveness. Geometry is computed on demand by walking up the parents for transforms and down
 * the children for bounds, with nothing cached. Setters bump the object's revision, and changes to
 * a child list bump the group's.
 */
#include "engine/display/object.h"

#include <algorithm>

#include "engine/core/log.h"

namespace engine::display {

const char* touchPhaseName(TouchPhase phase) {
    switch (phase) {
        case TouchPhase::Began: return "began";
        case TouchPhase::Moved: return "moved";
        case TouchPhase::Ended: return "ended";
        case TouchPhase::Cancelled: return "cancelled";
    }
    // Reached only when phase holds a value outside the enumerators, for instance after a cast;
    // without it the function would run off its end.
    return "cancelled";
}

Object::Object(Kind kind) : kind_(kind) {}

Object::~Object() = default;

// The return leaves the setter that uses the macro, so a removed object keeps its fields and
// revision. The revision rises even when the new value equals the old one.
#define KR_GUARD_SET(field, value) \
    do {                           \
        if (removed_) return;      \
        field = (value);           \
        touch();                   \
    } while (0)

void Object::setName(std::string name) { KR_GUARD_SET(name_, std::move(name)); }
void Object::setX(double v) { KR_GUARD_SET(x_, v); }
void Object::setY(double v) { KR_GUARD_SET(y_, v); }
void Object::setPosition(double x, double y) {
    if (removed_) return;
    x_ = x;
    y_ = y;
    touch();
}
void Object::setXScale(double v) { KR_GUARD_SET(xScale_, v); }
void Object::setYScale(double v) { KR_GUARD_SET(yScale_, v); }
void Object::setScale(double sx, double sy) {
    if (removed_) return;
    xScale_ = sx;
    yScale_ = sy;
    touch();
}
void Object::setRotation(double degrees) { KR_GUARD_SET(rotation_, degrees); }
// 1.5 is stored as 1 and -0.2 as 0.
void Object::setAlpha(double v) { KR_GUARD_SET(alpha_, std::clamp(v, 0.0, 1.0)); }
void Object::setVisible(bool v) { KR_GUARD_SET(visible_, v); }
void Object::setAnchorX(double v) { KR_GUARD_SET(anchorX_, v); }
void Object::setAnchorY(double v) { KR_GUARD_SET(anchorY_, v); }
void Object::setAnchor(double ax, double ay) {
    if (removed_) return;
    anchorX_ = ax;
    anchorY_ = ay;
    touch();
}
double Object::width() const { return removed_ ? 0 : width_; }
double Object::height() const { return removed_ ? 0 : height_; }
void Object::setWidth(double w) { KR_GUARD_SET(width_, std::max(0.0, w)); }
void Object::setHeight(double h) { KR_GUARD_SET(height_, std::max(0.0, h)); }
void Object::setFill(Color c) { KR_GUARD_SET(fill_, c); }
void Object::setHitTestable(bool v) { KR_GUARD_SET(hitTestable_, v); }
void Object::setMask(std::optional<Mask> mask) { KR_GUARD_SET(mask_, mask); }
void Object::setMaskX(double v) { KR_GUARD_SET(maskX_, v); }
void Object::setMaskY(double v) { KR_GUARD_SET(maskY_, v); }

#undef KR_GUARD_SET

std::shared_ptr<Group> Object::parentShared() const {
    if (!parent_) return nullptr;
    return std::static_pointer_cast<Group>(parent_->shared_from_this());
}

void Object::removeSelf() {
    // Makes a second call harmless, including one made from onRemoved, since removed_ is already
    // set by then.
    if (removed_) return;
    // Keep ourselves alive while the parent lets go of us.
    auto self = shared_from_this();
    // The parent's list may hold the last reference, so without self this call could destroy the
    // object while it is still running. A parent that is itself being removed has already cleared
    // parent_ here.
    if (parent_) parent_->detach(this);
    removed_ = true;
    onRemoved();
    touchListeners_.clear();
    life_.end();
    ++revision_;
}

void Object::toFront() {
    if (removed_ || !parent_) return;
    Group* p = parent_;
    // detach clears parent_, so the group is remembered in p and put back below. The object is
    // never marked removed, which keeps its listeners and liveness intact.
    auto self = p->detach(this);
    if (!self) return;
    p->children_.push_back(self);
    parent_ = p;
    p->touch();
}

void Object::toBack() {
    if (removed_ || !parent_) return;
    Group* p = parent_;
    auto self = p->detach(this);
    if (!self) return;
    // Index 0 is drawn first, so it lies beneath its siblings.
    p->children_.insert(p->children_.begin(), self);
    parent_ = p;
    p->touch();
}

Affine Object::localTransform() const {
    // Applied right to left: scale, then rotate, then move. Unrotated with x 100 and xScale 2,
    // local x 10 lands at 100 + 20 = 120. The anchor has no part here; it shifts the rectangle in
    // localBounds instead.
    return Affine::translate(x_, y_) * Affine::rotateDegrees(rotation_) * Affine::scale(xScale_, yScale_);
}

Affine Object::contentTransform() const {
    Affine m = localTransform();
    // Each ancestor goes on the left because it acts after everything below it. Swapping the
    // factors would break nested scale and rotation.
    for (const Group* p = parent_; p; p = p->parent_) m = p->localTransform() * m;
    return m;
}

Bounds Object::localBounds() const {
    if (removed_) return {};
    const double w = width(), h = height();
    // Local (0, 0) is the anchor point. A 100 x 40 object with anchors 0.5 spans -50..50 and
    // -20..20; with anchors 0 it spans 0..100 and 0..40.
    const double x0 = -anchorX_ * w, y0 = -anchorY_ * h;
    return Bounds::of(x0, y0, x0 + w, y0 + h);
}

Bounds Object::contentBounds() const {
    if (removed_) return {};
    return contentTransform().transformBounds(localBounds());
}

bool Object::insideOwnMask(Point local) const {
    if (!mask_) return true;
    // The edges count as inside: width 100 with maskX 10 accepts local x from -40 to 60.
    const double hw = mask_->width / 2, hh = mask_->height / 2;
    return local.x >= maskX_ - hw && local.x <= maskX_ + hw && local.y >= maskY_ - hh && local.y <= maskY_ + hh;
}

bool Object::insideAncestorClips(Point content) const {
    for (const Group* p = parent_; p; p = p->parent_) {
        // Plain groups without a mask cannot cut anything off, so they skip the matrix work.
        if (!p->mask_ && p->kind_ != Kind::Container) continue;
        const Affine m = p->contentTransform();
        // A scale of 0 flattens the ancestor to nothing, so no point can be inside it, and there
        // is no inverse to apply.
        if (!m.invertible()) return false;
        const Point local = m.inverse().apply(content);
        if (!p->insideOwnMask(local)) return false;
        if (p->kind_ == Kind::Container && !static_cast<const Container*>(p)->clipBounds().contains(local))
            return false;
    }
    return true;
}

bool Object::hitsContentPoint(Point content) const {
    if (removed_) return false;
    const Affine m = contentTransform();
    if (!m.invertible()) return false;
    const Point local = m.inverse().apply(content);
    // Tests this object's rectangle and mask only; clipping by ancestors is answered separately by
    // insideAncestorClips.
    return localBounds().contains(local) && insideOwnMask(local);
}

ListenerId Object::addTouchListener(TouchListener fn) {
    if (removed_ || !fn) return 0;
    return touchListeners_.add(std::move(fn));
}

bool Object::removeTouchListener(ListenerId id) { return touchListeners_.remove(id); }
void Object::clearTouchListeners() { touchListeners_.clear(); }

// ---------------------------------------------------------------------------------------------

std::shared_ptr<Group> Group::create(Group* parent) {
    // The constructor is protected, which rules out make_shared. The shared pointer must exist
    // before insert, which stores a copy of it.
    std::shared_ptr<Group> g(new Group(Kind::Group));
    if (parent) parent->insert(g);
    return g;
}

void Group::insert(const std::shared_ptr<Object>& child) { insert(children_.size(), child); }

void Group::insert(std::size_t index, const std::shared_ptr<Object>& child) {
    if (removed_ || !child || child->removed_ || child.get() == this) return;
    // If the child were an ancestor, the groups would own each other in a ring: they would never
    // be freed, and the walks up parent_ would never end.
    for (const Group* p = parent_; p; p = p->parent_)
        if (p == child.get()) return;  // would make a cycle
    // child may refer to an element of this very list, as in insert(0, children()[2]). The erase
    // in detach would change what that reference names, so the code below uses this copy.
    auto keep = child;
    if (child->parent_) child->parent_->detach(child.get());
    // Clamped after detaching, because moving a child within its own group shortens the list
    // first. With three children, insert(3, first) finds two left and appends at 2. A given index
    // therefore counts positions without the child.
    index = std::min(index, children_.size());
    children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), keep);
    keep->parent_ = this;
    touch();
}

void Group::remove(const std::shared_ptr<Object>& child) {
    // A child of some other group is left alone.
    if (child && child->parent_ == this) child->removeSelf();
}

void Group::remove(std::size_t index) {
    if (index < children_.size()) children_[index]->removeSelf();
}

std::shared_ptr<Object> Group::child(std::size_t index) const {
    return index < children_.size() ? children_[index] : nullptr;
}

std::optional<std::size_t> Group::indexOf(const Object* child) const {
    for (std::size_t i = 0; i < children_.size(); ++i)
        if (children_[i].get() == child) return i;
    return std::nullopt;
}

std::shared_ptr<Object> Group::detach(const Object* child) {
    auto it = std::find_if(children_.begin(), children_.end(), [&](auto& c) { return c.get() == child; });
    if (it == children_.end()) return nullptr;
    // Taken before the erase, which may drop the last other reference. The caller then decides
    // what becomes of the object: give it a new parent or let it go.
    auto keep = *it;
    children_.erase(it);
    keep->parent_ = nullptr;
    touch();
    return keep;
}

void Group::onRemoved() {
    // Children go with the group; take them out first so a child's removeSelf finds no parent.
    auto kids = std::move(children_);
    // A moved-from vector has no promised contents, so it is emptied explicitly.
    children_.clear();
    for (auto& c : kids) {
        c->parent_ = nullptr;
        // Recurses through nested groups, so a whole subtree is removed even where outside handles
        // keep some of its objects alive.
        c->removeSelf();
    }
}

std::shared_ptr<Object> Group::findByName(const std::string& name) const {
    if (name_ == name) return std::const_pointer_cast<Object>(shared_from_this());
    for (auto& c : children_) {
        if (c->name_ == name) return c;
        // isGroup covers both Group and Container, which is what makes the static_cast below
        // valid.
        if (c->isGroup()) {
            if (auto found = static_cast<const Group&>(*c).findByName(name)) return found;
        }
    }
    return nullptr;
}

std::vector<std::shared_ptr<Object>> Group::findAllByName(const std::string& name) const {
    std::vector<std::shared_ptr<Object>> out;
    if (name_ == name) out.push_back(std::const_pointer_cast<Object>(shared_from_this()));
    // A std::function because the lambda has to call itself by name.
    std::function<void(const Group&)> walk = [&](const Group& g) {
        for (auto& c : g.children_) {
            if (c->name_ == name) out.push_back(c);
            if (c->isGroup()) walk(static_cast<const Group&>(*c));
        }
    };
    walk(*this);
    return out;
}

Bounds Group::localBounds() const {
    Bounds b;
    if (removed_) return b;
    // Children's bounds are moved into this group's coordinates before joining. Hidden children
    // count too, and a leaf's own mask does not shrink its share.
    for (auto& c : children_) b.add(c->localTransform().transformBounds(c->localBounds()));
    if (mask_) {
        b = b.intersect(Bounds::of(maskX_ - mask_->width / 2, maskY_ - mask_->height / 2, maskX_ + mask_->width / 2,
                                   maskY_ + mask_->height / 2));
    }
    return b;
}

double Group::width() const { return localBounds().width(); }
double Group::height() const { return localBounds().height(); }

bool Group::hitsContentPoint(Point content) const {
    if (removed_) return false;
    // The group needs its own transform only for the mask; each child maps the content point by
    // itself.
    if (mask_) {
        const Affine m = contentTransform();
        if (!m.invertible() || !insideOwnMask(m.inverse().apply(content))) return false;
    }
    for (auto& c : children_)
        if (c->hitsContentPoint(content)) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------

std::shared_ptr<Container> Container::create(Group* parent, double width, double height) {
    std::shared_ptr<Container> c(new Container());
    // Set directly rather than through setWidth, so a new container starts at revision 0.
    c->width_ = std::max(0.0, width);
    c->height_ = std::max(0.0, height);
    if (parent) parent->insert(c);
    return c;
}

void Container::setWidth(double w) {
    if (removed_) return;
    width_ = std::max(0.0, w);
    touch();
}

void Container::setHeight(double h) {
    if (removed_) return;
    height_ = std::max(0.0, h);
    touch();
}

Bounds Container::clipBounds() const {
    if (removed_) return {};
    const double x0 = -anchorX_ * width_, y0 = -anchorY_ * height_;
    return Bounds::of(x0, y0, x0 + width_, y0 + height_);
}

// With width 200 and anchor 0.5 the clip ends at x 100, so a child spanning 50..150 contributes
// only 50..100.
Bounds Container::localBounds() const { return Group::localBounds().intersect(clipBounds()); }

bool Container::hitsContentPoint(Point content) const {
    if (removed_) return false;
    const Affine m = contentTransform();
    if (!m.invertible()) return false;
    const Point local = m.inverse().apply(content);
    // Checked before the children, so a child's overhanging part takes no hits.
    if (!clipBounds().contains(local) || !insideOwnMask(local)) return false;
    for (auto& c : children_)
        if (c->hitsContentPoint(content)) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------

std::shared_ptr<Rect> Rect::create(Group* parent, double x, double y, double width, double height) {
    std::shared_ptr<Rect> r(new Rect());
    r->x_ = x;
    r->y_ = y;
    r->width_ = std::max(0.0, width);
    r->height_ = std::max(0.0, height);
    if (parent) parent->insert(r);
    return r;
}

std::shared_ptr<Object> findByName(const std::shared_ptr<Group>& root, const std::string& name) {
    return root ? root->findByName(name) : nullptr;
}

}  // namespace engine::display
