#pragma once
// The user's interrupt (Ctrl-C) as the core's interrupt poll: asked only on the
// thread that called the entry point, between chunks of work.
#include "core/planestat.h"

namespace planestat::gateway {

// The poll of the host this gateway is built for:
//  - GNU Octave: its pending-interrupt flag (octave_interrupt_state, which its
//    SIGINT handler raises; liboctave, linked into every .mex file);
//  - MATLAB: utIsInterruptPending() from libut, where the build links it
//    (PLANESTAT_MATLAB_LIBUT);
//  - our own host: its utIsInterruptPending test hook;
//  - any other: none, and the call runs to its end.
InterruptPoll host_interrupt_poll();

} // namespace planestat::gateway
