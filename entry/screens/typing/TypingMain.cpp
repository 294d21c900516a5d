/*
 * Runs the display tests under the name test-home-entry-typing.
 */
#include "ShotsMain.h"

int main(int argc, char** argv)
{
    return RunDisplayShots(argc, argv, "test-home-entry-typing");
}
