/*
 * Signal handlers set atomic flags, and take() collects them later from ordinary code. onTstp()
 * gives its own place up to the default action so that the process really stops, and onCont() puts
 * it back.
 */
#include "engine/core/stop_signals.h"

#include <signal.h>

#include <atomic>

namespace engine {
namespace {

std::atomic<bool> g_stopped{false};
std::atomic<bool> g_suspended{false};
std::atomic<bool> g_resumed{false};
struct sigaction g_previousTstp {};
struct sigaction g_previousCont {};

void onTstp(int) {
    g_stopped = true;
    g_suspended = true;
    // Stop as the terminal asked: the default action, once this handler has returned.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, nullptr);
    // SIGTSTP is blocked while its handler runs, so this one stays pending and stops the process
    // on return.
    raise(SIGTSTP);
}

void installTstp();

void onCont(int) {
    // A SIGCONT with no noted SIGTSTP before it, as after a SIGSTOP, is not a resume.
    if (g_stopped.exchange(false)) g_resumed = true;
    installTstp();
}

void installTstp() {
    struct sigaction sa {};
    sa.sa_handler = onTstp;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &sa, nullptr);
}

}  // namespace

StopSignals::StopSignals() {
    // Saved before installTstp(), or the destructor would restore onTstp itself.
    sigaction(SIGTSTP, nullptr, &g_previousTstp);
    struct sigaction cont {};
    cont.sa_handler = onCont;
    sigemptyset(&cont.sa_mask);
    cont.sa_flags = SA_RESTART;
    sigaction(SIGCONT, &cont, &g_previousCont);
    installTstp();
}

StopSignals::~StopSignals() {
    sigaction(SIGTSTP, &g_previousTstp, nullptr);
    sigaction(SIGCONT, &g_previousCont, nullptr);
}

StopSignals::Pending StopSignals::take() {
    Pending p;
    p.suspended = g_suspended.exchange(false);
    p.resumed = g_resumed.exchange(false);
    return p;
}

}  // namespace engine
