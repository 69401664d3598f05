/*
 * Stacks a pet, a title and, when given, a text between two equal stretches, so spare height is
 * shared above and below the block. Without a text, text_ stays null and the gap of 4 is left out
 * too.
 */
#include "Components/EmptyPanelState.h"

#include "Components/PetSceneView.h"
#include "Components/TextView.h"
#include "Core/Theme.h"

#include <QVBoxLayout>

EmptyPanelState::EmptyPanelState(PetScene::Name pet, const QString& title, std::optional<QString> text,
                                 QWidget* parent)
    : QWidget(parent),
      pet_(new PetSceneView(pet, 1, PetSceneView::Energy::blinking, this)),
      title_(new TextView(title, TypeStyle::calloutMedium, Theme::ink, {.alignment = Qt::AlignHCenter}, this)) {
  auto* stack = new QVBoxLayout(this);
  // The bottom margin is 16 larger than the top one, which lifts the block 8 above the true
  // middle.
  stack->setContentsMargins(16, 28, 16, 44);
  stack->setSpacing(0);
  stack->addStretch(1);
  stack->addWidget(pet_, 0, Qt::AlignHCenter);
  stack->addSpacing(20);
  stack->addWidget(title_, 0, Qt::AlignHCenter);
  if (text) {
    text_ = new TextView(*text, TypeStyle::callout, Theme::textTertiary,
                         {.alignment = Qt::AlignHCenter, .lineSpacing = 3}, this);
    // The wrap width and the maximum width are the same 280 and have to change together.
    text_->setWraps(true, 280);
    text_->setMaximumWidth(280);
    stack->addSpacing(4);
    stack->addWidget(text_, 0, Qt::AlignHCenter);
  }
  stack->addStretch(1);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}
