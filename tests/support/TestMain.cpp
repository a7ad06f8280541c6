// The test programs' main: GoogleTest's, with the output in binary mode so
// that ctest reads the list of cases with plain line feeds (in text mode
// every line would end in CR LF, and the CR would stay in the names).
#include <fcntl.h>
#include <io.h>
#include <stdio.h>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    _setmode(_fileno(stdout), _O_BINARY);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
