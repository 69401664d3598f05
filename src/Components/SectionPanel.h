#pragma once

#include "Components/TessikPanel.h"

class QVBoxLayout;

// A panel that spans the width it is offered and stacks its children at the
// leading edge with no space between them.
class SectionPanel : public TessikPanel {
  Q_OBJECT

public:
  explicit SectionPanel(QWidget* parent = nullptr);

  void addWidget(QWidget* child);
  QVBoxLayout* contentLayout() const { return layout_; }

private:
  QVBoxLayout* layout_;
};
