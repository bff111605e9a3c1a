// What every program of the project does first, before it opens any file.
#pragma once

namespace rangefile {

// Makes sure the standard streams are there. A descriptor 0, 1 or 2 that is closed (a program
// started with "2>&-") is opened on /dev/null, 0 for reading and 1 and 2 for writing, as git
// does: the program then runs as with "2>/dev/null", and no file it opens later can take a
// standard stream's number and receive its messages. On Windows, a standard handle that is
// missing or not valid (a start without a console, "2>&-") becomes one on NUL, and so does the
// C runtime's descriptor 0, 1 or 2, so nothing is ever written to a handle that may name
// something else. (The C runtime's stdin, stdout and stderr streams of such a start have no
// descriptor, -2, and stay so: a program reads and writes its standard streams through the
// descriptors 0, 1 and 2.)
//
// Also ignores SIGXFSZ, where there is one: a write past the file size limit then fails as the
// write it is, with a message, instead of ending the program without a word.
void PrepareProgram() noexcept;

} // namespace rangefile
