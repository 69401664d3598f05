/*
 * Follows an icon from its enum case to its file name, through VectorImage's loading and cache, to
 * the pixels that Icon and BirdMark draw. Tests that need known or missing files put an
 * OwnResources on the stack, which points the resource bundle at a temporary folder; the others
 * read the real resources.
 */
#include "Components/BirdMark.h"
#include "Components/Icon.h"
#include "Components/IconName.h"
#include "Components/VectorImage.h"
#include "Core/Bundle.h"

#include "Components/KitEvents.h"
#include "Support/Sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>

#include <set>

namespace {

// A resource folder of the test's own, restored to the real one afterwards.
class OwnResources {
public:
  // The real path is read here, before the body points the bundle elsewhere. sandbox_ is declared
  // ahead of original_, so it already exists when folder() is called.
  OwnResources() : original_(Bundle::module().resourcePath()) {
    QDir().mkpath(folder() + "/Icons");
    Bundle::useFolderForTesting(folder());
  }
  // The body runs before sandbox_ is destroyed, so the bundle is back on the real folder before
  // the temporary one goes.
  ~OwnResources() { Bundle::useFolderForTesting(original_); }

  QString folder() const { return sandbox_.home() + "/share"; }
  void writeSvg(const QString& name, int width, int height) const {
    QFile file(folder() + "/Icons/" + name + ".svg");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The view box and the rectangle both take the full width and height, so the shape covers the
    // whole picture. Each arg call fills every place with its number: 24 and 12 give a box of "0 0
    // 24 12".
    file.write(QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" viewBox=\"0 0 %1 %2\">"
                              "<rect width=\"%1\" height=\"%2\" fill=\"#000\"/></svg>")
                   .arg(width)
                   .arg(height)
                   .toUtf8());
  }

private:
  Sandbox sandbox_;
  QString original_;
};

}

TEST(IconsTest, CasesNameTheirFiles) {
  const struct {
    IconName name;
    const char* file;
  } rows[] = {
      {IconName::close, "x"},
      {IconName::captions, "badge-cc"},
      {IconName::check, "circle-check"},
      {IconName::checkMark, "check"},
      {IconName::checkbox, "square-rounded-check"},
      {IconName::undo, "arrow-back-up"},
      {IconName::redo, "arrow-forward-up"},
      {IconName::adjustments, "adjustments-horizontal"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    EXPECT_EQ(toString(row.name), row.file);
    EXPECT_EQ(iconNameFrom(QString::fromLatin1(row.file)), row.name);
  }
  // The lookup goes by file name, not by case name: the case close has the file "x", so "close"
  // finds nothing.
  EXPECT_FALSE(iconNameFrom(u"circle-x").has_value());
  EXPECT_FALSE(iconNameFrom(u"close").has_value());
}

TEST(IconsTest, EveryCaseHasAnIconFileThatRenders) {
  std::set<QString> files;
  for (IconName name : allIconNames()) {
    SCOPED_TRACE(toString(name).toStdString());
    files.insert(toString(name));
    const QImage* image = VectorImage::load(toString(name), "Icons", 16, true);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->deviceIndependentSize(), QSizeF(16, 16));
    bool inked = false;
    // One pixel that isn't fully transparent is enough, and both loops stop there.
    for (int y = 0; y < image->height() && !inked; ++y)
      for (int x = 0; x < image->width() && !inked; ++x) inked = qAlpha(image->pixel(x, y)) > 0;
    EXPECT_TRUE(inked);
  }
  // The set drops duplicates, so two cases that share a file bring the count below 37, as a
  // removed case does. Adding an icon means raising this number.
  EXPECT_EQ(files.size(), 37u);
}

TEST(IconsTest, LongerSideFitsTheRequestedSize) {
  OwnResources resources;
  resources.writeSvg("wide", 24, 12);
  resources.writeSvg("tall", 12, 24);
  const QImage* wide = VectorImage::load("wide", "Icons", 16, true);
  const QImage* tall = VectorImage::load("tall", "Icons", 16, true);
  ASSERT_TRUE(wide && tall);
  // The scale comes from the longer side: 24 to 16 is two thirds, so the shorter side goes from 12
  // to 8.
  EXPECT_EQ(wide->deviceIndependentSize(), QSizeF(16, 8));
  EXPECT_EQ(tall->deviceIndependentSize(), QSizeF(8, 16));
}

TEST(IconsTest, CacheIsKeyedByFolderNameAndSize) {
  EXPECT_EQ(VectorImage::key("x", "Icons", 16), "Icons/x@16.0");
  // The size is written with one decimal, which keeps 16 and 16.5 apart.
  EXPECT_EQ(VectorImage::key("tessik", "Brands", 16.5), "Brands/tessik@16.5");
  OwnResources resources;
  resources.writeSvg("dot", 10, 10);
  const QImage* a = VectorImage::load("dot", "Icons", 16, true);
  ASSERT_NE(a, nullptr);
  // The same pointer, so the second call was answered from the cache and not by a new rendering.
  EXPECT_EQ(VectorImage::load("dot", "Icons", 16, true), a);
  const QImage* b = VectorImage::load("dot", "Icons", 16.5, true);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(b->deviceIndependentSize(), QSizeF(16.5, 16.5));
}

TEST(IconsTest, MissingOrBrokenFileLoadsNothingAndIsTriedAgain) {
  OwnResources resources;
  EXPECT_EQ(VectorImage::load("later", "Icons", 16, true), nullptr);
  QFile broken(resources.folder() + "/Icons/broken.svg");
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("<svg this is not");
  broken.close();
  EXPECT_EQ(VectorImage::load("broken", "Icons", 16, true), nullptr);
  // The first request for this name failed. Now that the file exists the load must succeed, so a
  // failure may not be remembered in the cache.
  resources.writeSvg("later", 8, 8);
  EXPECT_NE(VectorImage::load("later", "Icons", 16, true), nullptr);
}

TEST(IconsTest, IconWithoutItsFileKeepsItsSpaceAndDrawsNothing) {
  OwnResources resources;
  // The test's folder holds no trash file. White on black makes any stray pixel show up in the
  // loop below.
  Icon icon(IconName::trash, 17, Qt::white);
  EXPECT_EQ(icon.sizeHint(), QSize(17, 17));
  EXPECT_EQ(icon.size(), QSize(17, 17));
  const QImage image = KitEvents::render(&icon, Qt::black);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ASSERT_EQ(image.pixel(x, y), qRgb(0, 0, 0));

  // The brand mark, missing too, takes no space at all.
  BirdMark mark(33);
  EXPECT_EQ(mark.sizeHint(), QSize(0, 0));
}

TEST(IconsTest, IconIsTintedInTheColourItIsGiven) {
  OwnResources resources;
  resources.writeSvg("trash", 24, 24);  // a solid square: full coverage
  Icon icon(IconName::trash, 15, QColor(0xFF, 0x6A, 0x1F));
  const QImage image = KitEvents::render(&icon, Qt::black);
  // The file is filled with black, so this exact colour can only come from the tint.
  EXPECT_EQ(image.pixel(8, 8), qRgb(0xFF, 0x6A, 0x1F));
}

TEST(IconsTest, BrandMarkKeepsItsOwnColours) {
  BirdMark mark(64);
  ASSERT_EQ(mark.sizeHint(), QSize(64, 64));
  const QImage image = KitEvents::render(&mark, Qt::black);
  int brand = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) == qRgb(0xFF, 0x6A, 0x1F)) ++brand;
  // Integer division makes this more than 409 of the 4096 pixels. Exact matches are counted, so
  // blended edge pixels add nothing.
  EXPECT_GT(brand, 64 * 64 / 10);
}
