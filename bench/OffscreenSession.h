// The session the window benchmarks run in, as the tests run the window: Qt's
// offscreen platform (unless the caller's environment chose another) and a
// private runtime folder, where the single-copy lock files go.
#pragma once

#include <filesystem>

namespace bench {

// Sets the session up, its runtime folder under `root`; before the
// application object is made.
void UseOffscreenSession(const std::filesystem::path& root);

} // namespace bench
