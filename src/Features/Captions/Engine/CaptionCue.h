#pragma once

#include "Features/Captions/Engine/CaptionWord.h"

#include <QList>

// A derived run of consecutive transcript words; never stored.
struct CaptionCue {
  QList<CaptionWord> words;

  QUuid id() const { return words.isEmpty() ? QUuid() : words.first().id; }
  // Words joined by one space, none before a glued word; the first word's glued flag is ignored.
  QString text() const;
  bool isUnspaced() const;
  // The first place carried by any of its words.
  std::optional<CaptionPlace> place() const;

  bool operator==(const CaptionCue&) const = default;
};
