/*
 * Checks the lists behind the font browser as plain data, with no widget involved. A catalog, a
 * query and an optional category go through googleResults, which splits the families into a
 * popular section and the rest. Added and other font families go through macResults, which must
 * keep the two groups apart. The last test ties the short chip labels to the longer category names
 * that the catalog uses.
 */
#include "Features/Captions/Views/FontBrowser/FontLists.h"

#include "Features/Captions/Fonts/GoogleFonts.h"

#include <gtest/gtest.h>

namespace {

// Only the name and category vary. The other two fields are the same for each entry, so they
// cannot explain a difference between results.
GoogleFamily family(const QString& name, const QString& category = QStringLiteral("Sans Serif")) {
  return GoogleFamily{name, category, 1, {400}};
}

// Keeps order and repeats, so comparing two lists of names checks both.
QStringList names(const QList<GoogleFamily>& families) {
  QStringList out;
  for (const GoogleFamily& f : families) out.append(f.name);
  return out;
}

// Catalog order, with popular families out of their popular order.
const QList<GoogleFamily> catalog{
    family("Roboto"),      family("Lobster", "Display"),    family("Montserrat"),
    family("Anton"),       family("Dancing Script", "Handwriting"), family("Roboto Mono", "Monospace"),
    family("Amontillado", "Serif"), family("Montserrat Alternates"), family("Poppins"),
    family("Roboto"),  // a second entry of one name is listed once
};

}  // namespace

TEST(FontListsTest, CatalogResultsByQueryAndCategory) {
  // A query or a category leaves the popular section empty and puts the matches in rest. In the
  // unfiltered rows the second Roboto appears in neither section, while a query for it returns
  // both entries. "mont" also matches inside a word, which is why Amontillado is found, but after
  // the prefix matches although the catalog has it earlier.
  const struct {
    const char* name;
    QString query;
    std::optional<QString> category;
    QStringList popular;
    QStringList rest;
  } rows[] = {
      {"popular first in the fixed order, then the rest in catalog order", "", std::nullopt,
       {"Montserrat", "Poppins", "Anton", "Roboto"},
       {"Lobster", "Dancing Script", "Roboto Mono", "Amontillado", "Montserrat Alternates"}},
      {"spaces only count as no query", "   ", std::nullopt, {"Montserrat", "Poppins", "Anton", "Roboto"},
       {"Lobster", "Dancing Script", "Roboto Mono", "Amontillado", "Montserrat Alternates"}},
      {"prefix matches before the others, no popular section", "mont", std::nullopt, {},
       {"Montserrat", "Montserrat Alternates", "Amontillado"}},
      {"accents and case do not matter", QStringLiteral("R\u00D3BOTO"), std::nullopt, {},
       {"Roboto", "Roboto Mono", "Roboto"}},
      {"an accent typed on a plain name", QStringLiteral("r\u00F3boto m"), std::nullopt, {}, {"Roboto Mono"}},
      {"a chip lists its category only", "", QStringLiteral("Handwriting"), {}, {"Dancing Script"}},
      {"a chip with a query", "o", QStringLiteral("Monospace"), {}, {"Roboto Mono"}},
      {"nothing matches", "zzz", std::nullopt, {}, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const FontLists::GoogleResults results = FontLists::googleResults(catalog, row.query, row.category);
    EXPECT_EQ(names(results.popular), row.popular);
    EXPECT_EQ(names(results.rest), row.rest);
  }
}

TEST(FontListsTest, AddedFamiliesAreListedOnlyUnderAdded) {
  const QList<FontLibrary::Added> added{{"Tessik Added", {"/a.ttf"}}, {"Zeta Added", {"/z.ttf"}}};
  // The added families are mixed in among the others here, so macResults has to take them out
  // itself.
  const QStringList families{"Anton", "Tessik Added", "Montserrat", "Zeta Added"};
  const FontLists::MacResults all = FontLists::macResults(added, families, "");
  ASSERT_EQ(all.added.size(), 2);
  EXPECT_EQ(all.others, (QStringList{"Anton", "Montserrat"}));
  // An added family that does not match the query is still kept out of the others.
  const FontLists::MacResults searched = FontLists::macResults(added, families, "zeta");
  // Stops the test if the list is empty, because the next line reads its first element.
  ASSERT_EQ(searched.added.size(), 1);
  EXPECT_EQ(searched.added[0].family, "Zeta Added");
  EXPECT_TRUE(FontLists::macResults(added, families, "tessik").others.isEmpty());
}

TEST(FontListsTest, CategoryLabelsAndChips) {
  EXPECT_EQ(FontLists::categoryLabel("Sans Serif"), "Sans");
  EXPECT_EQ(FontLists::categoryLabel("Monospace"), "Mono");
  EXPECT_EQ(FontLists::categoryLabel("Handwriting"), "Script");
  EXPECT_EQ(FontLists::categoryLabel("Display"), "Display");
  // A category without a shorter label comes back unchanged, as Display does, and an empty one
  // stays empty.
  EXPECT_EQ(FontLists::categoryLabel(""), "");
  QStringList labels;
  for (const FontLists::Chip& chip : FontLists::chips()) labels.append(chip.label);
  EXPECT_EQ(labels, (QStringList{"All", "Sans", "Serif", "Display", "Script", "Mono"}));
  // The chip shown as Script filters by Handwriting, the catalog's own word, so label and category
  // are not interchangeable.
  EXPECT_EQ(FontLists::chips()[4].category, std::optional<QString>("Handwriting"));
}
