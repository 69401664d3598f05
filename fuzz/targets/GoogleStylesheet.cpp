// A css2 stylesheet (at most 1 MB): the upright font files to download, each a
// valid absolute address.
#include "Features/Captions/Fonts/GoogleFonts.h"
#include "FuzzTarget.h"

TESSIK_FUZZ_TARGET(GoogleStylesheet) {
  if (data.size() > (1 << 20)) return;
  for (const GoogleFonts::FontFile& file : GoogleFonts::fontFiles(QString::fromUtf8(data))) {
    FUZZ_CHECK(file.url.isValid() && !file.url.scheme().isEmpty(), "a font file address that is not absolute");
  }
}
