// The Google Fonts metadata document: families the font browser lists and
// caches, or GoogleFontsFailure. A listed family survives the cache's round trip.
#include "Features/Captions/Fonts/CaptionFonts.h"
#include "Features/Captions/Fonts/GoogleFonts.h"
#include "FuzzTarget.h"

#include <algorithm>

TESSIK_FUZZ_TARGET(GoogleCatalog) {
  QList<GoogleFamily> families;
  try {
    families = GoogleFonts::parse(data);
  } catch (const GoogleFontsFailure&) {
    return;
  }
  // Equal popularity passes: 1, 2, 2, 5 is in order, while 1, 3, 2 is not.
  FUZZ_CHECK(std::is_sorted(families.begin(), families.end(),
                            [](const GoogleFamily& a, const GoogleFamily& b) { return a.popularity < b.popularity; }),
             "families out of popularity order");
  for (const GoogleFamily& family : families) {
    // An empty list counts as sorted, so emptiness needs its own test; repeated weights such as
    // 400, 400 pass.
    FUZZ_CHECK(!family.weights.isEmpty() && std::is_sorted(family.weights.begin(), family.weights.end()),
               "a family without ascending weights");
    FUZZ_CHECK(googleFamilyFromJson(toJson(family)) == family, "a family the catalog cache reads back otherwise");
    FUZZ_CHECK(GoogleFonts::stylesheet(family.name, family.weights, family.name).isValid(),
               "a family whose stylesheet address is invalid");
    const QString folder = CaptionFonts::folderName(family.name);
    // The dot names hold no slash, yet joined to a path they mean the folder itself or its parent,
    // so they are ruled out separately.
    FUZZ_CHECK(!folder.contains(u'/') && folder != u"." && folder != u"..", "a folder name outside the font folder");
    // The result is dropped: the call only has to get through the weights listed.
    family.previewWeight();
  }
}
