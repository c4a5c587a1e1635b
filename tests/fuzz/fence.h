// The store's view of the database, mapped between inaccessible pages with
// the slack of its last page poisoned, so that any touch outside the
// 1,000,000 bytes is reported by the sanitizer or faults, instead of
// reading whatever the page holds. The target links with --wrap=mmap and
// --wrap=munmap, so that the store's own calls land here.
#pragma once

// The fenced view while the store has one mapped, else null.
const unsigned char* FencedView();
