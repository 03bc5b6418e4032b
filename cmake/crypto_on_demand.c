/* Binds the cryptography library's functions listed in crypto_on_demand.S, on the first call of
   any of them: the shared library of the version the program was built against is loaded then. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <openssl/opensslv.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#define QW_TEXT(x) #x
#define QW_VALUE_TEXT(x) QW_TEXT(x)
#define QW_CRYPTO_LIBRARY "libcrypto.so." QW_VALUE_TEXT(OPENSSL_SHLIB_VERSION)

extern void* qw_crypto_slots[];
extern const char qw_crypto_names[];

void qw_crypto_bind(void) __attribute__((visibility("hidden")));

static pthread_once_t bound = PTHREAD_ONCE_INIT;

/* No function can go on without its library: the program ends, saying why. */
static void fail(const char* what, const char* detail) {
    fprintf(stderr, "%s: the cryptography library %s %s: %s\n", program_invocation_short_name, QW_CRYPTO_LIBRARY,
            what, detail ? detail : "unknown reason");
    _exit(1);
}

static void bind_all(void) {
    void* library = dlopen(QW_CRYPTO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) fail("could not be loaded", dlerror());
    size_t slot = 0;
    for (const char* name = qw_crypto_names; *name; name += strlen(name) + 1, ++slot) {
        void* function = dlsym(library, name);
        if (!function) fail("lacks a function", name);
        __atomic_store_n(&qw_crypto_slots[slot], function, __ATOMIC_RELEASE);
    }
}

void qw_crypto_bind(void) {
    const int saved = errno;
    pthread_once(&bound, bind_all);
    errno = saved;
}
