/*
 * Checks the screening of a settings file before its values are used. Lines that would make
 * QSettings rebuild a serialized Qt value must go, the other keys must stay, and the original
 * bytes must be kept beside the file under a name ending in ".unreadable". Each case puts its
 * lines between two ordinary keys, so harm done to the lines before or after shows.
 */
#include "Core/SettingsFile.h"

#include "Support/Sandbox.h"

#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

// A file that can't be opened reads as empty, which still fails the comparisons below because the
// expected bytes are not empty.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A list that claims 2^31 - 1 entries: Qt reserves room for all of them.
const QByteArray hugeList = R"(\0\0\0\t\x7f\xff\xff\xff))";

struct Row {
  const char* name;
  QByteArray lines;  // what stands between the program's own keys
  bool foreign;
  const char* key;   // read back after the check
};

class SettingsFileTest : public ::testing::TestWithParam<Row> {};

TEST_P(SettingsFileTest, ForeignValuesGoTheRestStaysAndTheFileIsKeptBeside) {
  const Row& row = GetParam();
  Sandbox sandbox;
  const QByteArray before = "[General]\ndownloadDirectory=/home/me/Videos\n";
  const QByteArray after = "captionModel=studio\n";
  const QString path = sandbox.write(QStringLiteral(".config/Tessik/Tessik.conf"), before + row.lines + after);
  // The program asks QSettings for the file's name first, so Qt has read it once.
  { EXPECT_FALSE(QSettings(path, QSettings::IniFormat).fileName().isEmpty()); }

  EXPECT_EQ(SettingsFile::screen(path), row.foreign);

  const QByteArray original = before + row.lines + after;
  if (row.foreign) {
    EXPECT_EQ(readAll(path + QStringLiteral(".unreadable")), original);
  } else {
    // With nothing foreign in it, the file must stay the same byte for byte.
    EXPECT_EQ(readAll(path), original);
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".unreadable")));
  }
  QSettings settings(path, QSettings::IniFormat);
  // Reading every value makes QSettings decode whatever was left in the file, so a huge list that
  // slipped through would do its harm here.
  for (const QString& key : settings.allKeys()) settings.value(key);
  EXPECT_EQ(settings.value(QStringLiteral("downloadDirectory")).toString(), QStringLiteral("/home/me/Videos"));
  EXPECT_EQ(settings.value(QStringLiteral("captionModel")).toString(), QStringLiteral("studio"));
  EXPECT_EQ(settings.contains(QString::fromLatin1(row.key)), !row.foreign);
}

// QSettings resolves escapes and continued lines before it looks for "@Variant(", so \x40, which
// is "@", and a backslash at the line's end must not hide one. "@@" stands for a plain "@" and
// @ByteArray holds plain bytes, so both stay.
INSTANTIATE_TEST_SUITE_P(
    Lines, SettingsFileTest,
    ::testing::Values(
        Row{"Variant", "big=@Variant(" + hugeList + "\n", true, "big"},
        Row{"Quoted", "big=\"@Variant(" + hugeList + "\"\n", true, "big"},
        Row{"EscapedAt", "big=\\x40Variant(" + hugeList + "\n", true, "big"},
        Row{"InAList", "big=a, @Variant(" + hugeList + "\n", true, "big"},
        Row{"ContinuedLine", "big=@Var\\\niant(" + hugeList + "\n", true, "big"},
        Row{"DateTime", "big=@DateTime(" + hugeList + "\n", true, "big"},
        Row{"OtherSection", "[controls]\nbig=@Variant(" + hugeList + "\nopen=true\n[General]\n", true, "controls/big"},
        Row{"LiteralAt", "text=@@Variant(x)\n", false, "text"},
        Row{"ByteArray", "captionExportChoice=@ByteArray({\\\"video\\\":true})\n", false, "captionExportChoice"},
        Row{"Plain", "moveCaptionsTogether=true\n", false, "moveCaptionsTogether"}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

TEST(SettingsFileMissing, NoFileIsLeftAlone) {
  Sandbox sandbox;
  const QString path = sandbox.file(QStringLiteral(".config/Tessik/Tessik.conf"));
  // A missing file counts as nothing foreign, and the check must not create it.
  EXPECT_FALSE(SettingsFile::screen(path));
  EXPECT_FALSE(QFile::exists(path));
}

}  // namespace
