/*
 * Tests CaptionEdits::deleteWord on a list of five words in two cues. Each row sets up places,
 * deletes one word by its id and compares the whole list, written as one string, so changed
 * markers and places show along with the missing word. A deleted last word hands its cue's end
 * marker back, and a deleted first word hands its place on.
 */
#include "Features/Captions/Engine/CaptionEdits.h"

#include <gtest/gtest.h>

namespace {

using Break = CaptionWord::Break;

// Two cues "a b c" | "d e"; the first cue's end is a marker on c.
QList<CaptionWord> words() {
  QList<CaptionWord> list;
  const QStringList texts = {"a", "b", "c", "d", "e"};
  for (int i = 0; i < texts.size(); ++i) {
    CaptionWord w;
    w.text = texts[i];
    w.start = i;
    w.end = i + 0.8;
    list.append(w);
  }
  list[2].breakAfter = Break::split;
  return list;
}

// Both indexes are inclusive. The cue holds copies, so the edit has to find its words in the list
// by id.
CaptionCue cueOf(const QList<CaptionWord>& list, int first, int last) { return CaptionCue{list.mid(first, last - first + 1)}; }

QString texts(const QList<CaptionWord>& list) {
  QStringList out;
  for (const CaptionWord& w : list)
    out << w.text + (w.breakAfter == Break::split ? "|" : "") + (w.place ? "@" + QString::number(w.place->y) : "");
  return out.join(' ');
}

TEST(CaptionEditsDeleteWordTest, EndMarkerMovesBackAndThePlacePassesOn) {
  struct Row {
    const char* name;
    int word;
    int cueFirst, cueLast;
    std::optional<int> placed;  // word carrying place y 0.3
    bool nextPlaced;            // word + 1 already has place y 0.7
    QString result;
  };
  const Row rows[] = {
      {"middle word", 1, 0, 2, std::nullopt, false, "a c| d e"},
      {"marker end moves back", 2, 0, 2, std::nullopt, false, "a b| d e"},
      {"first word's place passes on", 0, 0, 2, 0, false, "b@0.3 c| d e"},
      {"the next word keeps its own place", 0, 0, 2, 0, true, "b@0.7 c| d e"},
      {"a cue's last word keeps its place to itself", 2, 0, 2, 2, false, "a b| d e"},
      {"the document's last word", 4, 3, 4, 4, false, "a b c| d"},
      {"a first word without a marker", 0, 0, 2, std::nullopt, false, "b c| d e"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QList<CaptionWord> list = words();
    if (row.placed) list[*row.placed].place = CaptionPlace{0.5, 0.3};
    // Counts from the placed word, so a row that sets nextPlaced must set placed too.
    if (row.nextPlaced) list[*row.placed + 1].place = CaptionPlace{0.5, 0.7};
    // Taken after the places are set, so that its copies carry them.
    const CaptionCue cue = cueOf(list, row.cueFirst, row.cueLast);
    CaptionEdits::deleteWord(list[row.word].id, cue, list);
    EXPECT_EQ(texts(list), row.result);
  }
  QList<CaptionWord> list = words();
  CaptionEdits::deleteWord(QUuid::createUuid(), cueOf(list, 0, 2), list);
  EXPECT_EQ(list.size(), 5) << "an unknown word changes nothing";
}

}
