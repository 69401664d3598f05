/*
 * Runs caption styles through the project and the renderer, so that a style which breaks layout,
 * timing or drawing shows up as a crash or a failed check. applyStyle takes the longer path, from
 * words and style to a derived timeline, and hands its first cues to drawCue, which also serves
 * callers that bring their own cue.
 */
#include "Drawing.h"

#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Engine/CaptionRenderer.h"
#include "FuzzTarget.h"
#include "Support/TimedWords.h"

#include <QImage>
#include <QPainter>

#include <cmath>

namespace Fuzz {

void drawCue(const CaptionStyle& style, const TimedCue& cue, QSizeF size) {
  CaptionRenderer renderer(style);
  const CueLayout layout = renderer.layout(cue, size);
  Q_UNUSED(layout);
  // A 1920 x 1080 frame gets a 480 x 270 bitmap, and a side under 4 still gets one pixel. The
  // painter's scale lets the renderer keep working in full-frame coordinates.
  QImage image(std::max(1, int(size.width() / 4)), std::max(1, int(size.height() / 4)),
               QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.scale(0.25, 0.25);
  // Two huge finite times can overflow to infinity when added, so the start stands in.
  const double middle = (cue.start + cue.end) / 2;
  renderer.draw(cue, std::isfinite(middle) ? middle : cue.start, painter, size);
  renderer.isAnimating(cue, cue.start);
  painter.end();
}

TimedCue sampleCue() {
  TimedCue cue;
  cue.start = 1;
  cue.end = 3;
  const QStringList texts{QStringLiteral("Hello"), QStringLiteral("wörld,"), QStringLiteral("again!")};
  // The words run 1 to 1.6, 1.6 to 2.2 and 2.2 to 2.8 s, inside the cue.
  for (qsizetype i = 0; i < texts.size(); ++i)
    cue.words.append({QUuid::createUuid(), texts[i], 1 + i * 0.6, 1.6 + i * 0.6, false});
  cue.id = cue.words.first().id;
  cue.rows = {{0, 1}, {2}};
  return cue;
}

void applyStyle(const CaptionStyle& style, QSizeF size) {
  CaptionProject project(QStringLiteral("/media/styled.mp4"), CaptionStyle(), TranscriptionOptions());
  project.setMedia(CaptionMedia{QStringLiteral("/media/styled.mp4"), QStringLiteral("/media/styled.mp4"), 60, true,
                                true, size, 30, 1, false, false});
  CaptionDraft draft = project.draft();
  const QStringList texts = QStringLiteral("One two three, four five six seven. Eight nine ten eleven twelve!").split(u' ');
  draft.words.append(TestSupport::timedWords(texts, 0.5, 0.45, 0.4));
  draft.transcribed = true;
  project.replace(draft, false, QString());
  project.edit(QStringLiteral("Style"), std::nullopt, [&](CaptionDraft& d) { d.style = style; });
  const CaptionTimeline& timeline = project.derived().timeline;
  FUZZ_CHECK(!timeline.cues.isEmpty(), "a style under which a dozen words show no caption");
  int drawn = 0;
  for (const TimedCue& cue : timeline.cues) {
    FUZZ_CHECK(!cue.rows.isEmpty(), "a caption without rows");
    // The fourth cue still has its rows checked before the loop ends.
    if (++drawn > 3) break;
    drawCue(style, cue, size);
  }
}

}  // namespace Fuzz
