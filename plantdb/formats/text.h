// Small pieces of text handling that the formats share.
#pragma once

// The value of one hexadecimal digit of either case, or -1.
int HexDigitValue(int c);
