#pragma once

#include "Core/Tab.h"
#include "Features/Files/MediaKind.h"

#include <QList>
#include <QUrl>

#include <optional>

// What a drag over the window would deliver: which page's tool takes it, the
// dragged files that tool takes (in drag order) and how many were dragged.
struct DropOffer {
  struct Target {
    enum class Kind { tool, refused, none };
    Kind kind = Kind::none;
    Tab page = Tab::captions;          // tool and refused
    MediaKind media = MediaKind::image;  // refused: the first recognised file's kind

    static Target tool(Tab page) { return {Kind::tool, page, MediaKind::image}; }
    static Target refused(Tab page, MediaKind kind) { return {Kind::refused, page, kind}; }
    static Target none() { return {}; }
    bool operator==(const Target& other) const {
      if (kind != other.kind) return false;
      if (kind == Kind::none) return true;
      return page == other.page && (kind == Kind::tool || media == other.media);
    }
  };

  Target target;
  QList<QUrl> urls;
  int total = 0;

  bool operator==(const DropOffer&) const = default;

  // No offer for an empty list. Only local files count; files of no known
  // kind are left out and counted as skipped.
  static std::optional<DropOffer> make(const QList<QUrl>& urls, Tab tab);

  // The overlay's headline and sub-line.
  QString title() const;
  QString detail() const;
};

// The media kinds a page's tool takes.
bool takes(Tab tool, MediaKind kind);
