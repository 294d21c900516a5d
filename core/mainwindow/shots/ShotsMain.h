#pragma once
// The main of the picture programs that need a real display (ctest runs
// them under Xvfb): a home of their own under the build, emptied first so
// the start finds no settings at all, the program's formats, resources,
// font and look, then the tests.
int RunDisplayShots(int argc, char** argv, const char* homeName);
