// The explorer's pictures, drawn once at start-up into the bitmap resources:
// the toolbar's buttons (128), the project's picture (129), the logo (260),
// the start-up picture (266) and the picture beside the dialogs' controls (227).
#pragma once

namespace explorer {

// Adds the pictures (later calls do nothing).
void AddBriselPictures();

}  // namespace explorer
