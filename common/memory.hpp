// The heap's set-up for the programs, made first thing at start-up.
#pragma once

namespace Memory {

// The system builds large structures stage after stage (the read
// application, the definition model, the flat graph, the adequation graph)
// and frees the scratch of each stage before the next. Large blocks are
// taken from the heap rather than mapped one by one, the heap grows by large
// steps, and the memory a stage frees stays with the process for the next
// stage instead of going back to the system and being faulted in again page
// by page. Does nothing where the C library offers no such settings.
void tune_allocator();

}  // namespace Memory
