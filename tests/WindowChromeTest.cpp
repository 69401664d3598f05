/*
 * Checks the inset, bar height and button origins that placement yields for three button sizes.
 */
#include "WindowChrome.h"

#include <gtest/gtest.h>

TEST(WindowChromeTest, ButtonsSitCentredInTheHeadersHeight) {
  // The bar equals button height plus two insets, so an odd height needs an odd bar: 15 + 2 * 19 =
  // 53.
  const struct {
    QSize button;
    int inset;
    int bar;
  } rows[] = {{{14, 16}, 18, 52}, {{14, 15}, 19, 53}, {{12, 12}, 20, 52}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.button.height());
    const auto p = WindowChrome::placeButtons(row.button, 20);
    EXPECT_EQ(p.inset, row.inset);
    EXPECT_EQ(p.bar, row.bar);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(p.origin[i], QPoint(i * 20 + row.inset, (row.button.height() - row.button.width()) / 2 + row.inset));
  }
}
