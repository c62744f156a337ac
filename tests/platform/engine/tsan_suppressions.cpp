// ThreadSanitizer's built-in suppressions for this test program.
//
// FluidSynth loads a SoundFont's samples with OpenMP; libgomp is not built
// with ThreadSanitizer, so the synchronisation between its own worker
// threads is invisible and its allocations look like races. Only reports
// with a libgomp frame are suppressed; the engine's and the synthesizer's
// own threads stay fully checked.
extern "C" const char* __tsan_default_suppressions() { return "race:libgomp.so.1\n"; }
