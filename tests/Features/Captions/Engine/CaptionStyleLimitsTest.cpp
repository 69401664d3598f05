#include "Features/Captions/Engine/CaptionPresets.h"
#include "Features/Captions/Engine/CaptionRenderer.h"
#include "Features/Captions/Engine/CaptionTimeline.h"
#include "Features/Captions/Engine/DraftStore.h"
#include "Features/Captions/Export/SubtitleWriter.h"
#include "Support/Sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>

#include <cmath>

namespace {

// A numeric style field as stored (`part` names a colour's or the curve's
// component) and the ends of the control that sets it.
struct Field {
  const char* key;
  const char* part;
  double lower;
  double upper;
  bool whole = false;
};

void PrintTo(const Field& field, std::ostream* out) { *out << field.key << (field.part ? "." : "") << (field.part ? field.part : ""); }

QList<Field> fields() {
  QList<Field> list = {
      {"fontSize", nullptr, 24, 160},          {"letterSpacing", nullptr, -0.1, 0.4},
      {"lineSpacing", nullptr, 0.7, 2},        {"maxWordsPerLine", nullptr, 1, 10, true},
      {"maxCharactersPerLine", nullptr, 10, 42, true}, {"maxLines", nullptr, 1, 2, true},
      {"upcomingOpacity", nullptr, 0.1, 1},    {"outlineWidth", nullptr, 0, 16},
      {"shadowStrength", nullptr, 0, 1},       {"shadowBlur", nullptr, 0, 3},
      {"shadowDistance", nullptr, 0, 3},       {"pillOpacity", nullptr, 0.1, 1},
      {"pillRadius", nullptr, 0, 40},          {"pillPadding", nullptr, 0.2, 3},
      {"entranceDuration", nullptr, 0.05, 1.5}, {"entranceAmount", nullptr, 0, 2},
      {"springBounce", nullptr, 0, 0.6},       {"springStiffness", nullptr, 1.5, 6},
      {"exitDuration", nullptr, 0.05, 1.5},    {"wordDuration", nullptr, 0.05, 1.5},
      {"wordAmount", nullptr, 0, 0.98},        {"position", nullptr, 0, 1},
      {"horizontal", nullptr, 0, 1},           {"entranceCurve", "x1", 0, 1},
      {"entranceCurve", "y1", -0.4, 1.6},      {"entranceCurve", "x2", 0, 1},
      {"entranceCurve", "y2", -0.4, 1.6},
  };
  for (const char* colour : {"textColor", "highlightColor", "spokenColor", "outlineColor", "shadowColor", "pillColor"})
    for (const char* part : {"red", "green", "blue", "alpha"}) list.append({colour, part, 0, 1});
  return list;
}

// Every drawing feature on: outline, shadow, box, word box, spoken colours,
// dimmed upcoming words, an entrance, an exit and a moving word.
CaptionStyle busyStyle(const Field& field) {
  CaptionStyle s;
  s.pill = true;
  s.highlightBox = true;
  s.colorsSpokenWords = true;
  s.upcomingOpacity = 0.5;
  s.setEntrance(CaptionEntrance::pop);
  s.exit = CaptionExit::shrink;
  s.words = WordEffect::bounce;
  s.entranceEasing = QByteArray(field.key).startsWith("spring") ? CaptionEasing::spring : CaptionEasing::custom;
  return s;
}

QJsonObject withValue(QJsonObject style, const Field& field, double value) {
  if (!field.part) {
    style[field.key] = field.whole ? QJsonValue(qint64(value)) : QJsonValue(value);
    return style;
  }
  QJsonObject inner = style[field.key].toObject();
  inner[field.part] = value;
  style[field.key] = inner;
  return style;
}

double storedValue(const CaptionStyle& s, const Field& field) {
  return toJson(s)[field.key].isObject() ? toJson(s)[field.key].toObject()[field.part].toDouble()
                                         : toJson(s)[field.key].toDouble();
}

QByteArray write(const QString& path, const QJsonObject& root) {
  QDir().mkpath(QFileInfo(path).path());
  const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
  return bytes;
}

QByteArray contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each cue drawn through its entrance, its words and its exit, into the
// preview's cached pictures and straight into the frame, at portrait, 4K and
// small frames.
void drawEverywhere(const CaptionStyle& style, const CaptionTimeline& timeline) {
  for (QSize size : {QSize(1080, 1920), QSize(3840, 2160), QSize(360, 640)}) {
    for (bool caches : {true, false}) {
      CaptionRenderer renderer(style, caches);
      QImage frame(size, QImage::Format_ARGB32_Premultiplied);
      frame.fill(Qt::darkGray);
      for (const TimedCue& cue : timeline.cues) {
        const CueLayout layout = renderer.layout(cue, QSizeF(size));
        EXPECT_TRUE(std::isfinite(layout.em));
        for (double t : {cue.start, cue.start + 0.05, (cue.start + cue.end) / 2, cue.end - 0.02}) {
          QPainter painter(&frame);
          renderer.draw(cue, t, painter, QSizeF(size));
        }
      }
    }
  }
}

class CaptionStyleLimitsTest : public testing::TestWithParam<Field> {
protected:
  Sandbox sandbox;
};

// A damaged or hand-edited file may hold any number in any style field: the
// draft and the presets still open, their captions are laid out, drawn and
// written as SRT and ASS, each stored number within its control's range reads
// as it stands, and the files are left exactly as they were.
TEST_P(CaptionStyleLimitsTest, AnyStoredNumberOpensDrawsAndWritesSubtitlesAndTheFileStaysAsItWas) {
  const Field field = GetParam();
  const CaptionStyle base = busyStyle(field);
  QList<double> values = {1e9, -1e9, 0, field.lower, field.upper};
  if (!field.whole) values << 1e308 << -1e308 << 1e307;
  CaptionDraft draft = CaptionDraft::fresh(base, {});
  draft.transcribed = true;
  const QStringList texts = {"Any", "number", "in", "a", "file", "never", "crashes", "the", "program"};
  for (qsizetype i = 0; i < texts.size(); ++i)
    draft.words.append(CaptionWord{QUuid::createUuid(), texts[i], 0.3 * double(i), 0.3 * double(i) + 0.25});

  for (double value : values) {
    SCOPED_TRACE(testing::Message() << "value " << value);
    const QJsonObject style = withValue(toJson(base), field, value);
    QJsonObject stored = toJson(draft);
    stored["style"] = style;
    const QByteArray draftBytes = write(DraftStore::path("extreme"), stored);
    const QString presetsFile = sandbox.home() + "/presets.json";
    QJsonObject preset = toJson(CaptionPreset{"custom-1", "Mine", base, true});
    preset["style"] = style;
    const QByteArray presetBytes = write(presetsFile, {{"custom", QJsonArray{preset}}, {"lastStyle", style}});

    const std::optional<CaptionDraft> read = DraftStore::read("extreme");
    ASSERT_TRUE(read.has_value());
    {
      CaptionPresets presets(presetsFile);
      ASSERT_EQ(presets.custom().size(), 1);
      EXPECT_EQ(presets.custom()[0].style, read->style);
      EXPECT_EQ(presets.lastStyle(), read->style);
    }
    EXPECT_EQ(contents(DraftStore::path("extreme")), draftBytes);
    EXPECT_EQ(contents(presetsFile), presetBytes);
    if (value >= field.lower && value <= field.upper) {
      EXPECT_EQ(storedValue(read->style, field), value);
    }

    const CaptionTimeline timeline = CaptionTimeline::make(read->words, read->style, TimeMap());
    ASSERT_FALSE(timeline.cues.isEmpty());
    drawEverywhere(read->style, timeline);
    EXPECT_TRUE(SubtitleWriter::srt(timeline).contains("crashes"));
    EXPECT_TRUE(SubtitleWriter::ass(timeline, read->style, QSizeF(1080, 1920)).contains("Dialogue:"));
  }
}

std::string fieldName(const testing::TestParamInfo<Field>& info) {
  return std::string(info.param.key) + (info.param.part ? std::string("_") + info.param.part : "");
}

INSTANTIATE_TEST_SUITE_P(Fields, CaptionStyleLimitsTest, testing::ValuesIn(fields()), fieldName);

// The sweep that once crashed the renderer, as a stored draft would give it.
TEST(CaptionStyleReadingTest, ReadingBringsEveryNumberIntoItsSafeRangeAndKeepsWhatIsWithin) {
  QJsonObject o = toJson(CaptionStyle());
  o["fontSize"] = 1e6;
  o["letterSpacing"] = 1e9;
  o["lineSpacing"] = 1e307;
  o["shadowBlur"] = -1e308;
  o["maxWordsPerLine"] = -5;
  const CaptionStyle s = captionStyleFromJson(o);
  EXPECT_EQ(s.fontSize, 1000);
  EXPECT_EQ(s.letterSpacing, 2);
  EXPECT_EQ(s.lineSpacing, 4);
  EXPECT_EQ(s.shadowBlur, 0);
  EXPECT_EQ(s.maxWordsPerLine, 1);
  // Styles made by the controls and every built-in preset read back unchanged.
  for (const CaptionPreset& preset : CaptionPreset::builtIn()) {
    SCOPED_TRACE(preset.id.toStdString());
    EXPECT_EQ(captionStyleFromJson(toJson(preset.style)), preset.style);
  }
}

}  // namespace
