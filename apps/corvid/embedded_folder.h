#pragma once
// A folder compiled into the program (cmake/EmbedFolder.cmake).
#include <cstddef>

namespace corvid::app {

struct EmbeddedFile {
  const char* path;  // relative, "/"-separated; null ends the list
  const unsigned char* bytes;
  size_t size;
};

// examples/new-game: what `corvid new` writes.
extern const EmbeddedFile kNewGameFiles[];

}  // namespace corvid::app
