/*
 * Turns the URLs of a drag and the current tab into an offer and words that offer for display.
 * make() sorts the local files by extension, keeps those the tool takes and picks the target.
 * title() and detail() then work from the stored target, URLs and total alone, without looking at
 * the dragged files again.
 */
#include "Features/DropOffer.h"

#include <QFileInfo>

#include <algorithm>

bool takes(Tab tool, MediaKind kind) {
  return tool == Tab::captions && (kind == MediaKind::video || kind == MediaKind::audio);
}

std::optional<DropOffer> DropOffer::make(const QList<QUrl>& urls, Tab tab) {
  if (urls.isEmpty()) return std::nullopt;
  // A tab without a tool of its own offers the captions tool instead.
  const Tab tool = isTool(tab) ? tab : Tab::captions;
  QList<std::pair<QUrl, MediaKind>> recognised;
  for (const QUrl& url : urls) {
    if (!url.isLocalFile()) continue;
    if (const auto kind = mediaKindFromExtension(QFileInfo(url.toLocalFile()).suffix())) recognised.append({url, *kind});
  }
  DropOffer offer;
  offer.total = static_cast<int>(urls.size());
  for (const auto& [url, kind] : recognised)
    if (takes(tool, kind)) offer.urls.append(url);

  const bool onlyImages = std::all_of(recognised.begin(), recognised.end(),
                                      [](const auto& pair) { return pair.second == MediaKind::image; });
  // Images alone are refused only on a tool's own tab; elsewhere there is no target. One PNG thus
  // gives refused(tool, image) on a tool tab and none on another.
  if (recognised.isEmpty() || (onlyImages && !isTool(tab))) {
    offer.target = Target::none();
    offer.urls.clear();
  } else if (!offer.urls.isEmpty()) {
    offer.target = Target::tool(tool);
  } else {
    offer.target = Target::refused(tool, recognised.first().second);
  }
  return offer;
}

QString DropOffer::title() const {
  switch (target.kind) {
    case Target::Kind::tool: return QStringLiteral("Drop to add captions");
    case Target::Kind::refused: {
      const QString word = target.media == MediaKind::video   ? QStringLiteral("videos")
                           : target.media == MediaKind::audio ? QStringLiteral("audio")
                                                              : QStringLiteral("images");
      return ::title(target.page) + QStringLiteral(" doesn't take ") + word;
    }
    case Target::Kind::none: break;
  }
  return total == 1 ? QStringLiteral("Tessik can't open this file") : QStringLiteral("Tessik can't open these files");
}

QString DropOffer::detail() const {
  // Both a refusal and a missing target leave the list empty.
  if (urls.isEmpty()) return QStringLiteral("Only video and audio work here.");
  QString text = urls.size() == 1 ? QFileInfo(urls.first().toLocalFile()).fileName()
                                  : QString::number(urls.size()) + QStringLiteral(" files");
  // The total counts non-local and unknown files too: five dragged with three taken reads "3
  // files, 2 skipped".
  if (const qsizetype skipped = total - urls.size(); skipped >= 1)
    text += QStringLiteral(", ") + QString::number(skipped) + QStringLiteral(" skipped");
  return text;
}
