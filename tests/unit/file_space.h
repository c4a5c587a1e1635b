// What the platform tests ask of the file system about a file's disk
// space. One file per platform implements these.
#pragma once

#include <cstdint>
#include <string>

// Lengthens the file to `size` bytes without giving the new bytes disk
// space: they read as zeros and are a hole until written.
void ExtendSparsely(const std::string& path, uint64_t size);

// Bytes of disk space the file holds.
uint64_t AllocatedBytes(const std::string& path);
