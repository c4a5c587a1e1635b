// Process start-up: the entry point.
#pragma once

// The linker's entry point: no C runtime start-up runs before it, so it
// must not return and must not rely on anything that start-up prepares.
extern "C" void ProgramStart();
