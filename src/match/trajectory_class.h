#pragma once
// TrajectoryClass: the flight of a jump from one point to another over a given height, under a
// gravity of 9.8 (points in screen coordinates, y down). Nothing in the running game loads it;
// the moves it once sent step by step are not part of this client.

#include <optional>

namespace match {

struct TrajectoryPoint {
    double x = 0, y = 0;
};

struct Trajectory {
    double Vx = 0, Vy = 0, time = 0;
};

class TrajectoryClass {
public:
    static constexpr double kGravity = 9.8;

    // The upward speed that reaches height h.
    static double Vy_Given_h(double h);
    // The flight time from pB to pE with upward speed vy.
    static double t_Given_Vy_pB_pE(double vy, TrajectoryPoint pB, TrajectoryPoint pE);
    static double Vx_Given_t_pB_pE(double t, TrajectoryPoint pB, TrajectoryPoint pE);
    static double x_Given_vx_t(double vx, double t);
    static double y_Given_vy_t(double vy, double t);

    // The jump over height above the start; an end higher than the start adds the difference.
    // Nothing when no such flight exists (a negative height, a flight of no time).
    static std::optional<Trajectory> calculate(TrajectoryPoint pBegin, TrajectoryPoint pEnd, double height);
};

}  // namespace match
