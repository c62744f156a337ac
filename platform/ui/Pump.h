// Waits that keep the windows alive, and the message pumps they call.
//
// All waits run on NowMs() (64-bit, monotonic: no wrap however long the
// program runs) and end early once the application has been asked to quit, so
// a quit or a close arriving during a wait is handled, never lost: the pumps
// deliver events through Qt's own loop, which keeps a quit request for the
// main loop. Call from the GUI thread.
#pragma once
#include <cstdint>

// Delivers every pending event (posted messages, timers, input, paints) and
// returns when none is left.
void PumpMessages();
// The same; kept for the callers that never want to give up the processor
// (the waits below differ in whether they sleep between rounds).
void PumpMessagesNoYield();
// Delivers only pending paint requests. Close requests, quit and every other
// event stay queued for the main loop.
void PumpPaintMessages();

// Waits n milliseconds, pumping events each round and sleeping until the next
// event or the end of the wait in between. n <= 0 pumps once and returns.
void WaitMsPumping(int64_t n);
// The same without sleeping between rounds.
void WaitMsPumpingNoYield(int64_t n);

// True once the application has been asked to quit (QEvent::Quit seen, or
// the application is shutting down). The waits return at once then.
bool QuitPending();
// Forgets a quit seen earlier (tests).
void ResetQuitPending();
