/*
 * Pairs a kind with the data that kind needs; the static makers set the fields that matter and
 * leave the others at their defaults.
 */
#pragma once

#include <QString>

// A document's processing state; `text()` is its status line.
struct CaptionPhase {
  enum class Kind { preparing, queued, needsModel, extracting, transcribing, finishing, ready, failed, canceled };

  Kind kind = Kind::preparing;
  // Progress of extracting and transcribing, 0...1.
  double fraction = 0;
  // The failure's own message.
  QString message;

  static CaptionPhase preparing() { return {Kind::preparing}; }
  static CaptionPhase queued() { return {Kind::queued}; }
  static CaptionPhase needsModel() { return {Kind::needsModel}; }
  static CaptionPhase extracting(double fraction) { return {Kind::extracting, fraction}; }
  static CaptionPhase transcribing(double fraction) { return {Kind::transcribing, fraction}; }
  static CaptionPhase finishing() { return {Kind::finishing}; }
  static CaptionPhase ready() { return {Kind::ready}; }
  static CaptionPhase failed(QString message) { return {Kind::failed, 0, std::move(message)}; }
  static CaptionPhase canceled() { return {Kind::canceled}; }

  QString text() const;

  // Compares the fraction too, so each step of progress counts as a new phase in
  // CaptionProject::setPhase, while a repeated one is dropped there.
  bool operator==(const CaptionPhase&) const = default;
};
