/*
 * Carries positions from local units to the screen: an Affine maps points, and Bounds collects the
 * mapped points into a box. Bounds starts out empty and grows through add(), while intersect() may
 * make it empty again, so its readers go through empty() first. All of these are values without
 * shared state.
 */
#pragma once
// Plain value types of the display: colours, points, axis-aligned bounds and 2D affine transforms.

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine::display {

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const Color&) const = default;
};

struct Point {
    double x = 0, y = 0;
};

// Content or local units; an empty bounds has xMin > xMax.
struct Bounds {
    // The inverted infinities lose to whatever finite point is added first, so one add() gives a
    // box of exactly that point.
    double xMin = std::numeric_limits<double>::infinity();
    double yMin = std::numeric_limits<double>::infinity();
    double xMax = -std::numeric_limits<double>::infinity();
    double yMax = -std::numeric_limits<double>::infinity();

    static Bounds of(double x0, double y0, double x1, double y1) {
        return Bounds{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
    }
    // Written as a negation so that a NaN edge also counts as empty. A box of zero width, with
    // xMin equal to xMax, is not empty.
    bool empty() const { return !(xMin <= xMax && yMin <= yMax); }
    double width() const { return empty() ? 0 : xMax - xMin; }
    double height() const { return empty() ? 0 : yMax - yMin; }
    bool contains(Point p) const { return !empty() && p.x >= xMin && p.x <= xMax && p.y >= yMin && p.y <= yMax; }
    void add(Point p) {
        xMin = std::min(xMin, p.x);
        yMin = std::min(yMin, p.y);
        xMax = std::max(xMax, p.x);
        yMax = std::max(yMax, p.y);
    }
    void add(const Bounds& o) {
        // An empty box can have finite edges: [0, 1] cut with [3, 4] leaves xMin 3 and xMax 1.
        // Adding those corners would wrongly grow this box.
        if (o.empty()) return;
        add(Point{o.xMin, o.yMin});
        add(Point{o.xMax, o.yMax});
    }
    Bounds intersect(const Bounds& o) const {
        Bounds r{std::max(xMin, o.xMin), std::max(yMin, o.yMin), std::min(xMax, o.xMax), std::min(yMax, o.yMax)};
        return r;
    }
};

// x' = a*x + c*y + tx, y' = b*x + d*y + ty (y grows downwards, rotation clockwise on screen).
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Affine translate(double x, double y) { return Affine{1, 0, 0, 1, x, y}; }
    static Affine scale(double sx, double sy) { return Affine{sx, 0, 0, sy, 0, 0}; }
    static Affine rotateDegrees(double deg) {
        const double r = deg * M_PI / 180.0;
        const double cs = std::cos(r), sn = std::sin(r);
        return Affine{cs, sn, -sn, cs, 0, 0};
    }
    // this applied after o.
    Affine operator*(const Affine& o) const {
        return Affine{a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
                      b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    Point apply(Point p) const { return Point{a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    double determinant() const { return a * d - b * c; }
    bool invertible() const { return std::abs(determinant()) > 1e-12; }
    // Identity when not invertible (a zero scale); callers test invertible() first where it matters.
    Affine inverse() const {
        const double det = determinant();
        if (std::abs(det) <= 1e-12) return Affine{};
        const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        // The offset is undone after the linear part: scale 2 with tx 10 inverts to scale 0.5 with
        // tx -5, so 10 maps back to 0.
        return Affine{ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
    }
    // All four corners are needed because a rotation can make any of them the extreme. The result
    // is the upright box around the turned one, so it may be larger than the shape.
    Bounds transformBounds(const Bounds& local) const {
        Bounds out;
        if (local.empty()) return out;
        out.add(apply({local.xMin, local.yMin}));
        out.add(apply({local.xMax, local.yMin}));
        out.add(apply({local.xMin, local.yMax}));
        out.add(apply({local.xMax, local.yMax}));
        return out;
    }
};

}  // namespace engine::display
