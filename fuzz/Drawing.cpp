#include "Drawing.h"

#include "Features/Captions/Engine/CaptionRenderer.h"
#include "FuzzTarget.h"

#include <QImage>
#include <QPainter>

#include <cmath>

namespace Fuzz {

void drawCue(const CaptionStyle& style, const TimedCue& cue, QSizeF size) {
  CaptionRenderer renderer(style);
  const CueLayout layout = renderer.layout(cue, size);
  Q_UNUSED(layout);
  QImage image(std::max(1, int(size.width() / 4)), std::max(1, int(size.height() / 4)),
               QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.scale(0.25, 0.25);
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
  for (qsizetype i = 0; i < texts.size(); ++i)
    cue.words.append({QUuid::createUuid(), texts[i], 1 + i * 0.6, 1.6 + i * 0.6, false});
  cue.id = cue.words.first().id;
  cue.rows = {{0, 1}, {2}};
  return cue;
}

}  // namespace Fuzz
