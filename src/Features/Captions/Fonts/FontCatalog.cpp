/*
 * Groups the known faces into families and members, and picks a member when the family changes or
 * a family needs a sample font. Members are sorted by weight before one is chosen, because the
 * nearest-weight search settles ties by order. Faces are asked for afresh on each call and nothing
 * is cached here.
 */
#include "Features/Captions/Fonts/FontCatalog.h"

#include "Features/Captions/Fonts/CaptionFonts.h"

#include <QCollator>
#include <QFontDatabase>
#include <QRawFont>
#include <QSet>

#include <algorithm>
#include <cstdlib>

namespace FontCatalog {
namespace {

// The first member with the weight nearest target; earlier members win ties.
const Member* nearest(const QList<const Member*>& candidates, int target) {
  // Stays null for an empty list. With target 9 and weights 8 and 10 in ascending order, 8 is
  // kept.
  const Member* best = nullptr;
  for (const Member* m : candidates)
    if (!best || std::abs(m->weight - target) < std::abs(best->weight - target)) best = m;
  return best;
}

}

bool Member::italic() const {
  const QString lower = style.toLower();
  return lower.contains(QLatin1String("italic")) || lower.contains(QLatin1String("oblique"));
}

QStringList families() {
  QSet<QString> seen;
  QStringList names;
  for (const CaptionFonts::Face& face : CaptionFonts::faces()) {
    // Families whose name starts with a dot are left out of the list.
    if (face.family.startsWith(QLatin1Char('.')) || seen.contains(face.family)) continue;
    seen.insert(face.family);
    names.append(face.family);
  }
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::stable_sort(names.begin(), names.end(),
                   [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
  return names;
}

QList<Member> sorted(QList<Member> members) {
  std::stable_sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
    if (a.weight != b.weight) return a.weight < b.weight;
    // At equal weight, upright comes before italic.
    if (a.italic() != b.italic()) return !a.italic();
    return a.style < b.style;
  });
  return members;
}

QList<Member> members(const QString& family) {
  QSet<QString> seen;
  QList<Member> list;
  for (const CaptionFonts::Face& face : CaptionFonts::faces(family)) {
    // Registered faces arrive first, so they hide a system face with the same PostScript name.
    if (seen.contains(face.postscript)) continue;
    seen.insert(face.postscript);
    list.append({face.postscript, face.style.isEmpty() ? QStringLiteral("Regular") : face.style, face.weight});
  }
  return sorted(std::move(list));
}

QString closestAmong(const QList<Member>& sortedMembers, const QString& current, std::optional<int> targetWeight) {
  // Only "italic" is looked for in the PostScript name; "oblique" counts in style names alone.
  const bool italic = current.toLower().contains(QLatin1String("italic"));
  QList<const Member*> candidates;
  for (const Member& m : sortedMembers)
    if (m.italic() == italic) candidates.append(&m);
  // A family without the wanted slant still gives a match, chosen by weight from all its members.
  if (candidates.isEmpty())
    for (const Member& m : sortedMembers) candidates.append(&m);
  const Member* best = nearest(candidates, targetWeight.value_or(9));
  return best ? best->name : current;
}

// A current font that nothing provides has no known weight, so bold (9) is aimed for. An empty
// family leaves the current name unchanged.
QString closest(const QString& family, const QString& current) {
  const QList<Member> list = members(family);
  if (list.isEmpty()) return current;
  const auto face = CaptionFonts::face(current);
  return closestAmong(list, current, face ? std::optional(face->weight) : std::nullopt);
}

// Looks up the face Qt actually resolved, not the one requested, so a substitute is judged by its
// own languages.
bool readable(const QFont& font) {
  const std::optional<CaptionFonts::Face> face =
      CaptionFonts::face(CaptionFonts::postScriptName(QRawFont::fromFont(font)));
  return face && face->english;
}

std::optional<QFont> display(const QString& family, double pointSize) {
  const QList<Member> list = members(family);
  QList<const Member*> candidates;
  for (const Member& m : list)
    if (!m.italic()) candidates.append(&m);
  if (candidates.isEmpty())
    for (const Member& m : list) candidates.append(&m);
  const Member* chosen = nearest(candidates, 9);
  // Checked first because an unknown name would otherwise give the substitute font.
  if (!chosen || !CaptionFonts::face(chosen->name)) return std::nullopt;
  // The 12 is only a starting value; setting the point size next replaces it.
  QFont font = CaptionFonts::font(chosen->name, 12);
  font.setPointSizeF(pointSize);
  font.setHintingPreference(QFont::PreferDefaultHinting);
  if (!readable(font)) return std::nullopt;
  return font;
}

}
