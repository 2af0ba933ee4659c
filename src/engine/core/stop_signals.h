#pragma once
// A stop at the terminal as the application's suspend and resume: SIGTSTP is noted and the process
// still stops; SIGCONT after it is noted as the resume. The frame loop takes what arrived with
// take(). One instance per process; it puts the previous handlers back when it goes.

namespace engine {

class StopSignals {
public:
    struct Pending {
        bool suspended = false;  // a SIGTSTP arrived
        bool resumed = false;    // a SIGCONT arrived after it
    };

    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // What arrived since the last call; each signal is reported once.
    Pending take();
};

}  // namespace engine
