/*
 * Solves a jump in closed form: the height gives the upward speed, that speed the flight time, and
 * the time the sideways speed. A level jump of height 4.9 gives 9.8 upwards and a time of 2.
 */
#include "match/trajectory_class.h"

#include <cmath>

namespace match {

double TrajectoryClass::Vy_Given_h(double h) { return std::sqrt(2 * kGravity * h); }

double TrajectoryClass::t_Given_Vy_pB_pE(double vy, TrajectoryPoint pB, TrajectoryPoint pE) {
    return (vy + std::sqrt(vy * vy + 2 * kGravity * (pE.y - pB.y))) / kGravity;
}

double TrajectoryClass::Vx_Given_t_pB_pE(double t, TrajectoryPoint pB, TrajectoryPoint pE) { return (pE.x - pB.x) / t; }

double TrajectoryClass::x_Given_vx_t(double vx, double t) { return vx * t; }

double TrajectoryClass::y_Given_vy_t(double vy, double t) { return vy * t - kGravity * t * t / 2; }

std::optional<Trajectory> TrajectoryClass::calculate(TrajectoryPoint pBegin, TrajectoryPoint pEnd, double height) {
    // Raising the height by the climb also keeps the root in the flight time from going negative.
    if (pEnd.y < pBegin.y) height += pBegin.y - pEnd.y;
    const double vy = Vy_Given_h(height);
    const double t = t_Given_Vy_pB_pE(vy, pBegin, pEnd);
    if (!std::isfinite(vy) || !std::isfinite(t) || !(t > 0)) return std::nullopt;
    return Trajectory{Vx_Given_t_pB_pE(t, pBegin, pEnd), vy, t};
}

}  // namespace match
