#include "LazyFfmpeg.h"

#include "AfterFirstPaint.h"
#include "Core/Background.h"

#include <QThreadPool>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <iterator>
#include <mutex>

namespace {

struct LazyFfmpegSymbol {
  int library;
  const char* name;
};

#include "LazyFfmpegNames.inc"

}

extern "C" void* tessik_ffmpeg_table[];

// Fills the stubs' table once; any thread may get here first, the others wait.
// Without its libraries the program cannot work at all: it stops with the reason.
extern "C" void tessik_ffmpeg_resolve() {
  static std::once_flag once;
  std::call_once(once, [] {
    void* handles[std::size(lazyFfmpegLibraries)];
    for (std::size_t i = 0; i < std::size(lazyFfmpegLibraries); ++i) {
      handles[i] = dlopen(lazyFfmpegLibraries[i], RTLD_NOW | RTLD_GLOBAL);
      if (!handles[i]) {
        std::fprintf(stderr, "Tessik couldn't load %s: %s\n", lazyFfmpegLibraries[i], dlerror());
        std::abort();
      }
    }
    for (std::size_t i = 0; i < std::size(lazyFfmpegSymbols); ++i) {
      const LazyFfmpegSymbol& symbol = lazyFfmpegSymbols[i];
      void* function = dlsym(handles[symbol.library], symbol.name);
      if (!function) {
        std::fprintf(stderr, "Tessik couldn't find %s in %s\n", symbol.name, lazyFfmpegLibraries[symbol.library]);
        std::abort();
      }
      __atomic_store_n(&tessik_ffmpeg_table[i], function, __ATOMIC_RELEASE);
    }
  });
}

void LazyFfmpeg::loadAfterFirstPaint(QWidget* painted) {
  afterFirstPaint(painted, [] { Background::pool().start([] { tessik_ffmpeg_resolve(); }); });
}
