#pragma once

#include <string>
#include <string_view>

// The character a byte of a map stands for in the system's 8-bit code page,
// as a UTF-16 code unit. Linux has none of its own: there it is the Central
// European code page, windows-1250, whose bytes below 0x80 are ASCII and
// whose five unassigned positions give their own value, like the control
// characters.
char16_t CodePageCharacter(unsigned char byte);

// UTF-8 text with each character in lower case, by the system's rules for
// characters (on Linux those of the C.UTF-8 locale, or only ASCII's where
// the system has no such locale). What is not UTF-8 stays as it is.
std::string LowerCase(std::string_view text);
