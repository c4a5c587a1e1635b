// What the store needs from the operating system. One file per platform
// implements this; nothing else in the store knows which one it runs on.
#pragma once

// Opens or creates `fileName` for reading and writing, unshared, grows a
// shorter file to DB_MAP_SIZE bytes with zeros and maps its first
// DB_MAP_SIZE bytes read/write. Returns the view, or null when any step
// fails (the file is then left as it was and nothing stays open).
unsigned char* MapDatabaseFile(const char* fileName);

// Releases the view from MapDatabaseFile and the file behind it. Changed
// pages reach the file without an explicit flush.
void UnmapDatabaseFile(unsigned char* view);

// A modal message with no owner and no caption.
void ShowPlatformMessage(const char* text);
