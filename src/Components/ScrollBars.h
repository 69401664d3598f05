#pragma once

class QAbstractScrollArea;

namespace ScrollBars {

// Gives an area the kit's thin scroll bars: a translucent white handle with
// rounded ends on a clear track, no arrow buttons, in both directions.
void apply(QAbstractScrollArea* area);

}
