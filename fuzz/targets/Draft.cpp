// A stored caption draft as a document opens it: DraftStore reads the file
// (an unreadable one is kept aside and the document starts fresh), the
// document derives its time map and captions for the media, a frame of every
// caption is laid out and drawn, and the draft saves and reads back unchanged.
#include "Features/Captions/Engine/CaptionProject.h"
#include "Features/Captions/Engine/DraftStore.h"
#include "Core/StoredFile.h"
#include "Drawing.h"
#include "FuzzTarget.h"

#include <QDir>

#include <cmath>

TESSIK_FUZZ_TARGET(Draft) {
  const QString media = QStringLiteral("/media/clip.mp4");
  const QString key = DraftStore::key(media);
  QDir(DraftStore::directory()).removeRecursively();
  StoredFile::write(DraftStore::path(key), data);

  CaptionProject project(media, CaptionStyle(), TranscriptionOptions());
  const CaptionDraft& draft = project.draft();
  const QSizeF source(1280, 720);
  CaptionMedia opened{media, media, 60, true, true, source, 30, 1, false, false};
  project.setMedia(opened);

  QSizeF size = source;
  if (draft.frame) {
    const QRectF crop = draft.frame->cropIn(source);
    FUZZ_CHECK(crop.isValid() && QRectF(QPointF(), source).contains(crop), "a frame crop outside the picture");
    size = draft.frame->outputFor(source);
    FUZZ_CHECK(std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() >= 2 &&
                   size.height() >= 2 && size.width() <= 8192 && size.height() <= 8192,
               QStringLiteral("an output frame of %1 x %2").arg(size.width()).arg(size.height()));
  }
  const CaptionDerived& derived = project.derived();
  int drawn = 0;
  for (const TimedCue& cue : derived.timeline.cues) {
    FUZZ_CHECK(std::isfinite(cue.start) && std::isfinite(cue.end) && cue.start <= cue.end, "a caption with bad times");
    if (++drawn > 8) break;
    Fuzz::drawCue(draft.style, cue, size);
  }
  if (derived.timeline.cues.isEmpty()) Fuzz::drawCue(draft.style, Fuzz::sampleCue(), size);

  try {
    DraftStore::save(draft, key);
  } catch (const TessikError& error) {
    FUZZ_CHECK(false, "a read draft that cannot be saved: " + error.message());
  }
  const std::optional<CaptionDraft> again = DraftStore::read(key);
  FUZZ_CHECK(again.has_value(), "a saved draft that does not read back");
  FUZZ_CHECK(*again == draft, "a saved draft that reads back otherwise");
  QDir(DraftStore::directory()).removeRecursively();
}
