extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/macros.h>
#include <libavutil/rational.h>
#include <libavutil/version.h>
}

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>

namespace {

bool loaded(const char* library) {
  void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

}

// Built as the program is: nothing of FFmpeg is mapped before the first call,
// and that call reaches the library with every argument it was given, a
// variadic one with integers, a double and a string among them.
TEST(LazyFfmpegTest, TheFirstCallLoadsTheLibrariesAndKeepsItsArguments) {
  const char* avutil = "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);
  EXPECT_FALSE(loaded(avutil));
  char text[64] = "n=";
  const std::size_t length = av_strlcatf(text, sizeof text, "%d %.2f %s %lld", 42, 2.5, "x", 1LL << 40);
  EXPECT_STREQ(text, "n=42 2.50 x 1099511627776");
  EXPECT_EQ(length, std::strlen(text));
  EXPECT_TRUE(loaded(avutil));
  const AVRational half = av_d2q(2.5, 100);
  EXPECT_EQ(half.num, 5);
  EXPECT_EQ(half.den, 2);
}
