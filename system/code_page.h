#pragma once

// The character a byte of the Central European 8-bit code page (windows-1250)
// stands for, as a UTF-16 code unit. Bytes below 0x80 are ASCII; the five
// positions the code page leaves unassigned give their own value, like the
// control characters.
char16_t CentralEuropeanCharacter(unsigned char byte);
