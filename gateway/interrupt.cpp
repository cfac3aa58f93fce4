#include "gateway/interrupt.h"

#include "mex.h"

#if defined(HAVE_OCTAVE) // Octave's mex.h
#include <octave/quit.h>
#elif defined(PLANESTAT_MATLAB_LIBUT) && !defined(PLANESTAT_HOST_INTERRUPT_PENDING)
// Not in MATLAB's headers; libut exports it.
extern "C" bool utIsInterruptPending(void);
#define PLANESTAT_HOST_INTERRUPT_PENDING 1
#endif

namespace planestat::gateway {

namespace {

#if defined(HAVE_OCTAVE)
// Octave's SIGINT handler sets octave_signal_caught for any signal it catches
// and then raises octave_interrupt_state for an interrupt; the interpreter
// lowers both once the call's error has been handled.
bool octave_interrupt_pending(void *) {
  return octave_interrupt_state > 0;
}
#elif defined(PLANESTAT_HOST_INTERRUPT_PENDING)
bool ut_interrupt_pending(void *) {
  return utIsInterruptPending();
}
#endif

} // namespace

InterruptPoll host_interrupt_poll() {
#if defined(HAVE_OCTAVE)
  return {octave_interrupt_pending, nullptr};
#elif defined(PLANESTAT_HOST_INTERRUPT_PENDING)
  return {ut_interrupt_pending, nullptr};
#else
  return {};
#endif
}

} // namespace planestat::gateway
