#pragma once

#include "Components/PetScene.h"

#include <QWidget>

#include <optional>

class PetSceneView;
class TextView;

// The placeholder of a panel or page with nothing to show: the blinking
// mascot, a title and an optional explanation wrapping within 280 pt.
class EmptyPanelState : public QWidget {
  Q_OBJECT

public:
  EmptyPanelState(PetScene::Name pet, const QString& title, std::optional<QString> text, QWidget* parent = nullptr);

  PetSceneView* pet() const { return pet_; }
  TextView* title() const { return title_; }
  TextView* text() const { return text_; }

private:
  PetSceneView* pet_;
  TextView* title_;
  TextView* text_ = nullptr;
};
