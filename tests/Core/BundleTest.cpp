/*
 * Checks that the resource folder is complete and that the interface typeface in it loads with the
 * family and weights expected.
 */
#include "Core/Bundle.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFontDatabase>

TEST(BundleTest, ResourceFolderHoldsIconsFontsAndBrand) {
  const Bundle& bundle = Bundle::module();
  // An exact count: adding or removing an icon means changing this number too.
  EXPECT_EQ(QDir(bundle.resourcePath() + "/Icons").entryList({"*.svg"}, QDir::Files).size(), 37);
  for (const char* icon : {"x", "badge-cc", "circle-check", "square-rounded-check", "arrow-back-up"})
    EXPECT_TRUE(bundle.url(icon, "svg", "Icons").has_value()) << icon;
  EXPECT_TRUE(bundle.url("tessik", "svg", "Brands").has_value());
  EXPECT_TRUE(bundle.url("Allo", "ttf", "Fonts").has_value());
  EXPECT_FALSE(bundle.url("no-such-icon", "svg", "Icons").has_value());
  // A lower bound, so further caption fonts can be added freely.
  EXPECT_GE(QDir(bundle.resourcePath() + "/Fonts/Captions").entryList({"*.ttf"}, QDir::Files).size(), 9);
}

TEST(BundleTest, UiTypefaceOffersThreeWeights) {
  const int id = QFontDatabase::addApplicationFont(*Bundle::module().url("Allo", "ttf", "Fonts"));
  // Qt returns -1 for a font it cannot load.
  ASSERT_GE(id, 0);
  const QString family = QFontDatabase::applicationFontFamilies(id).value(0);
  // The family name comes from inside the font and differs from the file name.
  EXPECT_EQ(family, "Inter");
  const QStringList styles = QFontDatabase::styles(family);
  for (const char* style : {"Regular", "Medium", "Semi Bold"}) EXPECT_TRUE(styles.contains(style)) << style;
}
