// SPDX-License-Identifier: MIT
// A host program that registers its own fork handlers before it loads the
// image library (named on the command line), and whose prepare handler frees
// an image with mapped storage: the library's prepare handler, registered
// later, runs first. Then it forks, and the child gives and frees storage of
// its own. Exits 0 when both came through, 2 when the storage was not mapped
// (no huge pages here: nothing to test), 1 on any other failure; an alarm
// ends it if the fork hangs.
#include <dlfcn.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "sanitizers.h"
#include "ximg.h"

namespace {

using Construct = int32_t (*)(ximg_image8*);
using Assign = int32_t (*)(ximg_image8*, const xstd_rect32*);
using Destruct = void (*)(ximg_image8*);

Construct construct = nullptr;
Assign assign = nullptr;
Destruct destruct = nullptr;
ximg_image8 held{};

// Mapped where huge pages may back it; sanitizer builds map only from 1 GiB
// on, which stays untouched.
constexpr xstd_rect32 kLarge = test::kAddressSanitizer || test::kThreadSanitizer
                                   ? xstd_rect32{0, 0, 32768, 32768}
                                   : xstd_rect32{0, 0, 2048, 2048};

void freeHeldImage() { destruct(&held); }

bool loadLibrary(const char* path) {
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
        return false;
    }
    construct = reinterpret_cast<Construct>(dlsym(library, "ximg_image8_construct"));
    assign = reinterpret_cast<Assign>(dlsym(library, "ximg_image8_assignNewRect"));
    destruct = reinterpret_cast<Destruct>(dlsym(library, "ximg_image8_destruct"));
    return construct != nullptr && assign != nullptr && destruct != nullptr;
}

int giveAndFree() {
    ximg_image8 image{};
    if (construct(&image) < 0 || assign(&image, &kLarge) < 0) return 1;
    destruct(&image);
    return 0;
}

// The whole check; main ends with _exit, so that no exit-time work (a leak
// check's, under sanitizers) runs in a process that loaded the library by hand.
int run(const char* library) {
    alarm(20);
    if (pthread_atfork(freeHeldImage, nullptr, nullptr) != 0 || !loadLibrary(library)) return 1;
    if (construct(&held) < 0 || assign(&held, &kLarge) < 0) return 1;
    // Mapped storage starts at a 2 MiB boundary; heap blocks of this size
    // never do.
    if (reinterpret_cast<uintptr_t>(held.storage) % (uintptr_t{2} << 20) != 0) return 2;
    const pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) _exit(giveAndFree());
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 1;
    return WEXITSTATUS(status) == 0 && giveAndFree() == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { _exit(argc == 2 ? run(argv[1]) : 1); }
