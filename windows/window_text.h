#pragma once

#include <string>
#include <vector>

// The texts of the windows, whatever draws them. Every text is UTF-8.

// The application's title, from the full file name of its executable, its
// folders separated as the system separates them (FolderSeparators): the
// name without its folder, cut at its first ".", with every character after
// the first in lower case. "/opt/TRASOMAT.bin" gives "Trasomat", and on
// Windows C:\Programs\TRASOMAT.EXE too.
std::string ApplicationTitle(const std::string& executablePath);

// The text of a failure box: the message, with a full stop added when the
// message is not empty and its last character sorts after ".".
std::string FailureText(const std::string& message);

// The captions of one menu level with their access letters: an "&" before the
// first character whose upper-case form is a digit or a letter A to Z and not
// yet taken by an earlier caption. A caption with no such character stays as
// it is.
std::vector<std::string> WithAccessLetters(const std::vector<std::string>& captions);
