// The buffer the fuzzer hands the image layer: DB_MAP_SIZE bytes between
// inaccessible pages, with the slack of its last page poisoned, so that any
// touch outside the 1,000,000 bytes is reported by the sanitizer or
// faults, instead of reading whatever lies beside it.
#pragma once

// The same buffer on every call; it lives as long as the process.
unsigned char* FencedImage();
