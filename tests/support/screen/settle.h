#pragma once

// Screen tests run with the client's animations on. When a test needs the frame as it stands
// once they are over, this brings them to their end at once rather than waiting for them.

namespace kivo::test {

// Jumps every running animation under the application's top-level widgets to its end value
// through the animation's own clock, so its value handlers and `finished` run as they do when
// it ends on its own; animations that start from those handlers are finished in turn (bounded).
// Animations that loop for ever (a pulse, a shimmer) have no end and keep running. Returns how
// many were finished.
int finishAnimations();

}  // namespace kivo::test
