#pragma once

// How the kit's passive views read to assistive technologies: a text view is
// static text (a heading when its description says so), named by its text;
// icons, marks, the mascot, thumbnails and hairlines are decoration, hidden.
namespace KitAccessibility {

// Installs the views' accessibility once; every such view calls it.
void install();

}
