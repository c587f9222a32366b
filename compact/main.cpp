/*
 * Hands the process's arguments to DbtrimMain and returns its exit code.
 */
#include "DbtrimMain.h"

int main(int argc, char** argv)
{
    return DbtrimMain(argc, argv);
}
