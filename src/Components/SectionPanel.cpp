#include "Components/SectionPanel.h"

#include <QVBoxLayout>

SectionPanel::SectionPanel(QWidget* parent) : TessikPanel(parent), layout_(new QVBoxLayout(this)) {
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  layout_->setAlignment(Qt::AlignTop);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Without an alignment a child that can grow takes the width; a fixed one stays at the leading edge.
void SectionPanel::addWidget(QWidget* child) { layout_->addWidget(child); }
