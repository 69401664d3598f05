#pragma once

#include <QByteArray>
#include <QColor>
#include <QPainterPath>
#include <QSizeF>
#include <QString>
#include <QTransform>

#include <optional>
#include <vector>

class QPainter;

// One mascot picture: clip shapes, pivot motions and pieces drawn in order,
// read from a JSON scene file in Art/Pets/ whose shapes use a tiny path
// language of absolute M, L, C and Z commands.
struct PetScene {
  enum class Name { welcome, captions, nest, catching, napping, refusing, together };

  struct Motion {
    enum class Kind { blink, flutter };

    Kind kind = Kind::blink;
    double turn = 0;
    std::optional<int> parent;
    double x = 0;
    double y = 0;

    bool operator==(const Motion&) const = default;
  };

  struct Piece {
    QPainterPath path;
    std::optional<QColor> fill;
    std::optional<QColor> line;
    double width = 1;
    std::vector<double> dash;
    std::optional<int> clip;
    std::optional<int> motion;
    std::optional<std::vector<Piece>> mask;

    QPen pen() const;
  };

  QSizeF size;
  std::vector<QPainterPath> clips;
  std::vector<Motion> motions;
  std::vector<Piece> pieces;

  // The cached scene of that name, or null when its file is missing or does not decode.
  static const PetScene* load(Name name);
  // Decodes a scene file; none when a required key is missing or an index
  // points nowhere.
  static std::optional<PetScene> decode(const QByteArray& json);
  // Reads the path language; what it cannot read it skips.
  static QPainterPath path(QStringView text);
  // "ff0000" is red; "#ff0000", or anything that is not a 32-bit hex number, is no colour.
  static std::optional<QColor> color(QStringView text);

  // The eyelid opening at a time: 1 apart from a 0.18 s blink every 4.2 s, never below 0.08.
  static double blinkOpening(double seconds);
  // The flutter phase: a sine with a 0.9 s period.
  static double flutterPhase(double seconds);

  // Every motion's final transform at a time (none: at rest).
  std::vector<QTransform> transforms(std::optional<double> seconds, bool blinksOnly) const;
  // Draws in scene units into the painter's current space.
  void draw(QPainter& painter, std::optional<double> seconds, bool blinksOnly) const;
};

QString toString(PetScene::Name name);
std::optional<PetScene::Name> petSceneNameFrom(QStringView text);
const std::vector<PetScene::Name>& allPetSceneNames();

// The wake-up times of a blinking mascot: the start, then seven frames around
// each later blink.
namespace BlinkSchedule {
std::vector<double> entries(double start, int count);
// The first entry strictly after a time.
double nextAfter(double seconds);
}
