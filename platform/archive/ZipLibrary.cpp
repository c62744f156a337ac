// libzip, loaded when it is first called rather than with the program.
//
// The library brings OpenSSL's crypto library (for encrypted archives) and
// others; bound at exec they cost every start their loading, on the window
// thread, though the first archive is only opened with the first song. Here
// each libzip function the program calls is defined once, forwarding to the
// library the first call (or LoadZipLibrary()) opens; all are looked up
// then. Declarations come from libzip's own header: a definition that does
// not match its declaration does not compile, and a function called but not
// listed here does not link.
#include "platform/archive/ZipLibrary.h"

#include <dlfcn.h>
#include <zip.h>

#include <cstring>

#include "platform/LateLibrary.h"

namespace {
constexpr const char* kNotLoaded = "the ZIP library (libzip) could not be loaded";
}  // namespace

// (return type, name, parameters, arguments, result without the library)
// and, for functions that return nothing, (name, parameters, arguments,
// what is done without the library).
#define KF_ZIP_FUNCTIONS(F, V) \
  F(const char*, zip_strerror, (zip_t * archive), (archive), kNotLoaded) \
  V(zip_stat_init, (zip_stat_t * st), (st), std::memset(st, 0, sizeof *st)) \
  F(int, zip_stat_index, (zip_t * archive, zip_uint64_t index, zip_flags_t flags, zip_stat_t* st), (archive, index, flags, st), -1) \
  F(zip_int64_t, zip_get_num_entries, (zip_t * archive, zip_flags_t flags), (archive, flags), -1) \
  F(const char*, zip_get_name, (zip_t * archive, zip_uint64_t index, zip_flags_t flags), (archive, index, flags), nullptr) \
  F(zip_int64_t, zip_fread, (zip_file_t * file, void* buf, zip_uint64_t count), (file, buf, count), -1) \
  F(const char*, zip_error_strerror, (zip_error_t * error), (error), kNotLoaded) \
  V(zip_error_fini, (zip_error_t * error), (error), (void)error) \
  V(zip_source_free, (zip_source_t * source), (source), (void)source) \
  F(zip_source_t*, zip_source_buffer_create, (const void* data, zip_uint64_t size, int freep, zip_error_t* error), (data, size, freep, error), nullptr) \
  F(zip_t*, zip_open_from_source, (zip_source_t * source, int flags, zip_error_t* error), (source, flags, error), nullptr) \
  F(zip_t*, zip_open, (const char* path, int flags, int* error), (path, flags, error), nullptr) \
  F(zip_file_t*, zip_fopen_index, (zip_t * archive, zip_uint64_t index, zip_flags_t flags), (archive, index, flags), nullptr) \
  F(zip_error_t*, zip_file_get_error, (zip_file_t * file), (file), nullptr) \
  F(int, zip_fclose, (zip_file_t * file), (file), -1) \
  V(zip_error_init_with_code, (zip_error_t * error, int code), (error, code), (std::memset(error, 0, sizeof *error), error->zip_err = code)) \
  V(zip_error_init, (zip_error_t * error), (error), std::memset(error, 0, sizeof *error)) \
  V(zip_discard, (zip_t * archive), (archive), (void)archive) \
  /* end */

namespace {
struct Functions {
#define KF_MEMBER(ret, name, params, args, failed) ret(*name) params = nullptr;
#define KF_MEMBER_VOID(name, params, args, failed) void(*name) params = nullptr;
  KF_ZIP_FUNCTIONS(KF_MEMBER, KF_MEMBER_VOID)
#undef KF_MEMBER
#undef KF_MEMBER_VOID
};

void FillFunctions(void* library, Functions& f) {
#define KF_FIND(ret, name, params, args, failed) f.name = reinterpret_cast<ret(*) params>(dlsym(library, #name));
#define KF_FIND_VOID(name, params, args, failed) f.name = reinterpret_cast<void(*) params>(dlsym(library, #name));
  KF_ZIP_FUNCTIONS(KF_FIND, KF_FIND_VOID)
#undef KF_FIND
#undef KF_FIND_VOID
}

constinit LateLibrary<Functions> gLibrary(KF_LIBZIP_SONAME, FillFunctions);

const Functions& Load() { return gLibrary.Load(); }
}  // namespace

void LoadZipLibrary() { Load(); }

// Without the library every archive fails to open, with kNotLoaded as the reason.
#define KF_DEFINE(ret, name, params, args, failed) \
  extern "C" ret name params {                     \
    const Functions& f = Load();                   \
    return f.name ? f.name args : failed;          \
  }
#define KF_DEFINE_VOID(name, params, args, failed) \
  extern "C" void name params {                    \
    const Functions& f = Load();                   \
    if (f.name) f.name args;                       \
    else failed;                                   \
  }
KF_ZIP_FUNCTIONS(KF_DEFINE, KF_DEFINE_VOID)
