// FluidSynth, loaded when it is first called rather than with the program.
//
// The library brings some forty others (sound servers, codecs, SDL ...);
// bound at exec they cost every start its share before main, on the window
// thread. Here each FluidSynth function the program calls is defined once,
// forwarding to the library the first call opens; the synthesizer's first
// call is made on the thread that prepares it, so the loading happens there.
// Every function is looked up at that first call, never later: the audio
// thread's calls only read a pointer. Declarations come from FluidSynth's own
// headers: a definition that does not match its declaration does not
// compile, and a function called but not listed here does not link.
#include "platform/engine/FluidSynthLibrary.h"

#include <dlfcn.h>
#include <fluidsynth.h>

#include "platform/LateLibrary.h"

// (return type, name, parameters, arguments, result without the library)
// and, for functions that return nothing, (name, parameters, arguments).
#define KF_FLUID_FUNCTIONS(F, V) \
  F(fluid_log_function_t, fluid_set_log_function, (int level, fluid_log_function_t fun, void* data), (level, fun, data), nullptr) \
  F(fluid_settings_t*, new_fluid_settings, (void), (), nullptr) \
  V(delete_fluid_settings, (fluid_settings_t * settings), (settings)) \
  F(int, fluid_settings_setint, (fluid_settings_t * settings, const char* name, int val), (settings, name, val), FLUID_FAILED) \
  F(int, fluid_settings_setnum, (fluid_settings_t * settings, const char* name, double val), (settings, name, val), FLUID_FAILED) \
  F(int, fluid_settings_setstr, (fluid_settings_t * settings, const char* name, const char* str), (settings, name, str), FLUID_FAILED) \
  F(fluid_synth_t*, new_fluid_synth, (fluid_settings_t * settings), (settings), nullptr) \
  V(delete_fluid_synth, (fluid_synth_t * synth), (synth)) \
  F(int, fluid_synth_sfload, (fluid_synth_t * synth, const char* filename, int reset_presets), (synth, filename, reset_presets), FLUID_FAILED) \
  F(fluid_sfloader_t*, new_fluid_defsfloader, (fluid_settings_t * settings), (settings), nullptr) \
  F(int, fluid_sfloader_set_callbacks, (fluid_sfloader_t * loader, fluid_sfloader_callback_open_t open, fluid_sfloader_callback_read_t read, fluid_sfloader_callback_seek_t seek, fluid_sfloader_callback_tell_t tell, fluid_sfloader_callback_close_t close), (loader, open, read, seek, tell, close), FLUID_FAILED) \
  V(fluid_synth_add_sfloader, (fluid_synth_t * synth, fluid_sfloader_t* loader), (synth, loader)) \
  F(int, fluid_synth_noteon, (fluid_synth_t * synth, int chan, int key, int vel), (synth, chan, key, vel), FLUID_FAILED) \
  F(int, fluid_synth_noteoff, (fluid_synth_t * synth, int chan, int key), (synth, chan, key), FLUID_FAILED) \
  F(int, fluid_synth_cc, (fluid_synth_t * synth, int chan, int ctrl, int val), (synth, chan, ctrl, val), FLUID_FAILED) \
  F(int, fluid_synth_key_pressure, (fluid_synth_t * synth, int chan, int key, int val), (synth, chan, key, val), FLUID_FAILED) \
  F(int, fluid_synth_channel_pressure, (fluid_synth_t * synth, int chan, int val), (synth, chan, val), FLUID_FAILED) \
  F(int, fluid_synth_pitch_bend, (fluid_synth_t * synth, int chan, int val), (synth, chan, val), FLUID_FAILED) \
  F(int, fluid_synth_program_change, (fluid_synth_t * synth, int chan, int program), (synth, chan, program), FLUID_FAILED) \
  F(int, fluid_synth_get_program, (fluid_synth_t * synth, int chan, int* sfont_id, int* bank_num, int* preset_num), (synth, chan, sfont_id, bank_num, preset_num), FLUID_FAILED) \
  F(int, fluid_synth_sysex, (fluid_synth_t * synth, const char* data, int len, char* response, int* response_len, int* handled, int dryrun), (synth, data, len, response, response_len, handled, dryrun), FLUID_FAILED) \
  F(int, fluid_synth_system_reset, (fluid_synth_t * synth), (synth), FLUID_FAILED) \
  F(int, fluid_synth_all_notes_off, (fluid_synth_t * synth, int chan), (synth, chan), FLUID_FAILED) \
  V(fluid_synth_set_gain, (fluid_synth_t * synth, float gain), (synth, gain)) \
  F(int, fluid_synth_get_active_voice_count, (fluid_synth_t * synth), (synth), 0) \
  F(int, fluid_synth_write_float, (fluid_synth_t * synth, int len, void* lout, int loff, int lincr, void* rout, int roff, int rincr), (synth, len, lout, loff, lincr, rout, roff, rincr), FLUID_FAILED) \
  F(int, fluid_is_midifile, (const char* filename), (filename), 0) \
  F(fluid_player_t*, new_fluid_player, (fluid_synth_t * synth), (synth), nullptr) \
  V(delete_fluid_player, (fluid_player_t * player), (player)) \
  F(int, fluid_player_add, (fluid_player_t * player, const char* midifile), (player, midifile), FLUID_FAILED) \
  F(int, fluid_player_play, (fluid_player_t * player), (player), FLUID_FAILED) \
  F(int, fluid_player_stop, (fluid_player_t * player), (player), FLUID_FAILED) \
  F(int, fluid_player_seek, (fluid_player_t * player, int ticks), (player, ticks), FLUID_FAILED) \
  F(int, fluid_player_get_status, (fluid_player_t * player), (player), FLUID_PLAYER_DONE) \
  F(int, fluid_player_get_current_tick, (fluid_player_t * player), (player), 0) \
  F(int, fluid_player_get_total_ticks, (fluid_player_t * player), (player), 0) \
  /* end */

namespace {
struct Functions {
#define KF_MEMBER(ret, name, params, args, failed) ret(*name) params = nullptr;
#define KF_MEMBER_VOID(name, params, args) void(*name) params = nullptr;
  KF_FLUID_FUNCTIONS(KF_MEMBER, KF_MEMBER_VOID)
#undef KF_MEMBER
#undef KF_MEMBER_VOID
};

void FillFunctions(void* library, Functions& f) {
#define KF_FIND(ret, name, params, args, failed) f.name = reinterpret_cast<ret(*) params>(dlsym(library, #name));
#define KF_FIND_VOID(name, params, args) f.name = reinterpret_cast<void(*) params>(dlsym(library, #name));
  KF_FLUID_FUNCTIONS(KF_FIND, KF_FIND_VOID)
#undef KF_FIND
#undef KF_FIND_VOID
}

constinit LateLibrary<Functions> gLibrary(KF_FLUIDSYNTH_SONAME, FillFunctions);

const Functions& Load() { return gLibrary.Load(); }
}  // namespace

void* FluidSynthLibrary() { return gLibrary.Handle(); }

// Without the library a call fails the way FluidSynth reports a failure.
#define KF_DEFINE(ret, name, params, args, failed) \
  extern "C" ret name params {                     \
    const Functions& f = Load();                   \
    return f.name ? f.name args : failed;          \
  }
#define KF_DEFINE_VOID(name, params, args) \
  extern "C" void name params {            \
    const Functions& f = Load();           \
    if (f.name) f.name args;               \
  }
KF_FLUID_FUNCTIONS(KF_DEFINE, KF_DEFINE_VOID)
