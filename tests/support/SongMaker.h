// Makes short MP3 songs for tests and the demo content with sox: a sine tone
// of the given length and pitch, mono, a few kilobytes a second.
#pragma once

#include <string>

namespace testsupport {

// Writes the MP3 file `path` (replacing any file there). Throws
// std::runtime_error when sox cannot make it.
void MakeSong(const std::string& path, double seconds = 2.0, int frequency = 440);

} // namespace testsupport
