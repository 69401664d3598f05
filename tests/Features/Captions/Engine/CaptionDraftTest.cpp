/*
 * Tests how a caption draft is turned into JSON and back, and how DraftStore keeps drafts on disk.
 * fullDraft() supplies a draft with its optional fields set, and roundTrip() sends one through
 * JSON text. The store tests run in a sandboxed home folder and follow a draft's file from its
 * key, through saving and reading, to pruning by age. A damaged file reads as no draft and is
 * moved aside, while captionDraftFromJson itself throws.
 */
#include "Features/Captions/Engine/DraftStore.h"

#include "Core/JsonFields.h"
#include "Support/Sandbox.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace {

CaptionDraft fullDraft() {
  CaptionDraft d = CaptionDraft::fresh(CaptionStyle(), {"de", true});
  CaptionWord w;
  // The fixed id makes separate calls to fullDraft() return equal drafts, which the comparison
  // after a refused save depends on.
  w.id = QUuid::fromString(u"9F1D2C4E-1111-4A4B-8C8C-0123456789AB");
  w.text = "Hallo";
  w.start = 0.25;
  w.end = 0.75;
  w.breakAfter = CaptionWord::Break::split;
  w.place = CaptionPlace{0.4, 0.6};
  d.words = {w};
  d.model = WhisperModel::studio;
  d.style.fontSize = 80;
  d.preset = "pill-box";
  d.cutPauses = true;
  d.silence = {-40, 0.5, 0.1};
  d.silences = {{1, 2}, {3, 4.5}};
  d.silencesFor = SilenceSettings{-40, 0.5, 0.1};
  d.removed = {{0.1, 0.2}};
  d.guide = SafeZone::reels;
  d.transcribed = true;
  d.frame = VideoFrame{FrameShape::vertical, 1.5, 0.3, 0.5};
  d.name = "Interview";
  return d;
}

// Goes through bytes and not just a QJsonObject, so writing and parsing numbers and text is
// covered as well.
CaptionDraft roundTrip(const CaptionDraft& d) {
  const QByteArray text = QJsonDocument(toJson(d)).toJson(QJsonDocument::Compact);
  return captionDraftFromJson(QJsonDocument::fromJson(text).object());
}

TEST(CaptionDraftTest, RoundTripKeepsEveryFieldAndLeavesEmptyOptionalsOut) {
  const CaptionDraft full = fullDraft();
  EXPECT_EQ(roundTrip(full), full);
  // Ten fields that are written for a fresh draft too, plus the five optional ones listed below. A
  // new field changes this count and needs a value in fullDraft() to be covered by the round trip.
  EXPECT_EQ(toJson(full).size(), 15);

  const CaptionDraft fresh = CaptionDraft::fresh(CaptionStyle(), {"fr", false});
  EXPECT_EQ(fresh.language, "fr");
  const QJsonObject o = toJson(fresh);
  for (const char* key : {"model", "preset", "silencesFor", "frame", "name"}) EXPECT_FALSE(o.contains(key)) << key;
  EXPECT_EQ(o.size(), 10);
  EXPECT_EQ(roundTrip(fresh), fresh);
}

TEST(CaptionDraftTest, ReadingRejectsWholeDraftOnAnyBadRequiredValue) {
  const QJsonObject good = toJson(fullDraft());
  QJsonObject extra = good;
  // An unknown key is ignored, and a null in an optional field reads as if the field were absent.
  extra.insert("future", 1);
  extra.insert("name", QJsonValue());
  CaptionDraft expected = fullDraft();
  expected.name.reset();
  EXPECT_EQ(captionDraftFromJson(extra), expected);

  const auto without = [&](const char* key) {
    QJsonObject o = good;
    o.remove(key);
    return o;
  };
  const auto with = [&](const char* key, QJsonValue v) {
    QJsonObject o = good;
    o.insert(key, v);
    return o;
  };
  // Each row spoils one thing in an otherwise good draft, so the exception can only come from
  // that. An optional field such as model may be missing, but an unknown value in it still rejects
  // the draft, as does a fault inside a nested style or word.
  const struct {
    const char* name;
    QJsonObject object;
  } bad[] = {
      {"NoTranscribed", without("transcribed")},
      {"NoWords", without("words")},
      {"NoOptions", without("options")},
      {"UnknownGuide", with("guide", "youtube")},
      {"UnknownModel", with("model", "huge")},
      {"WrongType", with("cutPauses", "yes")},
      {"BadNestedStyle", with("style", QJsonObject{{"textCase", "lower"}})},
      {"BadWord", with("words", QJsonArray{QJsonObject{{"text", "x"}}})},
  };
  for (const auto& row : bad) {
    SCOPED_TRACE(row.name);
    EXPECT_THROW(captionDraftFromJson(row.object), JsonReadError);
  }
}

// GoogleTest builds a new fixture for each test, so each one gets its own Sandbox.
class DraftStoreTest : public testing::Test {
protected:
  Sandbox sandbox;
};

TEST_F(DraftStoreTest, KeyHashesCleanPathSizeAndModificationTime) {
  const QString media = sandbox.write("Media/clip.mov", QByteArray(512, 'x'));
  QFile file(media);
  // ReadWrite opens the file without emptying it, so its size stays 512. QFile can set a file time
  // only while the file is open.
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(QDateTime::fromMSecsSinceEpoch(250, Qt::UTC), QFileDevice::FileModificationTime));
  file.close();
  // The hashed text is path, size and modification time in milliseconds since the epoch, joined by
  // bars. The key is the first 16 bytes of the SHA-256 digest, written as 32 hex digits.
  const QString text = media + "|512|250";
  const QString expected =
      QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).left(16).toHex());
  EXPECT_EQ(DraftStore::key(media), expected);
  // The dot goes and "other/.." cancels out, which leaves Media/clip.mov and therefore the same
  // key.
  EXPECT_EQ(DraftStore::key(expected.size() == 32 ? sandbox.home() + "/Media/./other/../clip.mov" : ""), expected);

  sandbox.write("Media/clip.mov", QByteArray(513, 'x'));
  EXPECT_NE(DraftStore::key(media), expected);

  // A file that doesn't exist still gets a key, with 0 for both size and time.
  const QString missing = sandbox.home() + "/Media/none.mov";
  EXPECT_EQ(DraftStore::key(missing),
            QString::fromLatin1(
                QCryptographicHash::hash((missing + "|0|0").toUtf8(), QCryptographicHash::Sha256).left(16).toHex()));
}

TEST_F(DraftStoreTest, SavedDraftReadsBackAndDamagedFileIsKeptAside) {
  EXPECT_TRUE(DraftStore::directory().endsWith("/Tessik/Captions"));
  const CaptionDraft draft = fullDraft();
  DraftStore::save(draft, "k1");
  EXPECT_EQ(DraftStore::read("k1"), draft);
  EXPECT_EQ(DraftStore::read("absent"), std::nullopt);

  const QString path = DraftStore::path("k2");
  // The first text breaks off and can't be parsed; the second is valid JSON but lacks required
  // fields. Both must be handled alike.
  for (const QByteArray& damaged : {QByteArray("{\"words\":"), QByteArray("{\"words\":[]}")}) {
    SCOPED_TRACE(damaged.constData());
    // Emptying the folder keeps the copy set aside in the first round from taking the
    // ".unreadable" name in the second.
    QDir(DraftStore::directory()).removeRecursively();
    // The sandbox takes a path relative to its home, so the home and the slash after it are cut
    // off.
    sandbox.write(path.mid(sandbox.home().size() + 1), damaged);
    EXPECT_EQ(DraftStore::read("k2"), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(path));
    // Saving a new draft under the same key must leave the copy set aside as it was.
    DraftStore::save(draft, "k2");
    QFile kept(path + ".unreadable");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);
  }
}

TEST_F(DraftStoreTest, NonFiniteDraftIsNotWritten) {
  CaptionDraft draft = fullDraft();
  DraftStore::save(draft, "k");
  // JSON has no way to write infinity. The save must throw, and the draft saved before it must
  // still be readable.
  draft.words[0].end = std::numeric_limits<double>::infinity();
  EXPECT_THROW(DraftStore::save(draft, "k"), TessikError);
  EXPECT_EQ(DraftStore::read("k"), fullDraft());
}

TEST_F(DraftStoreTest, PruneDeletesOnlyOldJsonFiles) {
  DraftStore::prune(90);
  EXPECT_FALSE(QFileInfo::exists(DraftStore::directory())) << "pruning creates nothing";

  // Read once and handed to prune(), so the limit is exact to the millisecond. With a clock
  // reading of its own, prune() would find the file at the cutoff already too old.
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const QDateTime cutoff = now.addDays(-90);
  // Only files strictly older than the cutoff go. Hidden .json files and copies set aside,
  // numbered or not, are included; an upper-case extension or another file type is left alone.
  const struct {
    const char* name;
    QDateTime modified;
    bool kept;
  } rows[] = {
      {"atcutoff.json", cutoff, true},
      {"earlier.json", cutoff.addMSecs(-1), false},
      {"recent.json", now.addDays(-1), true},
      {".hidden.json", cutoff.addDays(-1), false},
      {"upper.JSON", cutoff.addDays(-1), true},
      {"other.txt", cutoff.addDays(-1), true},
      {"old.json.unreadable", cutoff.addDays(-1), false},  // kept aside as unreadable
      {"old.json.unreadable-2", cutoff.addDays(-1), false},
      {"recent.json.unreadable", now.addDays(-1), true},
  };
  for (const auto& row : rows) {
    const QString path = sandbox.write("x/" + QString(row.name), "{}");
    const QString target = DraftStore::directory() + "/" + row.name;
    QDir().mkpath(DraftStore::directory());
    ASSERT_TRUE(QFile::rename(path, target));
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The time is set after the file is written and moved, so neither step can replace it.
    ASSERT_TRUE(f.setFileTime(row.modified, QFileDevice::FileModificationTime));
  }
  DraftStore::prune(90, now);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(QFileInfo::exists(DraftStore::directory() + "/" + row.name), row.kept);
  }
}

}  // namespace
