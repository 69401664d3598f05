#include "Features/Files/Views/FileChooser.h"

#include "Features/Files/Views/FileBar.h"
#include "Components/TessikButton.h"

#include <gtest/gtest.h>

#include <QTest>

TEST(FileChooserTest, OffersTheVideoAndAudioExtensionsAndHandsOverEveryChosenFile) {
  const FileChooser::Request request{{MediaKind::video, MediaKind::audio}, "Choose videos"};
  const QStringList patterns = request.patterns();
  EXPECT_EQ(patterns.size(), 29);
  EXPECT_EQ(patterns.first(), "*.3gp");
  EXPECT_TRUE(patterns.contains("*.mka"));
  EXPECT_FALSE(patterns.contains("*.png"));
  EXPECT_TRUE(FileChooser::Request{}.patterns().isEmpty());

  std::optional<QStringList> answer = QStringList{"/a.mp4", "/b.mov", "/c.mkv"};
  FileChooser::setPanelForTesting([&](const FileChooser::Request& r) {
    EXPECT_EQ(r.title, "Choose videos");
    return answer;
  });
  int calls = 0;
  QStringList got;
  FileBar bar(true, "Drop videos anywhere on this page", "Choose videos",
              [&] { FileChooser::open(request, [&](const QStringList& files) { ++calls, got = files; }); });
  bar.resize(600, 52);
  bar.show();
  EXPECT_EQ(bar.button()->variant(), TessikButton::Variant::primary);
  QTest::mouseClick(bar.button(), Qt::LeftButton);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(got, *answer);
  // Cancelling calls nothing.
  answer.reset();
  QTest::mouseClick(bar.button(), Qt::LeftButton);
  EXPECT_EQ(calls, 1);
  FileChooser::setPanelForTesting({});
}
