// Looks at every block the program frees before it goes back to the heap. The
// binary that links freed_block_watch.cpp has the global new and delete
// replaced for that, so it holds these tests only.
#pragma once

namespace FreedBlockWatch {

// From now on, counts the freed blocks that hold one of the two texts.
void Start(const char* first, const char* second);
// Ends the watch: the blocks counted since Start.
int Stop();

}  // namespace FreedBlockWatch
