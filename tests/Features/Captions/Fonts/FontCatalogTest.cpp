/*
 * Checks how a font family's faces are ordered and how one of them is picked, using plain Member
 * values as well as families that are really installed. A Member holds a PostScript name, a style
 * and a weight number, where 3 is light, 5 regular, 9 bold and 12 black in these tables. Sorting
 * and closestAmong are driven with hand-made lists; closest, members, families and display go
 * through the fonts known to the process. Cases that need odd family names or slants first write
 * renamed copies of a shipped font into a Sandbox and register them.
 */
#include "Features/Captions/Fonts/FontCatalog.h"

#include "Features/Captions/Fonts/CaptionFonts.h"
#include "Support/FontFixtures.h"
#include "Support/Sandbox.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QRegularExpression>

using FontCatalog::Member;

namespace {

QStringList styles(const QList<Member>& members) {
  QStringList out;
  for (const Member& m : members) out.append(m.style);
  return out;
}

// Registers fixture faces (family, style, PostScript name) made from a shipped font.
void registerFixtures(const Sandbox& sandbox, const QList<QStringList>& faces, bool symbols = false) {
  QStringList files;
  for (const QStringList& f : faces) {
    QByteArray bytes = FontFixtures::renamed(FontFixtures::shipped("Anton_400Regular.ttf"), f[0], f[1], f[2]);
    if (symbols) bytes = FontFixtures::symbolOnly(bytes);
    // The file is named after the PostScript name, so two fixtures sharing that name would
    // overwrite each other within one sandbox.
    files.append(sandbox.write("fixtures/" + f[2] + ".ttf", bytes));
  }
  CaptionFonts::registerFiles(files);
}

}

// Weight decides first, then upright before slanted, then the style text. Oblique counts as
// slanted here: by letters alone it would precede Regular. The text comparison respects case, so
// "Roman" comes before "book" while "Book" comes before "Roman".
TEST(FontCatalogTest, MembersSortByWeightThenUprightThenStyle) {
  struct Row {
    QList<Member> given;
    QStringList expected;
  } rows[] = {
      {{{"F-BoldItalic", "Bold Italic", 9}, {"F-Italic", "Italic", 5}, {"F-Bold", "Bold", 9},
        {"F-Light", "Light", 3}, {"F-Regular", "Regular", 5}},
       {"Light", "Regular", "Italic", "Bold", "Bold Italic"}},
      {{{"F-Roman", "Roman", 5}, {"F-Book", "Book", 5}}, {"Book", "Roman"}},
      {{{"F-book", "book", 5}, {"F-Roman", "Roman", 5}}, {"Roman", "book"}},
      {{{"F-Obl", "Oblique", 5}, {"F-Reg", "Regular", 5}}, {"Regular", "Oblique"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expected.join(", ").toStdString());
    EXPECT_EQ(styles(FontCatalog::sorted(row.given)), row.expected);
  }
}

// The slant is read from the current PostScript name and narrows the candidates; the smallest
// weight distance then decides. For X-Semi at 7, Regular at 5 and Bold at 9 are both 2 away, and
// the lighter one wins.
TEST(FontCatalogTest, ClosestKeepsSlantThenNearestWeightLighterOnTie) {
  const QList<Member> mixed = FontCatalog::sorted(
      {{"M-Regular", "Regular", 5}, {"M-Italic", "Italic", 5}, {"M-Black", "Black", 12},
       {"M-BlackItalic", "Black Italic", 12}, {"M-Bold", "Bold", 9}});
  const QList<Member> upright = FontCatalog::sorted({{"U-Regular", "Regular", 5}, {"U-Bold", "Bold", 9}});
  const QList<Member> slanted = FontCatalog::sorted({{"S-Italic", "Italic", 5}, {"S-Oblique", "Oblique", 9}});
  struct Row {
    const char* why;
    const QList<Member>* members;
    QString current;
    // Without a value the search aims for bold, 9, which is why Nothing-Here lands on U-Bold
    // rather than U-Regular.
    std::optional<int> weight;
    QString expected;
  } rows[] = {
      {"italic face stays italic", &mixed, "Montserrat-BlackItalic", 12, "M-BlackItalic"},
      {"no italic faces: nearest upright", &upright, "Montserrat-BlackItalic", 12, "U-Bold"},
      {"unknown current name counts as bold", &upright, "Nothing-Here", std::nullopt, "U-Bold"},
      {"tie goes to the lighter face", &upright, "X-Semi", 7, "U-Regular"},
      {"oblique in the name is upright", &mixed, "Foo-Oblique", 5, "M-Regular"},
      {"only slanted faces: nearest of all", &slanted, "Foo-Bold", 9, "S-Oblique"},
      {"no members: current unchanged", nullptr, "Foo-Bold", 9, "Foo-Bold"},
  };
  const QList<Member> none;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // A null members pointer stands for the empty list. Foo-Oblique gives M-Regular because just
    // the italic wording in a name marks a slant, although an Oblique style does sort as slanted.
    EXPECT_EQ(FontCatalog::closestAmong(row.members ? *row.members : none, row.current, row.weight), row.expected);
  }
}

// Here the weight comes from the installed face behind the current name. NoSuchFont-Regular is not
// installed, so the "Regular" in its name is ignored and bold is sought. Anton has a single
// upright face, which is returned even for a black italic, and an unknown family hands the current
// name back.
TEST(FontCatalogTest, ClosestAcrossInstalledFamilies) {
  const std::tuple<QString, QString, QString> rows[] = {
      {"Montserrat", "Nunito-BlackItalic", "Montserrat-BlackItalic"},
      {"Nunito", "Montserrat-SemiBold", "Nunito-SemiBold"},
      {"Anton", "Montserrat-BlackItalic", "Anton-Regular"},
      {"Nunito Sans", "NoSuchFont-Regular", "NunitoSans-Bold"},
      {"No Such Family", "Montserrat-Black", "Montserrat-Black"},
  };
  for (const auto& [family, current, expected] : rows) {
    SCOPED_TRACE((family + " / " + current).toStdString());
    EXPECT_EQ(FontCatalog::closest(family, current), expected);
  }
}

TEST(FontCatalogTest, MembersListEveryFaceOfAnInstalledFamily) {
  const QList<Member> montserrat = FontCatalog::members("Montserrat");
  ASSERT_EQ(montserrat.size(), 18);
  // Sorting the result again must change nothing, which shows that members already returns its
  // list in catalog order.
  EXPECT_EQ(montserrat, FontCatalog::sorted(montserrat));
  EXPECT_EQ(montserrat.last(), (Member{"Montserrat-BlackItalic", "Black Italic", 12}));
  const QList<Member> anton = FontCatalog::members("Anton");
  ASSERT_EQ(anton.size(), 1);
  EXPECT_EQ(anton.first(), (Member{"Anton-Regular", "Regular", 5}));
  EXPECT_TRUE(FontCatalog::members("No Such Family").isEmpty());
}

// The fixtures are registered out of order and in mixed case, so a case-sensitive sort would put
// "Tessik Alpha Black" ahead of "tessik alpha".
TEST(FontCatalogTest, FamiliesSortCaseInsensitivelyAndHideDotNames) {
  Sandbox sandbox;
  registerFixtures(sandbox, {{"tessik zeta", "Regular", "TessikZeta-Regular"},
                             {"Tessik Alpha Black", "Regular", "TessikAlphaBlack-Regular"},
                             {"tessik alpha", "Regular", "TessikAlpha-Regular"},
                             {".Tessik Hidden", "Regular", "TessikHidden-Regular"}});
  const QStringList families = FontCatalog::families();
  for (const char* shipped : {"Montserrat", "Nunito Sans", "Bebas Neue", "DejaVu Sans Mono"})
    EXPECT_TRUE(families.contains(shipped)) << shipped;
  EXPECT_EQ(families.filter(QRegularExpression("^\\.")), QStringList());
  // Other installed fonts vary by machine, so the exact order is compared just for the fixture
  // families.
  const QStringList ours = families.filter(QRegularExpression("^tessik ", QRegularExpression::CaseInsensitiveOption));
  EXPECT_EQ(ours, (QStringList{"tessik alpha", "Tessik Alpha Black", "tessik zeta"}));
  // removeDuplicates changes the list it is called on and returns how many entries went, hence the
  // copy and the expected 0.
  EXPECT_EQ(QStringList(families).removeDuplicates(), 0);
}

// Looks for an upright face near weight 9 and falls back to slanted ones when the family has
// nothing else.
TEST(FontCatalogTest, DisplayPicksTheUprightFaceNearestBold) {
  Sandbox sandbox;
  registerFixtures(sandbox, {{"Tessik Slanted", "Light Italic", "TessikSlanted-LightItalic"},
                             {"Tessik Slanted", "Italic", "TessikSlanted-Italic"}});
  registerFixtures(sandbox, {{"Tessik Symbols", "Regular", "TessikSymbols-Regular"}}, /*symbols=*/true);

  const auto montserrat = FontCatalog::display("Montserrat", 13);
  ASSERT_TRUE(montserrat.has_value());
  EXPECT_EQ(QFontInfo(*montserrat).styleName(), "Bold");
  EXPECT_DOUBLE_EQ(montserrat->pointSizeF(), 13);

  const auto slanted = FontCatalog::display("Tessik Slanted", 13);
  ASSERT_TRUE(slanted.has_value());
  // Both faces are slanted, so the weight decides: Italic is closer to bold than Light Italic.
  EXPECT_EQ(CaptionFonts::postScriptName(QRawFont::fromFont(*slanted)), "TessikSlanted-Italic");

  // English comes from the letters a face covers, not from what its OS/2 table claims.
  EXPECT_TRUE(FontCatalog::display("Tessik Symbols", 13).has_value());
  EXPECT_TRUE(FontCatalog::readable(CaptionFonts::font("TessikSymbols-Regular", 20)));
  EXPECT_TRUE(FontCatalog::readable(CaptionFonts::font("Anton-Regular", 20)));
  EXPECT_FALSE(FontCatalog::readable(CaptionFonts::font("NotoColorEmoji", 20)));
  // A family whose face cannot show English letters gets no display font, the same answer as a
  // family that does not exist.
  EXPECT_FALSE(FontCatalog::display("Noto Color Emoji", 13).has_value());
  EXPECT_FALSE(FontCatalog::display("No Such Family", 13).has_value());
}
